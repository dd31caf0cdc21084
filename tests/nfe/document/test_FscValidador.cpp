/*
 * Checks document validation, check digits and formatting: a calculator that weighs digits, a
 * validator object that judges a document of a chosen kind, and free functions that validate or
 * format. The kinds are tested through tables of documents and exact messages, where an empty
 * message means accepted, and each row gets a fresh validator. A few tests keep one validator
 * across several steps to follow its state: a different document discards the verdict, and a new
 * validation replaces it. State registrations come partly from a data file. The last test holds
 * the CNPJ and CPF functions to the validator's answers.
 */
#include "nfe/document/FscValidador.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Text.h"

using namespace nfe;
using K = TFscValTipoDocto;

namespace {

// Rows are filled by position, so the order of the fields is fixed: the first flag pads short
// numbers, the second puts the computed digit in the message. Swapping them would still compile.
struct CasoDocto {
    K Tipo;
    std::string Documento;
    std::string Complemento;
    bool Ajustar;
    bool Exibe;
    std::string Mensagem;   // empty = valid
};

std::string Validar(const CasoDocto& c, std::string* docto = nullptr, std::string* digito = nullptr)
{
    // Kind and settings go in before SetDocumento, because cleaning depends on them: an e-mail
    // keeps its case where a UF is upper-cased. The validator is new on each call, so rows cannot
    // influence each other.
    TFscValidador v;
    v.TipoDocto = c.Tipo;
    v.Complemento = c.Complemento;
    v.AjustarTamanho = c.Ajustar;
    v.ExibeDigitoCorreto = c.Exibe;
    v.SetDocumento(c.Documento);
    const bool ok = v.Validar();
    // Checked for each row: the returned verdict and the message must agree, so callers may rely
    // on either one.
    EXPECT_EQ(ok, v.MsgErro().empty());
    if (docto)
        *docto = v.DoctoValidado();
    if (digito)
        *digito = v.DigitoCalculado();
    return v.MsgErro();
}

void ConferirTabela(const std::vector<CasoDocto>& casos)
{
    for (const CasoDocto& c : casos) {
        SCOPED_TRACE("documento [" + c.Documento + "] complemento [" + c.Complemento + "]" +
                     (c.Ajustar ? " ajustar" : "") + (c.Exibe ? " exibe" : ""));
        EXPECT_EQ(Validar(c), c.Mensagem);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Check-digit calculator

TEST(TFscCalcDigito, NewCalculatorHasTheStandardSetUp)
{
    TFscCalcDigito m;
    EXPECT_EQ(m.Documento, "");
    EXPECT_EQ(m.DigitoFinal(), 0);
    EXPECT_EQ(m.SomaDigitos(), 0);
    EXPECT_EQ(m.MultiplicadorInicial, 2);
    EXPECT_EQ(m.MultiplicadorFinal, 9);
    // 0 is outside the range of weights, so a new calculation starts at MultiplicadorInicial; a
    // value inside the range would be the starting weight instead.
    EXPECT_EQ(m.MultiplicadorAtual, 0);
    EXPECT_EQ(m.FormulaDigito, TFscCalcDigFormula::frModulo11);
}

TEST(TFscCalcDigito, WeightsFormulasAndResults)
{
    struct Caso {
        std::string Documento;
        int Inicial, Final, Atual;
        TFscCalcDigFormula Formula;
        int Soma, Modulo, Digito;
    };
    using F = TFscCalcDigFormula;
    // Weights are given to the characters from the last to the first. When Final is below Inicial
    // they go down instead of up, and at the end of the range they start again at Inicial. Sum,
    // remainder and digit are stated apart because the digit hides differences: with modulus 11,
    // remainders 0 and 1 both give 0.
    const std::vector<Caso> casos = {
        // 3x2 + 3x3 + 5x4 + 1x5 + 6x6 + 2x7 = 90; 90 mod 11 = 2
        {"261533", 2, 9, 0, F::frModulo11, 90, 2, 9},
        // ten ones: weights 2..9 then wrap to 2, 3
        {"1111111111", 2, 9, 0, F::frModulo11, 49, 5, 6},
        // remainder 0 and 1 give 0
        {"11", 5, 9, 5, F::frModulo11, 11, 0, 0},     // starts at the current weight 5: 5 + 6
        {"1", 2, 9, 1, F::frModulo11, 2, 2, 9},       // current weight outside 2..9: starts at 2
        {"10", 2, 9, 0, F::frModulo11, 3, 3, 8},
        {"5", 2, 9, 0, F::frModulo11, 10, 10, 1},
        {"6", 2, 9, 0, F::frModulo11, 12, 1, 0},
        // descending weights 9, 8, 7 from the last character
        {"123", 9, 2, 0, F::frModulo11, 50, 6, 5},
        // 2, 1, 2, 1 ...: descending and wrapping below the last weight
        {"5959", 2, 1, 0, F::frModulo10, 28, 8, 2},
        // frModulo10 adds the two digits of a product above 9: 9x2 = 18 -> 9
        {"59", 2, 1, 0, F::frModulo10, 14, 4, 6},
        {"0", 2, 1, 0, F::frModulo10, 0, 0, 0},        // 10 - 0 = 10 -> 0
        // PIS: 11 - (sum mod 11), above 9 gives 0
        {"1205637521", 2, 9, 0, F::frModulo10PIS, 170, 5, 6},
        {"00", 2, 9, 0, F::frModulo10PIS, 0, 0, 0},
        // a character that is not a digit counts as 0
        {"1a1", 2, 9, 0, F::frModulo11, 6, 6, 5},   // 1x2 + 0x3 + 1x4
        {"1ç1", 2, 9, 0, F::frModulo11, 6, 6, 5},   // one character, not two bytes
        {"", 2, 9, 0, F::frModulo11, 0, 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Documento);
        TFscCalcDigito m;
        m.Documento = c.Documento;
        m.MultiplicadorInicial = c.Inicial;
        m.MultiplicadorFinal = c.Final;
        m.MultiplicadorAtual = c.Atual;
        m.FormulaDigito = c.Formula;
        m.Calcular();
        EXPECT_EQ(m.SomaDigitos(), c.Soma);
        EXPECT_EQ(m.ModuloFinal(), c.Modulo);
        EXPECT_EQ(m.DigitoFinal(), c.Digito);
    }
}

TEST(TFscCalcDigito, CalculoPadraoRestoresTheStandardSetUp)
{
    TFscCalcDigito m;
    m.MultiplicadorInicial = 9;
    m.MultiplicadorFinal = 1;
    m.MultiplicadorAtual = 4;
    m.FormulaDigito = TFscCalcDigFormula::frModulo10;
    // The four settings were all moved off their standard values first, so one that CalculoPadrao
    // left alone would show.
    m.CalculoPadrao();
    EXPECT_EQ(m.MultiplicadorInicial, 2);
    EXPECT_EQ(m.MultiplicadorFinal, 9);
    EXPECT_EQ(m.MultiplicadorAtual, 0);
    EXPECT_EQ(m.FormulaDigito, TFscCalcDigFormula::frModulo11);
}

TEST(TFscCalcDigito, RepeatedCalculationsDoNotCarryState)
{
    TFscCalcDigito m;
    m.Documento = "261533";
    m.Calcular();
    // If the sum were not cleared, the second run would reach 180 instead of 90, and 180 mod 11 is
    // 4, giving digit 7 instead of 9.
    m.Calcular();
    EXPECT_EQ(m.SomaDigitos(), 90);
    EXPECT_EQ(m.DigitoFinal(), 9);
}

// ---------------------------------------------------------------------------
// Validator: the document kinds

TEST(TFscValidador, EmptyDocumentNamesTheKind)
{
    // These names open the message shown to the user, so they can be longer than the enum names,
    // for example "Carteira Nacional de Habilitação" for docCNH.
    const std::vector<std::pair<K, std::string>> nomes = {
        {K::docCPF, "CPF"}, {K::docCNPJ, "CNPJ"}, {K::docUF, "UF"},
        {K::docInscEst, "Inscrição Estadual"}, {K::docNumCheque, "Número de Cheque"},
        {K::docPIS, "PIS"}, {K::docCEP, "CEP"}, {K::docCartaoCredito, "Número de Cartão"},
        {K::docSuframa, "SUFRAMA"}, {K::docGTIN, "GTIN"}, {K::docRenavam, "Renavam"},
        {K::docEmail, "E-Mail"}, {K::docCNH, "Carteira Nacional de Habilitação"}};
    for (const auto& [tipo, nome] : nomes) {
        SCOPED_TRACE(nome);
        EXPECT_EQ(ValidarDocumento(tipo, ""), nome + " não pode ser vazio.");
        // blanks and ignored characters only: empty once cleaned
        EXPECT_EQ(ValidarDocumento(tipo, "   "), nome + " não pode ser vazio.");
    }
    EXPECT_EQ(ValidarDocumento(K::docCPF, "..-"), "CPF não pode ser vazio.");
}

TEST(TFscValidador, CPF)
{
    // The sums behind 86: 904839260 with weights 2 to 11 from the right gives 267, remainder 3,
    // digit 8; with the 8 appended it gives 324, remainder 5, digit 6. For eleven zeros or eleven
    // nines the arithmetic also works out, so repeated digits need a refusal of their own, with
    // its own message. The message reports both computed digits even when just one is wrong.
    ConferirTabela({
        {K::docCPF, "904.839.260-86", "", false, false, ""},
        {K::docCPF, "90483926086", "", false, false, ""},
        {K::docCPF, " 123.456.789-09 ", "", false, false, ""},
        {K::docCPF, "0000000191", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)"},
        {K::docCPF, "0000000191", "", true, false, ""},
        {K::docCPF, "904839260860", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)"},
        {K::docCPF, "9048392608A", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)"},
        {K::docCPF, "904 839 260", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)"},
        {K::docCPF, "00000000000", "", false, false, "CPF inválido !"},
        {K::docCPF, "999.999.999-99", "", false, false, "CPF inválido !"},
        {K::docCPF, "90483926087", "", false, false, "CPF inválido."},
        {K::docCPF, "90483926087", "", false, true, "CPF inválido... Dígito calculado: 86"},
        {K::docCPF, "90483926096", "", false, true, "CPF inválido... Dígito calculado: 86"},
    });
}

TEST(TFscValidador, CNPJ)
{
    // Weights run from 2 to 9 and start again. 061572500001 gives 153, remainder 10, digit 1; with
    // the 1 appended it gives 126, remainder 5, digit 6. Fourteen zeros satisfy this too, yet are
    // refused. The message has "Digito" without the accent, unlike the CPF one, and the texts are
    // compared exactly.
    ConferirTabela({
        {K::docCNPJ, "06.157.250/0001-16", "", false, false, ""},
        {K::docCNPJ, "11222333000181", "", false, false, ""},
        {K::docCNPJ, "191", "", true, false, ""},
        {K::docCNPJ, "6157250000116", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)"},
        {K::docCNPJ, "6157250000116", "", true, false, ""},
        {K::docCNPJ, "0615725000011X", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)"},
        {K::docCNPJ, "00.000.000/0000-00", "", false, false, "CNPJ inválido."},
        {K::docCNPJ, "06157250000117", "", false, false, "CNPJ inválido."},
        {K::docCNPJ, "06157250000117", "", false, true, "CNPJ inválido... Digito calculado: 16"},
        {K::docCNPJ, "06157250000126", "", false, true, "CNPJ inválido... Digito calculado: 16"},
    });
}

TEST(TFscValidador, UF)
{
    ConferirTabela({
        {K::docUF, "SP", "", false, false, ""},
        {K::docUF, "sp", "", false, false, ""},   // cleaning upper-cases
        {K::docUF, "EX", "", false, false, ""},
        {K::docUF, " to ", "", false, false, ""},
        {K::docUF, "XX", "", false, false, "UF inválido: XX"},
        {K::docUF, "S", "", false, false, "UF inválido: S"},
        {K::docUF, "SPA", "", false, false, "UF inválido: SPA"},
        // two UFs are not one UF, even though each is in the list
        {K::docUF, "SP,RJ", "", false, false, "UF inválido: SP,RJ"},
        {K::docUF, "AC,AL", "", false, false, "UF inválido: AC,AL"},
    });
}

TEST(TFscValidador, NumeroDeCheque)
{
    // 123456 gives 6x2 + 5x3 + 4x4 + 3x5 + 2x6 + 1x7 = 77, a multiple of 11, so the digit is 0. In
    // 0000019 the sum is 2 and the digit 9.
    ConferirTabela({
        {K::docNumCheque, "1234560", "", false, false, ""},
        {K::docNumCheque, "123456-0", "", false, false, ""},
        {K::docNumCheque, "0000019", "", false, false, ""},
        {K::docNumCheque, "1234561", "", false, false, "Número de Cheque inválido."},
        {K::docNumCheque, "1234561", "", false, true, "Número de Cheque inválido... Dígito correto: 0"},
        {K::docNumCheque, "12345A0", "", false, false, "Digite apenas os números do Cheque"},
    });
}

TEST(TFscValidador, PIS)
{
    // 1234567890 sums to 231, a multiple of 11; 11 - 0 = 11 is above 9, so the digit is 0. Padding
    // changes which digit is checked: in 01205637521 it is the last 1, and 0120563752 gives 153,
    // remainder 10, digit 1, so the row is accepted.
    ConferirTabela({
        {K::docPIS, "120.5637.521-6", "", false, false, ""},
        {K::docPIS, "12345678900", "", false, false, ""},
        {K::docPIS, "12056375217", "", false, false, "PIS inválido."},
        {K::docPIS, "12056375217", "", false, true, "PIS inválido... Dígito calculado: 6"},
        {K::docPIS, "1205637521", "", false, false, "PIS deve ter 11 dígitos. (Apenas números)"},
        {K::docPIS, "1205637521X", "", false, false, "PIS deve ter 11 dígitos. (Apenas números)"},
        {K::docPIS, "1205637521", "", true, false, ""},   // padded to 01205637521
    });
}

TEST(TFscValidador, CEP)
{
    // Without a UF the number may lie in the range of any state; with one it must lie in that
    // state's. The complement is trimmed but not upper-cased, so "sp" is refused here though docUF
    // takes it. EX passes as a UF, yet 99999999, which is good for RS, is refused for it.
    ConferirTabela({
        {K::docCEP, "01310-100", "", false, false, ""},
        {K::docCEP, "01310100", "SP", false, false, ""},
        {K::docCEP, "01310100", " SP ", false, false, ""},   // the UF is trimmed
        {K::docCEP, "01310100", "RJ", false, false, "CEP inválido para RJ !"},
        {K::docCEP, "01310100", "XX", false, false, "UF inválido: XX"},
        {K::docCEP, "01310100", "sp", false, false, "UF inválido: sp"},
        {K::docCEP, "1310100", "", false, false, "CEP deve ter 8 dígitos. (Apenas números)"},
        {K::docCEP, "1310100", "SP", true, false, ""},
        {K::docCEP, "0131010A", "", false, false, "CEP deve ter 8 dígitos. (Apenas números)"},
        // gaps between the ranges
        {K::docCEP, "00999999", "", false, false, "CEP inválido !"},
        {K::docCEP, "78950000", "", false, false, "CEP inválido !"},
        {K::docCEP, "78950000", "MT", false, false, "CEP inválido para MT !"},
        // range edges and the interleaved ranges of the North and Centre-West
        {K::docCEP, "01000000", "SP", false, false, ""},
        {K::docCEP, "19999999", "SP", false, false, ""},
        {K::docCEP, "69301000", "RR", false, false, ""},
        {K::docCEP, "69301000", "AM", false, false, "CEP inválido para AM !"},
        {K::docCEP, "69400000", "AM", false, false, ""},
        {K::docCEP, "72800000", "GO", false, false, ""},
        {K::docCEP, "72800000", "DF", false, false, "CEP inválido para DF !"},
        {K::docCEP, "73000000", "DF", false, false, ""},
        {K::docCEP, "76800000", "RO", false, false, ""},
        {K::docCEP, "68900000", "AP", false, false, ""},
        {K::docCEP, "99999999", "RS", false, false, ""},
        {K::docCEP, "99999999", "EX", false, false, "CEP inválido para EX !"},
    });
}

TEST(TFscValidador, CartaoDeCredito)
{
    // Weights 2 and 1 alternate from the right, and the two digits of a product above 9 are added.
    // In 4111111111111111 the first fifteen digits give 8 + 7x2 + 7 = 29, so the digit is 1.
    // Dashes are among the ignored characters but inner blanks are not, hence the refusal of the
    // spaced number.
    ConferirTabela({
        // test numbers of the payment networks
        {K::docCartaoCredito, "4111111111111111", "", false, false, ""},
        {K::docCartaoCredito, "5555555555554444", "", false, false, ""},
        {K::docCartaoCredito, "4012888888881881", "", false, false, ""},
        // 15 digits: weighted from the right like every other length
        {K::docCartaoCredito, "378282246310005", "", false, false, ""},
        {K::docCartaoCredito, "79927398713", "", false, false, ""},
        {K::docCartaoCredito, "4111-1111-1111-1111", "", false, false, ""},
        {K::docCartaoCredito, "4111111111111112", "", false, false, "Numero do Cartão Inválido."},
        {K::docCartaoCredito, "4111111111111112", "", false, true,
         "Numero do Cartão Inválido... Dígito calculado: 1"},
        {K::docCartaoCredito, "378282246310006", "", false, true,
         "Numero do Cartão Inválido... Dígito calculado: 5"},
        {K::docCartaoCredito, "4111 1111 1111 1111", "", false, false, "Cartão deve ter apenas Números"},
    });
}

TEST(TFscValidador, Suframa)
{
    // 20010602 gives 2x2 + 6x4 + 1x6 + 2x9 = 52, remainder 8, digit 3.
    ConferirTabela({
        {K::docSuframa, "200106023", "", false, false, ""},
        {K::docSuframa, "20.0106.023", "", false, false, ""},
        {K::docSuframa, "2001060239", "", false, false, ""},   // past the ninth is not looked at
        {K::docSuframa, "20010602", "", false, false,
         "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
        {K::docSuframa, "20010602X", "", false, false,
         "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
        {K::docSuframa, "200106024", "", false, false, "Número SUFRAMA inválido."},
        {K::docSuframa, "200106024", "", false, true, "Número SUFRAMA inválido. Dígito calculado: 3"},
    });
}

TEST(TFscValidador, GTIN)
{
    // Weights 3 and 1 alternate from the right, which makes one rule serve the four lengths.
    // 789100031550 gives 73, and 7 takes it to the next multiple of ten.
    ConferirTabela({
        {K::docGTIN, "96385074", "", false, false, ""},          // GTIN-8
        {K::docGTIN, "036000291452", "", false, false, ""},      // GTIN-12 (UPC-A)
        {K::docGTIN, "4006381333931", "", false, false, ""},     // GTIN-13
        {K::docGTIN, "7891000315507", "", false, false, ""},
        {K::docGTIN, "10012345678902", "", false, false, ""},    // GTIN-14
        {K::docGTIN, "7891000315508", "", false, false, "Código GTIN inválido."},
        {K::docGTIN, "7891000315508", "", false, true, "Código GTIN inválido. Dígito calculado: 7"},
        {K::docGTIN, "96385075", "", false, true, "Código GTIN inválido. Dígito calculado: 4"},
        {K::docGTIN, "1234567", "", false, false,
         "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
        {K::docGTIN, "123456789", "", false, false,
         "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
        {K::docGTIN, "789100031550A", "", false, false,
         "Código GTIN inválido, o código GTIN deve conter somente números."},
        // the digits-only message comes before the length message
        {K::docGTIN, "12A", "", false, false,
         "Código GTIN inválido, o código GTIN deve conter somente números."},
    });
}

TEST(TFscValidador, Renavam)
{
    // 0063959216 with weights 2 to 9 gives 239, remainder 8, digit 3. The nine-digit form is
    // refused unless padding is on, because the leading zeros are part of the eleven digits.
    ConferirTabela({
        {K::docRenavam, "00639592163", "", false, false, ""},
        {K::docRenavam, "12345678900", "", false, false, ""},
        {K::docRenavam, "639592163", "", false, false, "RENAVAM deve ter 11 dígitos. (Apenas números)"},
        {K::docRenavam, "639592163", "", true, false, ""},
        {K::docRenavam, "0063959216X", "", false, false, "RENAVAM deve ter 11 dígitos. (Apenas números)"},
        {K::docRenavam, "00639592164", "", false, false, "RENAVAM inválido."},
        {K::docRenavam, "00639592164", "", false, true, "RENAVAM inválido... Dígito calculado: 3"},
    });
}

TEST(TFscValidador, Email)
{
    const std::string invalido = "e-mail inválido!";
    // The address is tested as it was typed, blanks included, although DoctoValidado shows it
    // trimmed. Length comes first: "a@b" also lacks a dot, but gets the length message. The other
    // refusals share one message, so a caller cannot learn from it which rule failed.
    ConferirTabela({
        {K::docEmail, "fulano@empresa.com.br", "", false, false, ""},
        {K::docEmail, "Fulano.Silva@Empresa.COM", "", false, false, ""},   // case kept, accepted
        {K::docEmail, "ab@c.com", "", false, false, ""},                   // exactly 8 characters
        {K::docEmail, "a@b.com", "", false, false, "e-mail não pode conter menos do que 8 caracteres!"},
        {K::docEmail, "a@b", "", false, false, "e-mail não pode conter menos do que 8 caracteres!"},
        {K::docEmail, "fulano.empresa.com", "", false, false, invalido},     // no "@"
        {K::docEmail, "fu@lano@x.com", "", false, false, invalido},          // two "@"
        {K::docEmail, "fulano@empresacombr", "", false, false, invalido},    // no "."
        {K::docEmail, "ful.ano@empresacombr", "", false, false, invalido},   // no "." after "@"
        {K::docEmail, ".fulano@x.com", "", false, false, invalido},
        {K::docEmail, "fulano@x.com.", "", false, false, invalido},
        {K::docEmail, "@fulano.x.com", "", false, false, invalido},
        {K::docEmail, "fulano.x.com@", "", false, false, invalido},
        {K::docEmail, "fulano.@x.com", "", false, false, invalido},
        {K::docEmail, "fulano@.x.com", "", false, false, invalido},
        {K::docEmail, "ful ano@x.com", "", false, false, invalido},
        {K::docEmail, " fulano@x.com", "", false, false, invalido},        // judged as given
        {K::docEmail, "joão@empresa.com", "", false, false, invalido},
        {K::docEmail, "JOÃO@empresa.com", "", false, false, invalido},
        {K::docEmail, "a+b@x.com.br", "", false, false, invalido},
        {K::docEmail, "fulano(1)@x.com", "", false, false, invalido},
        {K::docEmail, "fulano\\x@x.com", "", false, false, invalido},
        {K::docEmail, "fulano|x@x.com", "", false, false, invalido},
        {K::docEmail, "fulano˜@x.com", "", false, false, invalido},      // U+02DC
        {K::docEmail, "fulano²@x.com", "", false, false, invalido},
        // dashes, underscores and dots are allowed (and not ignored)
        {K::docEmail, "ful-ano_x@sub.x-y.com", "", false, false, ""},
    });
}

TEST(TFscValidador, CNH)
{
    // For 100000001, weights 9 down to 1 give 10, so the first digit becomes 0 and 2 is held back;
    // weights 1 to 9 give 10 again, and 10 - 2 = 8. That makes 08, and the same body with 00 is
    // refused. AjustarTamanho does not pad this kind, so ten digits stay too short.
    ConferirTabela({
        {K::docCNH, "12345678900", "", false, false, ""},
        {K::docCNH, "02030405053", "", false, false, ""},
        // first remainder 10: the first digit becomes 0 and the second is corrected by -2
        {K::docCNH, "10000000108", "", false, false, ""},
        // ... wrapping to a positive digit: 0 - 2 + 11 = 9
        {K::docCNH, "98765432109", "", false, false, ""},
        {K::docCNH, "12345678901", "", false, false, "C.N.H. Inválida !!"},
        {K::docCNH, "10000000100", "", false, false, "C.N.H. Inválida !!"},
        {K::docCNH, "12345678901", "", false, true, "C.N.H. Inválida !!"},   // no digit suffix
        {K::docCNH, "1234567890", "", false, false, "C.N.H. deve ter 11 dígitos. (Apenas números)"},
        {K::docCNH, "1234567890", "", true, false, "C.N.H. deve ter 11 dígitos. (Apenas números)"},
        {K::docCNH, "1234567890A", "", false, false, "C.N.H. deve ter 11 dígitos. (Apenas números)"},
        {K::docCNH, "22222222222", "", false, false, "C.N.H. não deve conter números repetidos !"},
    });
}

// ---------------------------------------------------------------------------
// Validator: component behaviour

TEST(TFscValidador, DefaultsAfterCreate)
{
    // Code that creates a validator and sets nothing gets CPF rules, no padding and no exceptions,
    // so a changed default alters such callers without an error.
    TFscValidador v;
    EXPECT_EQ(v.TipoDocto, K::docCPF);
    EXPECT_EQ(v.IgnorarChar, "./-");
    EXPECT_FALSE(v.RaiseExcept);
    EXPECT_FALSE(v.PermiteVazio);
    EXPECT_FALSE(v.AjustarTamanho);
    EXPECT_FALSE(v.ExibeDigitoCorreto);
    EXPECT_EQ(v.Documento(), "");
    EXPECT_EQ(v.MsgErro(), "");
    EXPECT_EQ(v.DigitoCalculado(), "");
    EXPECT_EQ(v.Modulo().MultiplicadorInicial, 2);
}

TEST(TFscValidador, ChangingTheDocumentResetsTheVerdict)
{
    TFscValidador v;
    v.SetDocumento("904.839.260-86");
    // Before Validar is called the message says so; it is not empty, so an unchecked document
    // cannot pass for a valid one. The cleaned text is ready at once.
    EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
    EXPECT_EQ(v.DoctoValidado(), "90483926086");
    ASSERT_TRUE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "");
    EXPECT_EQ(v.DigitoCalculado(), "86");

    v.SetDocumento("904.839.260-86");   // same value: nothing changes
    EXPECT_EQ(v.MsgErro(), "");
    EXPECT_EQ(v.DigitoCalculado(), "86");

    v.TipoDocto = K::docCNPJ;            // kind and complement alone do not reset
    v.Complemento = "SP";
    EXPECT_EQ(v.MsgErro(), "");

    v.SetDocumento("06157250000116");
    // A different value takes back the verdict and the digits until Validar runs again, this time
    // under the rules of the kind set above.
    EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
    EXPECT_EQ(v.DigitoCalculado(), "");
    EXPECT_TRUE(v.Validar());
}

TEST(TFscValidador, EachValidationStartsAfresh)
{
    TFscValidador v;
    v.SetDocumento("90483926087");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "CPF inválido.");
    // There is no SetDocumento here, so the second call must drop by itself the message and digits
    // left by the CPF rules. A UF has no check digit, which is why the last line expects an empty
    // one.
    v.TipoDocto = K::docUF;   // same document, other kind
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "UF inválido: 90483926087");
    EXPECT_EQ(v.DigitoCalculado(), "");
}

TEST(TFscValidador, CleaningFollowsIgnorarChar)
{
    TFscValidador v;
    v.TipoDocto = K::docUF;
    v.SetDocumento("s.p");
    EXPECT_EQ(v.DoctoValidado(), "SP");
    EXPECT_TRUE(v.Validar());

    // the characters to drop are a setting: with none, the dots stay
    TFscValidador w;
    // Set before the document so that it is in force when the text is cleaned. The dots and the
    // dash then count as characters, fourteen in all, and the length test fails.
    w.IgnorarChar = "";
    w.SetDocumento("904.839.260-86");
    EXPECT_FALSE(w.Validar());
    EXPECT_EQ(w.DoctoValidado(), "904.839.260-86");
    EXPECT_EQ(w.MsgErro(), "CPF deve ter 11 dígitos. (Apenas números)");

    // e-mail addresses are only trimmed
    TFscValidador e;
    e.TipoDocto = K::docEmail;
    e.SetDocumento("  Fulano.X@empresa.com  ");
    EXPECT_EQ(e.DoctoValidado(), "Fulano.X@empresa.com");
}

TEST(TFscValidador, PaddingStaysInTheValidatedDocument)
{
    std::string docto;
    EXPECT_EQ(Validar({K::docCPF, "191", "", true, false, ""}, &docto), "");
    // 191 is completed with zeros on the left to eleven digits, and the caller gets that form back
    // instead of what was typed.
    EXPECT_EQ(docto, "00000000191");
    EXPECT_EQ(Validar({K::docCEP, "1310100", "", true, false, ""}, &docto), "");
    EXPECT_EQ(docto, "01310100");
    // only short numbers are padded: a longer one is refused, not cut to a
    // valid prefix
    EXPECT_EQ(Validar({K::docCPF, "904839260861", "", true, false, ""}, &docto),
              "CPF deve ter 11 dígitos. (Apenas números)");
    // The refused number is also left whole: its first eleven digits, 90483926086, are a valid
    // CPF, and cutting would hide the typing error.
    EXPECT_EQ(docto, "904839260861");
    EXPECT_EQ(Validar({K::docCNPJ, "061572500001160", "", true, false, ""}, &docto),
              "CNPJ deve ter 14 dígitos. (Apenas números)");
}

TEST(TFscValidador, PermiteVazioAcceptsAnEmptyDocumentSilently)
{
    TFscValidador v;
    int chamadas = 0;
    v.OnMsgErro = [&](const std::string&) { ++chamadas; };
    // Exceptions are turned on so that an empty document treated as an error would throw and fail
    // the test.
    v.RaiseExcept = true;
    v.PermiteVazio = true;
    v.SetDocumento("  ");
    EXPECT_TRUE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "");
    EXPECT_EQ(chamadas, 0);
}

TEST(TFscValidador, EventAndExceptionCarryTheMessage)
{
    TFscValidador v;
    std::vector<std::string> recebidas;
    v.OnMsgErro = [&](const std::string& m) { recebidas.push_back(m); };
    v.SetDocumento("90483926087");
    EXPECT_FALSE(v.Validar());
    // ASSERT and not EXPECT, because reading the first entry of an empty vector is undefined.
    ASSERT_EQ(recebidas.size(), 1u);
    EXPECT_EQ(recebidas[0], "CPF inválido.");

    // valid: no event
    v.SetDocumento("90483926086");
    EXPECT_TRUE(v.Validar());
    EXPECT_EQ(recebidas.size(), 1u);

    // with RaiseExcept the event runs first, then the message is raised
    v.RaiseExcept = true;
    v.SetDocumento("11111111111");
    // The validator stores its message before throwing, so a handler may read it from the
    // exception or from MsgErro, as the last line of the test checks.
    try {
        v.Validar();
        ADD_FAILURE() << "no exception";
    } catch (const core::Exception& e) {
        EXPECT_STREQ(e.what(), "CPF inválido !");
    }
    ASSERT_EQ(recebidas.size(), 2u);
    EXPECT_EQ(recebidas[1], "CPF inválido !");
    EXPECT_EQ(v.MsgErro(), "CPF inválido !");
}

TEST(TFscValidador, PlainFunctionsNeverRaise)
{
    // These functions give the message as their result, and an empty string means valid; the
    // caller has no flag, event or exception to handle.
    EXPECT_EQ(ValidarCPF("904.839.260-86"), "");
    EXPECT_EQ(ValidarCPF(""), "CPF não pode ser vazio.");
    EXPECT_EQ(ValidarCPF("90483926087"), "CPF inválido.");
    EXPECT_EQ(ValidarCNPJ("06.157.250/0001-16"), "");
    EXPECT_EQ(ValidarCNPJ("06157250000117"), "CNPJ inválido.");
    EXPECT_EQ(ValidarIE("110.042.490.114", "SP"), "");
    EXPECT_EQ(ValidarIE("110.042.490.115", "SP"),
              "Insc.Estadual inválida para SP Dígito verificador inválido.");
    EXPECT_EQ(ValidarDocumento(K::docCEP, "01310100", "RJ"), "CEP inválido para RJ !");
    EXPECT_EQ(ValidarDocumento(K::docGTIN, "7891000315507"), "");
}

TEST(TFscValidador, FormatarByKind)
{
    struct Caso {
        K Tipo;
        std::string Documento, Complemento, Esperado;
    };
    // Formatar works on the cleaned document and does not need a call to Validar first. SUFRAMA,
    // UF, GTIN and e-mail have no mask here and come back as the cleaned text.
    const std::vector<Caso> casos = {
        {K::docCPF, "90483926086", "", "904.839.260-86"},
        {K::docCNPJ, "06.157.250/0001-16", "", "06.157.250/0001-16"},
        {K::docInscEst, "110042490114", "SP", "110.042.490.114"},
        {K::docInscEst, "isento", "SP", "ISENTO"},   // the cleaned (upper-cased) document
        {K::docNumCheque, "1234560", "", "123456-0"},
        {K::docPIS, "12056375216", "", "12.05637.521.6"},
        {K::docCEP, "01310100", "", "01310-100"},
        {K::docSuframa, "200106023", "", "200106023"},
        {K::docUF, "sp", "", "SP"},
        {K::docGTIN, "7891000315507", "", "7891000315507"},
        {K::docEmail, " Fulano@x.com ", "", "Fulano@x.com"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Documento);
        TFscValidador v;
        v.TipoDocto = c.Tipo;
        v.Complemento = c.Complemento;
        v.SetDocumento(c.Documento);
        EXPECT_EQ(v.Formatar(), c.Esperado);
    }
}

// ---------------------------------------------------------------------------
// Formatters

TEST(Formatadores, AplicarMascara)
{
    // Stars are places filled from the right with characters of the text, and places left over get
    // 0. For "123" in "***-**" the five places take 00123, which reads 001-23; "1234567" has two
    // too many and keeps 34567. The other characters of the mask are copied.
    const std::vector<std::array<std::string, 3>> casos = {
        {"123", "***-**", "001-23"},
        {"  123  ", "***-**", "001-23"},
        {"12345", "***-**", "123-45"},
        {"1234567", "***-**", "345-67"},   // surplus on the left is lost
        {"12", "(**)", "(12)"},
        {"", "**-**", "00-00"},
        {"123", "", ""},
        {"ção", "*-**", "ç-ão"},           // characters, not bytes
        {"ab", "€**", "€ab"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c[0] + " | " + c[1]);
        EXPECT_EQ(AplicarMascara(c[0], c[1]), c[2]);
    }
}

TEST(Formatadores, FormatarFone)
{
    // The number of digits decides the form: the last four follow the dash, a ninth digit
    // lengthens the first part, two more are the area code and a further two the country code.
    // Text without digits, or with zeros alone, gives an empty result. The area code argument
    // serves numbers that carry none, and the 0800 number ignores it.
    const std::vector<std::array<std::string, 3>> casos = {
        {"12345678", "11", "(11)1234-5678"},
        {"0800 123 4567", "", "0800-123-4567"},
        {"0800 123 4567", "11", "0800-123-4567"},
        {"", "11", ""},
        {"000", "11", ""},
        {"abc", "", ""},
        {"12345678", "", "1234-5678"},
        {"1234", "", "0000-1234"},
        {"912345678", "", "91234-5678"},
        {"912345678", "11", "(11)91234-5678"},
        {"12345678", "011", "(01)1234-5678"},   // first two characters of the area code
        {"(11) 3456-7890", "", "(11)3456-7890"},
        {"011 3456 7890", "", "(11)3456-7890"},   // leading zero, digits 2 and 3 are not 00
        {"1100123456", "", "(11)0012-3456"},      // 00 in digits 2 and 3 without a leading zero
        {"11987654321", "", "(11)98765-4321"},
        {"551134567890", "", "+55(11)3456-7890"},
        {"5511987654321", "", "+55(11)98765-4321"},
        {"55011987654321", "", "+55(11)98765-4321"},   // zeros after the country code dropped
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c[0] + " | " + c[1]);
        EXPECT_EQ(FormatarFone(c[0], c[1]), c[2]);
    }
}

TEST(Formatadores, CPFAndCNPJ)
{
    EXPECT_EQ(FormatarCPF("90483926086"), "904.839.260-86");
    EXPECT_EQ(FormatarCPF("904.839.260-86"), "904.839.260-86");
    EXPECT_EQ(FormatarCPF("191"), "000.000.001-91");
    // Short numbers get zeros on the left, but a long one loses its end: thirteen digits keep the
    // first eleven. AplicarMascara alone would keep the last ones, so the cut has to happen before
    // the mask.
    EXPECT_EQ(FormatarCPF("9048392608612"), "904.839.260-86");
    EXPECT_EQ(FormatarCPF(""), "000.000.000-00");
    EXPECT_EQ(FormatarCNPJ("6157250000116"), "06.157.250/0001-16");
    EXPECT_EQ(FormatarCNPJ("06.157.250/0001-16"), "06.157.250/0001-16");
    EXPECT_EQ(FormatarCNPJ("0615725000011699"), "06.157.250/0001-16");

    // Without digits the result is empty, where FormatarCPF gives zeros. Fourteen digits make a
    // CNPJ, while three, eleven and thirteen are shown as a CPF, so a CNPJ must be passed with its
    // leading zero.
    EXPECT_EQ(FormatarCNPJouCPF(""), "");
    EXPECT_EQ(FormatarCNPJouCPF("abc"), "");
    EXPECT_EQ(FormatarCNPJouCPF("06157250000116"), "06.157.250/0001-16");
    EXPECT_EQ(FormatarCNPJouCPF("06.157.250/0001-16"), "06.157.250/0001-16");
    EXPECT_EQ(FormatarCNPJouCPF("90483926086"), "904.839.260-86");
    EXPECT_EQ(FormatarCNPJouCPF("9048392608612"), "904.839.260-86");   // 13 digits: a CPF
    EXPECT_EQ(FormatarCNPJouCPF("191"), "000.000.001-91");
}

TEST(Formatadores, ChequePISCEPAndSuframa)
{
    EXPECT_EQ(FormatarCheque("1234560"), "123456-0");
    // Trimmed and padded to 0000012, whose last digit goes after the dash. The nine-digit number
    // below keeps its first seven.
    EXPECT_EQ(FormatarCheque(" 12 "), "000001-2");
    EXPECT_EQ(FormatarCheque("123456789"), "123456-7");
    EXPECT_EQ(FormatarPIS("12056375216"), "12.05637.521.6");
    EXPECT_EQ(FormatarPIS("1"), "00.00000.000.1");

    // Up to five digits are read as the start of a CEP: padded left to five, then filled with
    // zeros on the right, so "123" is 00123-000. Six or seven digits are read as a number that
    // lost its leading zeros, so "123456" is 00123-456. Beyond eight the end is cut.
    const std::vector<std::array<std::string, 2>> ceps = {
        {"01310100", "01310-100"},  {"01310-100", "01310-100"}, {"1310100", "01310-100"},
        {"01310", "01310-000"},     {"123", "00123-000"},       {"", "00000-000"},
        {"13101000123", "13101-000"}, {"123456", "00123-456"},
    };
    for (const auto& c : ceps) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(FormatarCEP(c[0]), c[1]);
    }
    EXPECT_EQ(FormatarCEPNumero(1310100), "01310-100");
    EXPECT_EQ(FormatarCEPNumero(1310), "01310-000");
    EXPECT_EQ(FormatarCEPNumero(69900000), "69900-000");

    EXPECT_EQ(FormatarSUFRAMA("20.0106.023"), "20.0106.023");
}

TEST(Formatadores, InscricaoEstadualPerState)
{
    // The mask depends on the state, and in some states on the length or form too: PE, RN, RO and
    // TO have two here, BA pads eight digits to nine, and SP has a separate one for registrations
    // that start with P. An unknown state and ISENTO leave the text as it was, blanks included.
    const std::vector<std::array<std::string, 3>> casos = {
        {"0100482300112", "AC", "01.004.823/001-12"},
        {"240000048", "AL", "240000048"},
        {"030123459", "AP", "030123459"},
        {"041458710", "AM", "04.145.871-0"},
        {"12345663", "BA", "0123456-63"},
        {"100000306", "BA", "1000003-06"},
        {"060000015", "CE", "06000001-5"},
        {"0730000100109", "DF", "07300001001-09"},
        {"081111118", "ES", "081111118"},
        {"109876547", "GO", "10.987.654-7"},
        {"120000385", "MA", "120000385"},
        {"00130000019", "MT", "0013000001-9"},
        {"281234566", "MS", "28.123.456-6"},
        {"0623079040081", "MG", "062.307.904/0081"},
        {"159999995", "PA", "15-999999-5"},
        {"161234569", "PB", "16123456-9"},
        {"1234567850", "PR", "123.45678-50"},
        {"032141840", "PE", "0321418-40"},
        {"18100100000049", "PE", "18.1.001.0000004-9"},
        {"193016567", "PI", "193016567"},
        {"99999993", "RJ", "99.999.99-3"},
        {"200400401", "RN", "20.040.040-1"},
        {"2000400400", "RN", "20.0.040.040-0"},
        {"2243658792", "RS", "224/3658792"},
        {"101625213", "RO", "101.62521-3"},
        {"00000000625213", "RO", "0000000062521-3"},
        {"240066281", "RR", "24006628-1"},
        {"251040852", "SC", "251.040.852"},
        {"271234563", "SE", "27.123.456-3"},
        {"110042490114", "SP", "110.042.490.114"},
        {"P011004243002", "SP", "P-01100424.3/002"},
        {"P011004243002", "sp", "P-01100424.3/002"},   // the UF is upper-cased here
        {"29010227836", "TO", "29.01.022783-6"},
        {"291234569", "TO", "29.123.456-9"},
        {"12345", "XX", "12345"},
        {"ISENTO", "SP", "ISENTO"},
        {" Isento ", "", " Isento "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        EXPECT_EQ(FormatarInscricaoEstadual(c[0], c[1]), c[2]);
    }
    EXPECT_EQ(MascaraInscricaoEstadual("P", "SP"), "***.***.***.***");   // "P" alone is no rural form
    EXPECT_EQ(MascaraInscricaoEstadual("123", "ZZ"), "***");
    EXPECT_EQ(MascaraInscricaoEstadual("", "ZZ"), "");
}

TEST(Formatadores, CalcularModulo11)
{
    // The first two calls are the two steps of a CPF: the digit from the first, 8, is appended to
    // the body for the second.
    EXPECT_EQ(CalcularModulo11("904839260", 2, 11), "8");
    EXPECT_EQ(CalcularModulo11("9048392608", 2, 11), "6");
    EXPECT_EQ(CalcularModulo11("061572500001", 2, 9), "1");
    EXPECT_EQ(CalcularModulo11("123", 9, 2), "5");   // descending weights
    EXPECT_EQ(CalcularModulo11("", 2, 9), "0");
}

TEST(Formatadores, CalcularDigitoGTIN)
{
    // Weights are counted from the right, so zeros in front add nothing. The last row cuts
    // 10012345678909 to 1001234567890, a body that also has a row of its own, and gives the same
    // 2.
    const std::vector<std::array<std::string, 2>> casos = {
        {"789100031550", "7"},  {"0789100031550", "7"},   // leading zeros do not change it
        {"9638507", "4"},       {"0009638507", "4"},      {"000009638507", "4"},
        {"03600029145", "2"},   {"1001234567890", "2"},   {"", "0"},
        // longer than 13: the first 13 count
        {"10012345678909", "2"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(CalcularDigitoGTIN(c[0]), c[1]);
    }
}

// ---------------------------------------------------------------------------
// State registration

namespace {

// Linha is the line in the data file, kept so that a failure can point to it. Fonte says where the
// number comes from and is just reported.
struct LinhaIE {
    std::string UF, Inscricao, Fonte;
    bool Valida;
    int Linha;
    std::string Motivo;   // of a refusal; empty: the check digit
};

std::vector<LinhaIE> LerInscricoes()
{
    std::ifstream f(std::string(PDV_TEST_DATA_DIR) + "/inscricoes_estaduais.tsv");
    // If the file cannot be opened, the failure is recorded and the list stays empty, which then
    // fails the coverage check as well.
    EXPECT_TRUE(f.is_open());
    std::vector<LinhaIE> linhas;
    std::string linha;
    int n = 0;
    while (std::getline(f, linha)) {
        // Counted before the skip, so comment and blank lines count too and n matches the line
        // number in an editor.
        ++n;
        if (linha.empty() || linha[0] == '#')
            continue;
        const std::vector<std::string> campos = core::Split(linha, '\t');
        // The check just records the failure; the test after it skips the line, because the fields
        // are read by index further down.
        EXPECT_GE(campos.size(), 4u) << "line " << n;
        if (campos.size() < 4)
            continue;
        EXPECT_TRUE(campos[2] == "true" || campos[2] == "false") << "line " << n;
        // The columns are UF, registration, verdict and source, with an optional reason, while the
        // struct has the source before the verdict, so index 3 comes before index 2.
        linhas.push_back({campos[0], campos[1], campos[3], campos[2] == "true", n,
                          campos.size() > 4 ? campos[4] : std::string()});
    }
    return linhas;
}

} // namespace

TEST(InscricaoEstadual, PublishedAndConstructedRegistrationsOfEveryState)
{
    const std::vector<LinhaIE> linhas = LerInscricoes();
    std::map<std::string, std::set<bool>> cobertura;
    for (const LinhaIE& l : linhas) {
        SCOPED_TRACE("line " + std::to_string(l.Linha) + ": " + l.UF + " " + l.Inscricao + " (" + l.Fonte + ")");
        cobertura[l.UF].insert(l.Valida);
        const std::string msg = ValidarIE(l.Inscricao, l.UF);
        // An accepted row must give an empty message, a refused row without a reason must fail at
        // its check digit, and one with a reason must show just that reason, so a registration
        // refused for the wrong cause fails the test.
        if (l.Valida)
            EXPECT_EQ(msg, "");
        else if (l.Motivo.empty())
            EXPECT_EQ(msg, "Insc.Estadual inválida para " + l.UF + " Dígito verificador inválido.");
        else   // the pattern messages end in a blank, which the table does not keep
            EXPECT_EQ(core::TrimRight(msg), "Insc.Estadual inválida para " + l.UF + " " + l.Motivo);
    }
    // the fixture must hold an accepted and a refused registration for each state
    for (const char* uf : {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                           "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"}) {
        SCOPED_TRACE(uf);
        // Reading a missing key creates an empty set, so a state with no rows in the file fails
        // here as well.
        EXPECT_EQ(cobertura[uf], (std::set<bool>{false, true}));
    }
}

TEST(InscricaoEstadual, Refusals)
{
    const std::string p = "Insc.Estadual inválida para ";
    // The message tells which rule ended the check: UF, characters, length, pattern or check
    // digit. ISENTO is accepted before the UF is looked at. Unlike the CEP rule, the UF is not
    // even trimmed: " SP" is refused and shown with its blank. The computed digit in a message
    // belongs to the step that failed, so the number may hold a further wrong digit.
    ConferirTabela({
        // exempt in any letter case, whatever the UF
        {K::docInscEst, "ISENTO", "SP", false, false, ""},
        {K::docInscEst, "isento", "", false, false, ""},
        {K::docInscEst, " Isento ", "XX", false, false, ""},
        // the UF
        {K::docInscEst, "110042490114", "", false, false, "Informe a UF no campo Complemento"},
        {K::docInscEst, "110042490114", "sp", false, false, "UF inválido: sp"},
        {K::docInscEst, "110042490114", " SP", false, false, "UF inválido:  SP"},
        {K::docInscEst, "110042490114", "XX", false, false, "UF inválido: XX"},
        {K::docInscEst, "110042490114", "SP,RJ", false, false, "UF inválido: SP,RJ"},
        // the characters
        {K::docInscEst, "11004249011A", "SP", false, false, "Caracteres inválidos na Inscrição Estadual"},
        {K::docInscEst, "1P0042490114", "SP", false, false, "Caracteres inválidos na Inscrição Estadual"},
        {K::docInscEst, "110 042 490 114", "SP", false, false, "Caracteres inválidos na Inscrição Estadual"},
        {K::docInscEst, "5", "SP", false, false, "Caracteres inválidos na Inscrição Estadual"},
        // the length
        {K::docInscEst, "11004249011", "SP", false, false, p + "SP Tamanho Inválido"},
        {K::docInscEst, "1100424901140", "SP", false, false, p + "SP Tamanho Inválido"},
        {K::docInscEst, "P01100424300", "SP", false, false, p + "SP Tamanho Inválido"},
        {K::docInscEst, "123456789", "EX", false, false, p + "EX Tamanho Inválido"},
        {K::docInscEst, "2901022783", "TO", false, false, p + "TO Tamanho Inválido"},
        {K::docInscEst, "10048230011", "AC", false, false, p + "AC Tamanho Inválido"},
        // two-length states choose by length, so a short one has no rule to pad to
        {K::docInscEst, "10048230011", "AC", true, false, p + "AC Tamanho Inválido"},
        // the pattern, with the position counted from the registration's first character
        {K::docInscEst, "1100482300112", "AC", false, false, p + "AC Dígito 1 deveria ser 0 "},
        {K::docInscEst, "0200482300112", "AC", false, false, p + "AC Dígito 2 deveria ser 1 "},
        {K::docInscEst, "121234566", "GO", false, false, p + "GO Dígito 2 deveria ser 0,1,5 "},
        {K::docInscEst, "001625213", "RO", false, false, p + "RO Dígito 1 deveria ser 1-9 "},
        {K::docInscEst, "5243658792", "RS", false, false, p + "RS Dígito 1 deveria ser 0-4 "},
        {K::docInscEst, "29050227836", "TO", false, false, p + "TO Dígito 4 deveria ser 1,2,3 "},
        {K::docInscEst, "29520227836", "TO", false, false, p + "TO Dígito 3 deveria ser 0,9 "},
        {K::docInscEst, "P9999993", "RJ", false, false, p + "RJ Dígito 1 deveria ser 1,7,8,9 "},
        {K::docInscEst, "P81111118", "ES", false, false, p + "ES Dígito 1 deveria ser 0-9 "},
        {K::docInscEst, "18000100000049", "PE", false, false, p + "PE Dígito 3 deveria ser 1-9 "},
        // check digits, with and without the computed digit
        {K::docInscEst, "110042490115", "SP", false, false, p + "SP Dígito verificador inválido."},
        {K::docInscEst, "110042490115", "SP", false, true, p + "SP Dígito verificador inválido... Calculado: 4"},
        // the first digit fails: the second is not computed
        {K::docInscEst, "110042491114", "SP", false, true, p + "SP Dígito verificador inválido... Calculado: 0"},
        {K::docInscEst, "0623079040091", "MG", false, true, p + "MG Dígito verificador inválido... Calculado: 8"},
        {K::docInscEst, "12345664", "BA", false, true, p + "BA Dígito verificador inválido... Calculado: 3"},
        // number ranges: the same digit outside the range is refused
        {K::docInscEst, "101200031", "GO", false, true, p + "GO Dígito verificador inválido... Calculado: 0"},
        {K::docInscEst, "030170070", "AP", false, true, p + "AP Dígito verificador inválido... Calculado: 1"},
    });
}

TEST(InscricaoEstadual, PaddingAndComputedDigit)
{
    struct Caso {
        std::string Inscricao, UF;
        bool Ajustar;
        std::string Mensagem, Docto, Digito;
    };
    // The digit left is that of the last step, which need not be the last character. For BA,
    // 0123456 with weights from 2 up gives 77, so modulus 10 makes the last digit 3; with the 3
    // appended the sum is 104 and the digit before it is 6. Hence 012345663 leaves 6.
    const std::vector<Caso> casos = {
        // BA pads to 9 before choosing the modulus from the (new) second character
        {"12345663", "BA", false, "", "012345663", "6"},
        {"61234557", "BA", false, "", "061234557", "5"},
        // shorter than 8 is no BA registration, unless the caller asks for padding
        {"2371944", "BA", false, "Insc.Estadual inválida para BA Tamanho Inválido", "2371944", ""},
        {"2371944", "BA", true, "", "002371944", "4"},
        // MT pads a 9-character registration to 11
        {"130000019", "MT", false, "", "00130000019", "9"},
        // AjustarTamanho pads to the rule's length; the zeros stay
        {"623079040081", "MG", false, "Insc.Estadual inválida para MG Tamanho Inválido", "623079040081", ""},
        {"623079040081", "MG", true, "", "0623079040081", "1"},
        {"60000015", "CE", true, "", "060000015", "5"},
        // a longer one is not cut: 290102278 (its first 9) would be a valid TO number
        {"2901022783", "TO", true, "Insc.Estadual inválida para TO Tamanho Inválido", "2901022783", ""},
        {"1100424901140", "SP", true, "Insc.Estadual inválida para SP Tamanho Inválido", "1100424901140", ""},
        // an AP registration padded to its full form is judged inside its number range
        {"30170071", "AP", true, "", "030170071", "1"},
        // the rural SP form: its digit, and the three digits after it unchecked
        {"P-01100424.3/002", "SP", false, "", "P011004243002", "3"},
        {"p011004243999", "SP", false, "", "P011004243999", "3"},
        // two digits: the second one is left as the computed digit
        {"0100482300112", "AC", false, "", "0100482300112", "2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Inscricao + " " + c.UF);
        std::string docto, digito;
        EXPECT_EQ(Validar({K::docInscEst, c.Inscricao, c.UF, c.Ajustar, false, c.Mensagem}, &docto, &digito),
                  c.Mensagem);
        EXPECT_EQ(docto, c.Docto);
        EXPECT_EQ(digito, c.Digito);
    }
}

TEST(InscricaoEstadual, ExceptionForAStateRegistration)
{
    TFscValidador v;
    v.TipoDocto = K::docInscEst;
    v.Complemento = "SP";
    v.RaiseExcept = true;
    v.SetDocumento("110042490115");
    // State registrations raise like the other kinds, and the message stays readable on the object
    // after the throw.
    EXPECT_THROW(v.Validar(), core::Exception);
    EXPECT_EQ(v.MsgErro(), "Insc.Estadual inválida para SP Dígito verificador inválido.");
}

// ValidarCNPJ and ValidarCPF settle fourteen (eleven) digits that agree
// without the validator object: their verdict must be the object's for every
// document, near misses and look-alikes included.
TEST(TFscValidador, FuncoesDeCNPJECPFConcordamComOValidador)
{
    // Besides valid numbers the lists hold repeated digits, one digit too few or too many, a
    // letter, punctuation, a leading blank and the empty text, the cases where a shortcut on
    // digits alone could answer differently.
    std::vector<std::string> cnpjs = {"06157250000116", "11222333000181", "00000000000000", "11111111111111",
                                      "00000000000191", "06.157.250/0001-16", " 06157250000116", "0615725000011",
                                      "061572500001160", "0615725000011X", "", "99999999999962"};
    std::vector<std::string> cpfs = {"11144477735", "00000000000", "22222222222", "00000000191", "111.444.777-35",
                                     "1114447773", "111444777350", "1114447773X", "", "52998224725"};
    // Every valid number with each check digit changed, and a run of
    // generated bodies with their two possible digits right or wrong.
    uint64_t semente = 12345;
    // Unsigned arithmetic wraps at 64 bits by definition, so this generator gives the same
    // sequence on every run and platform, and a failure can be repeated.
    auto proximo = [&semente] { return semente = semente * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 200; ++i) {
        std::string corpo;
        // The low bits of such a generator repeat in short cycles, so the digit is taken from the
        // bits above the lowest 33.
        for (int d = 0; d < 14; ++d) corpo += static_cast<char>('0' + (proximo() >> 33) % 10);
        cnpjs.push_back(corpo);
        cpfs.push_back(corpo.substr(0, 11));
    }
    for (const std::vector<std::string>* lista : {&cnpjs, &cpfs}) {
        const bool cnpj = lista == &cnpjs;
        std::vector<std::string> todos = *lista;
        for (const std::string& d : *lista) {
            if (d.size() != (cnpj ? 14u : 11u)) continue;
            for (size_t pos : {d.size() - 2, d.size() - 1}) {
                // Ten values at each of two positions make twenty variants; a position that held a
                // digit also gets that same digit again.
                for (char c = '0'; c <= '9'; ++c) {
                    std::string outro = d;
                    outro[pos] = c;
                    todos.push_back(outro);
                }
            }
        }
        int validos = 0;
        for (const std::string& d : todos) {
            TFscValidador v;
            v.TipoDocto = cnpj ? K::docCNPJ : K::docCPF;
            v.SetDocumento(d);
            // The returned verdict is not needed: the message holds the answer, and comparing it
            // also catches a right verdict with a wrong text.
            v.Validar();
            const std::string funcao = cnpj ? ValidarCNPJ(d) : ValidarCPF(d);
            EXPECT_EQ(funcao, v.MsgErro()) << d;
            validos += funcao.empty();
        }
        // Comparing refusals alone would prove little, so enough accepted numbers must be among
        // them. A valid one counts three times: itself, and once for each check digit replaced by
        // the same value.
        EXPECT_GT(validos, 40);   // the changed digits include the right ones
    }
}
