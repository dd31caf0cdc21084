/*
 * Exercises with GoogleTest the helpers that build, check and take apart the 44-digit access key
 * of an invoice, and those that work out the time zone offset stamped on a document. The key tests
 * mostly go round in a circle: fields go into a builder, the key comes out with the prefix "NFe",
 * and the readers must give the same fields back. The time zone tests depend on state shared by
 * the whole process: one configuration object, a replaceable source of the machine's offset and a
 * replaceable clock. They therefore run on a fixture that sets a known state before each test and
 * puts it back afterwards.
 */
#include "nfe/document/dfeAuxiliar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/DateTime.h"
#include "core/Exceptions.h"

using namespace nfe;
using core::EncodeDate;
using core::EncodeDateTime;

// ---------------------------------------------------------------------------
// States

TEST(dfeAuxiliar, CodigoParaSiglaUF) {
    // The mapping is not one to one: 53, 90 and 91 all give "DF", while the way back from "DF"
    // gives 53. An unknown, zero or negative code gives an empty text instead of an error.
    struct Caso {
        int codigo;
        const char* sigla;
    } casos[] = {{35, "SP"}, {12, "AC"}, {17, "TO"}, {53, "DF"}, {90, "DF"}, {91, "DF"}, {99, ""}, {0, ""}, {-35, ""}};
    for (const auto& c : casos) EXPECT_EQ(CodigoParaSiglaUF(c.codigo), c.sigla) << c.codigo;
}

TEST(dfeAuxiliar, SiglaUFParaCodigo) {
    // The lookup is exact: lower case, one letter or three letters find nothing and give 0. "EX"
    // also gives 0 although SiglaUFValida accepts it, so a code of 0 does not prove that the
    // abbreviation is invalid.
    struct Caso {
        const char* sigla;
        int codigo;
    } casos[] = {{"SP", 35}, {"AC", 12}, {"TO", 17}, {"DF", 53}, {"EX", 0}, {"sp", 0}, {"", 0}, {"S", 0}, {"SPX", 0}};
    for (const auto& c : casos) EXPECT_EQ(SiglaUFParaCodigo(c.sigla), c.codigo) << c.sigla;
}

TEST(dfeAuxiliar, CodigosESiglasValidos) {
    int validos = 0;
    // The loop starts below zero and ends past two digits, so the count also catches a code
    // wrongly accepted at either end of the range.
    for (int c = -1; c <= 100; ++c) validos += CodigoUFValido(c) ? 1 : 0;
    EXPECT_EQ(validos, 29);   // 27 states, 90 and 91
    EXPECT_TRUE(CodigoUFValido(91));
    EXPECT_FALSE(CodigoUFValido(10));
    EXPECT_TRUE(SiglaUFValida("EX"));
    EXPECT_TRUE(SiglaUFValida("RS"));
    EXPECT_FALSE(SiglaUFValida("rs"));
    EXPECT_FALSE(SiglaUFValida("XX"));
    EXPECT_FALSE(SiglaUFValida(""));
}

// ---------------------------------------------------------------------------
// Access keys

// Keys of real published invoices, each rebuilt from its fields. Sources:
// - 35080599999090910270550010000000015180051273: the Id of the sample signed
//   invoice of the taxpayer's integration manual (SP, May 2008, the manual's
//   test CNPJ 99.999.090/9102-70), a layout before 2.00 (9-digit code);
// - 52060433009911002506550120000007800267301615: the example the same
//   manual uses to explain the key's composition (GO, April 2006, series 12,
//   number 780), also before 2.00;
// - 28140300156225000131650110000151341562040824: the key of the example
//   QR-code URL of the DANFE NFC-e technical manual (SE, March 2014, NFC-e
//   series 11, number 15134, emission type 1).
// Their check digits were verified by hand with the mod-11 weights
// 4329876543298765432987654329876543298765432 and their CNPJs are valid.
struct ChavePublicada {
    const char* chave;
    int cUF, ano, mes;
    const char* cnpj;
    // An emission type of -1 marks the older layout, which has no such field; the value is never
    // passed to a builder. The code cNF then has nine digits, because it also takes the place that
    // the emission type holds later.
    int modelo, serie, numero, tpEmis, cNF;
    bool antesDe200;
};

// The last key splits as 28, 1403, 00156225000131, 65, 011, 000015134, 1, 56204082 and the check
// digit 4. The first one ends in 518005127 and 3, with nothing between the invoice number and the
// nine-digit code.
const ChavePublicada kChavesPublicadas[] = {
    {"35080599999090910270550010000000015180051273", 35, 2008, 5, "99999090910270", 55, 1, 1, -1, 518005127, true},
    {"52060433009911002506550120000007800267301615", 52, 2006, 4, "33009911002506", 55, 12, 780, -1, 26730161, true},
    {"28140300156225000131650110000151341562040824", 28, 2014, 3, "00156225000131", 65, 11, 15134, 1, 56204082, false},
};

TEST(dfeAuxiliar, ChavesPublicadasReconstruidasEValidadas) {
    for (const auto& c : kChavesPublicadas) {
        SCOPED_TRACE(c.chave);
        std::string chave;
        // The key carries only the year and month of issue, so the day can be any one that exists
        // in the month; 10 does for all rows.
        core::TDateTime emissao = EncodeDate(c.ano, c.mes, 10);
        if (c.antesDe200)
            ASSERT_TRUE(GerarChaveNFeSemTipoEmissao(chave, c.cUF, c.cNF, c.modelo, c.serie, c.numero, emissao, c.cnpj));
        else
            ASSERT_TRUE(GerarChaveNFe(chave, c.cUF, c.cNF, c.modelo, c.serie, c.numero, c.tpEmis, emissao, c.cnpj));
        EXPECT_EQ(chave, std::string("NFe") + c.chave);
        EXPECT_TRUE(ValidarChaveAcesso(c.chave));
        EXPECT_TRUE(ValidarChaveAcesso(chave));

        // The check digit is worked out from the first 43 digits alone and sits at index 43.
        // Starting from -1 makes a result that was never written stand out.
        int digito = -1;
        EXPECT_TRUE(CalcularDigitoChave(digito, std::string(c.chave).substr(0, 43)));
        EXPECT_EQ(digito, c.chave[43] - '0');
        EXPECT_EQ(DigitoDaChave(c.chave), c.chave[43] - '0');
        EXPECT_EQ(CodigoUFDaChave(c.chave), c.cUF);
        EXPECT_EQ(ModeloDaChave(chave), std::to_string(c.modelo));
        // The version decides how much is read before the check digit: 1.10 takes nine digits,
        // 3.10 takes eight and leaves the emission type out. Reading with the wrong version gives
        // another number without any error.
        EXPECT_EQ(CodigoNumericoDaChave(chave, c.antesDe200 ? 1.10 : 3.10), c.cNF);

        // Any other check digit is refused.
        for (char d = '0'; d <= '9'; ++d) {
            if (d == c.chave[43]) continue;
            std::string errada = std::string(c.chave).substr(0, 43) + d;
            EXPECT_FALSE(ValidarChaveAcesso(errada)) << errada;
        }
    }
}

TEST(dfeAuxiliar, ChaveDeLayout200ComAMesmaSequenciaDeDigitos) {
    // Read with the 2.00 layout the 2008 key has emission type 5 and code
    // 18005127; building it that way gives the same digits.
    std::string chave;
    // The CNPJ may come with its punctuation; only its digits reach the key. The digits 5 and
    // 18005127 written side by side are the same as 518005127, so the key itself does not tell
    // which layout it was built with.
    ASSERT_TRUE(GerarChaveNFe(chave, 35, 18005127, 55, 1, 1, 5, EncodeDate(2008, 5, 1), "99.999.090/9102-70"));
    EXPECT_EQ(chave, "NFe35080599999090910270550010000000015180051273");
    EXPECT_EQ(CodigoNumericoDaChave(chave, 2.00), 18005127);
    EXPECT_EQ(CodigoNumericoDaChave(chave, 1.10), 518005127);
}

TEST(dfeAuxiliar, ChaveMontadaCampoACampo) {
    std::string chave;
    ASSERT_TRUE(GerarChaveNFe(chave, 35, 12345678, 55, 1, 123, 1, EncodeDateTime(2017, 11, 19, 15, 30, 0),
                              "11222333000181"));
    // With the weights 2 to 9 repeated from the right, the products of the 43 digits add up to
    // 495, which is 45 times 11. The remainder 0 gives the check digit 0. The time of day passed
    // in leaves no trace in the key.
    EXPECT_EQ(chave, "NFe35171111222333000181550010000001231123456780");   // check digit 0
    std::string d = chave.substr(3);
    // The size is asserted, not just expected, because substr throws std::out_of_range when the
    // start lies beyond the end of a shorter text.
    ASSERT_EQ(d.size(), 44u);
    EXPECT_EQ(d.substr(0, 2), "35");
    EXPECT_EQ(d.substr(2, 4), "1711");
    EXPECT_EQ(d.substr(6, 14), "11222333000181");
    EXPECT_EQ(d.substr(20, 2), "55");
    EXPECT_EQ(d.substr(22, 3), "001");
    EXPECT_EQ(d.substr(25, 9), "000000123");
    EXPECT_EQ(d.substr(34, 1), "1");
    EXPECT_EQ(d.substr(35, 8), "12345678");
    EXPECT_TRUE(ValidarChaveAcesso(chave));

    // Only the invoice number changes, from 123 to 124. Its last digit has weight 3, so the sum
    // goes from 495 to 498, the remainder is 3 and the check digit becomes 11 - 3 = 8.
    ASSERT_TRUE(GerarChaveNFe(chave, 35, 12345678, 55, 1, 124, 1, EncodeDate(2017, 11, 19), "11222333000181"));
    EXPECT_EQ(chave, "NFe35171111222333000181550010000001241123456788");
    EXPECT_TRUE(ValidarChaveAcesso(chave));
}

TEST(dfeAuxiliar, CodigoNumericoEspecial) {
    core::TDateTime data = EncodeDate(2017, 11, 1);
    std::string chave;
    // Values of cNF up to zero are instructions and not codes: -2 writes eight zeros, -1 derives
    // the code from the invoice number and 0 draws one. A caller that really wants a zero code
    // must therefore pass -2.
    ASSERT_TRUE(GerarChaveNFe(chave, 35, -2, 55, 1, 123, 1, data, "11222333000181"));
    EXPECT_EQ(chave.substr(3 + 35, 8), "00000000");
    EXPECT_TRUE(ValidarChaveAcesso(chave));

    // The derived code for invoice 123 is 81837610, as the table of GerarCodigoNumerico below
    // shows, so the same invoice always gets the same key this way.
    ASSERT_TRUE(GerarChaveNFe(chave, 35, -1, 55, 1, 123, 1, data, "11222333000181"));
    EXPECT_EQ(CodigoNumericoDaChave(chave, 4.0), GerarCodigoNumerico(123));

    // 0 draws a code: never zero, eight digits, and not the same every time.
    std::set<int> codigos;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(GerarChaveNFe(chave, 35, 0, 55, 1, 123, 1, data, "11222333000181"));
        EXPECT_TRUE(ValidarChaveAcesso(chave));
        int cNF = CodigoNumericoDaChave(chave, 4.0);
        EXPECT_GT(cNF, 0);
        EXPECT_LE(cNF, 99999998);
        codigos.insert(cNF);
    }
    // Repeats among the 20 draws are possible, so the test asks for at least 16 different codes
    // instead of 20.
    EXPECT_GT(codigos.size(), 15u);

    ASSERT_TRUE(GerarChaveNFeSemTipoEmissao(chave, 35, 0, 55, 1, 123, data, "11222333000181"));
    EXPECT_GT(CodigoNumericoDaChave(chave, 1.10), 0);
    EXPECT_TRUE(ValidarChaveAcesso(chave));
}

TEST(dfeAuxiliar, GerarCodigoNumerico) {
    struct Caso {
        int numero, codigo;
    } casos[] = {{123, 81837610}, {1, 17204277}, {0, 0}};
    for (const auto& c : casos) EXPECT_EQ(GerarCodigoNumerico(c.numero), c.codigo) << c.numero;
    // The result must depend on the number alone, or a key built again with -1 would differ from
    // the first. The largest nine-digit invoice number must still give a code below 100000000,
    // which fits the eight digits of the key.
    EXPECT_EQ(GerarCodigoNumerico(999999999), GerarCodigoNumerico(999999999));
    EXPECT_LT(GerarCodigoNumerico(999999999), 100000000);
}

TEST(dfeAuxiliar, ChaveComCampoForaDaFaixaFalhaSemLevantar) {
    // A field that does not fit its digits would give a key that disagrees
    // with the document: the builder answers false and an empty key.
    struct Caso {
        // Each row spoils a single field of an otherwise accepted set, so a refusal can only come
        // from the field that the row names.
        const char* nome;
        int cUF, cNF, modelo, serie, numero, tpEmis;
        const char* cnpj;
    } casos[] = {
        {"serie 1000", 35, 1, 55, 1000, 1, 1, "11222333000181"},
        {"serie negativa", 35, 1, 55, -1, 1, 1, "11222333000181"},
        {"numero de 10 digitos", 35, 1, 55, 1, 1000000000, 1, "11222333000181"},
        {"numero negativo", 35, 1, 55, 1, -5, 1, "11222333000181"},
        {"UF de 3 digitos", 100, 1, 55, 1, 1, 1, "11222333000181"},
        {"modelo 100", 35, 1, 100, 1, 1, 1, "11222333000181"},
        {"tipo de emissao 10", 35, 1, 55, 1, 1, 10, "11222333000181"},
        {"cNF -3", 35, -3, 55, 1, 1, 1, "11222333000181"},
        {"cNF de 9 digitos", 35, 100000000, 55, 1, 1, 1, "11222333000181"},
        {"CNPJ de 15 digitos", 35, 1, 55, 1, 1, 1, "112223330001810"},
        // Its digits alone would be an issuer with the CPF 55458808100.
        {"CNPJ com letras", 35, 1, 55, 1, 1, 1, "55ABC458808100"},
    };
    for (const auto& c : casos) {
        // The text starts with rubbish to prove that a failed build clears it; otherwise a caller
        // who ignored the result could go on with an earlier key.
        std::string chave = "lixo";
        EXPECT_FALSE(GerarChaveNFe(chave, c.cUF, c.cNF, c.modelo, c.serie, c.numero, c.tpEmis, EncodeDate(2017, 11, 1),
                                   c.cnpj))
            << c.nome;
        EXPECT_EQ(chave, "") << c.nome;
        // What the invoice writer does next with the empty key must not raise.
        int cNF = -1;
        // This variant reports failure by its result and sets the code to 0, where
        // CodigoNumericoDaChave throws EConvertError for the same empty key.
        EXPECT_FALSE(TentarCodigoNumericoDaChave(chave, 4.0, cNF));
        EXPECT_EQ(cNF, 0);
        EXPECT_EQ(DigitoDaChave(chave), 0);
    }
    std::string chave;
    // The older layout has room for nine digits, so 518005127 fits and 1000000000, with ten, is
    // refused.
    EXPECT_FALSE(GerarChaveNFeSemTipoEmissao(chave, 35, 1000000000, 55, 1, 1, EncodeDate(2017, 11, 1), "11222333000181"));
    EXPECT_EQ(chave, "");
}

TEST(dfeAuxiliar, ChaveDeEmitenteComCPF) {
    // Technical note 2018.001: an issuer with a CPF fills the 14 digits of
    // the issuer field with three zeros and then the CPF. For example (RS,
    // March 2018, CPF 123.456.789-00, model 55, series 502, number 187097):
    std::string chave;
    // The builder fits the issuer's digits into the field but does not check them: the check
    // digits of CPF 123456789 would be 09, not 00, and the key is still built. That is why this
    // key is compared digit by digit and not passed to ValidarChaveAcesso, which refuses an
    // invalid CPF.
    ASSERT_TRUE(GerarChaveNFe(chave, 43, 47138876, 55, 502, 187097, 1, EncodeDate(2018, 3, 1), "12345678900"));
    EXPECT_EQ(chave.substr(3, 43), "4318030001234567890055502000187097147138876");
    EXPECT_EQ(chave.substr(3 + 6, 14), "00012345678900");
    // A real CPF (that of the public test certificate): the key the system
    // builds is the one it accepts, with both builders.
    ASSERT_TRUE(GerarChaveNFe(chave, 35, 12345678, 55, 1, 10, 1, EncodeDate(2019, 1, 5), "904.839.260-86"));
    EXPECT_EQ(chave.substr(3 + 6, 14), "00090483926086");
    EXPECT_TRUE(ValidarChaveAcesso(chave));
    ASSERT_TRUE(GerarChaveNFeSemTipoEmissao(chave, 35, 123456789, 55, 1, 10, EncodeDate(2019, 1, 5), "90483926086"));
    EXPECT_EQ(chave.substr(3 + 6, 14), "00090483926086");
    EXPECT_TRUE(ValidarChaveAcesso(chave));
    // A CNPJ whose leading zero was lost is completed the same way.
    ASSERT_TRUE(GerarChaveNFe(chave, 35, 12345678, 55, 1, 10, 1, EncodeDate(2019, 1, 5), "6157250000116"));
    EXPECT_EQ(chave.substr(3 + 6, 14), "06157250000116");
    EXPECT_TRUE(ValidarChaveAcesso(chave));
}

// A key of the 43 digits given and its check digit.
static std::string ComDigito(const std::string& k43) {
    int dv = 0;
    // The result is ignored, so the argument must have exactly 43 digits; with fewer, the digit
    // stays 0 and the key is wrong. Giving the bad keys a correct check digit matters, because
    // they must be refused for their state, month or issuer and not for the digit.
    CalcularDigitoChave(dv, k43);
    return k43 + std::to_string(dv);
}

TEST(dfeAuxiliar, ValidarChaveAcessoRecusa) {
    // The digits are counted after the prefix and the blanks between groups are set aside, so the
    // printed form passes while 43 or 45 digits fail. In the row with the invalid CNPJ only its
    // last digit changes, from 81 to 82.
    struct Caso {
        const char* nome;
        std::string chave;
        bool valida;
    } casos[] = {
        {"valida", "35171111222333000181550010000001231123456780", true},
        {"com prefixo NFe", "NFe35171111222333000181550010000001231123456780", true},
        {"impressa em grupos", FormatarChaveAcesso("35171111222333000181550010000001231123456780"), true},
        {"digito errado", "35171111222333000181550010000001231123456781", false},
        {"43 digitos", "3517111122233300018155001000000123112345678", false},
        {"45 digitos", "351711112223330001815500100000012311234567800", false},
        {"UF desconhecida", ComDigito("9917111122233300018155001000000123112345678"), false},
        {"mes 13", ComDigito("3517131122233300018155001000000123112345678"), false},
        {"mes 00", ComDigito("3517001122233300018155001000000123112345678"), false},
        {"CNPJ invalido", ComDigito("3517111122233300018255001000000123112345678"), false},
        // an issuer with a CPF: three zeros and the CPF, never the other way round
        {"CPF com zeros na frente", ComDigito("3519010009048392608655001000000010112345678"), true},
        {"CPF seguido de zeros", ComDigito("3519019048392608600055001000000010112345678"), false},
        {"CPF invalido", ComDigito("3519010009048392608755001000000010112345678"), false},
        {"vazia", "", false},
        {"letras", "NFeABCD", false},
    };
    for (const auto& c : casos) EXPECT_EQ(ValidarChaveAcesso(c.chave), c.valida) << c.nome;
}

// The issuer the key names, as the author of the issuer's events: a CNPJ,
// or the CPF behind three zeros; nothing from what is neither.
TEST(dfeAuxiliar, EmitenteDaChave) {
    // The key must have all its digits and an issuer whose own check digits hold; otherwise the
    // answer is empty. 06157250000116 keeps its leading zero, while 00090483926086 loses its three
    // zeros and comes back as an 11-digit CPF.
    struct Caso {
        std::string chave;
        const char* emitente;
    } casos[] = {
        {"35171111222333000181550010000001231123456780", "11222333000181"},
        {"NFe35171111222333000181550010000001231123456780", "11222333000181"},
        {ComDigito("3519010009048392608655001000000010112345678"), "90483926086"},
        // A CNPJ that begins with zeros stays a CNPJ.
        {ComDigito("3519010615725000011655001000000010112345678"), "06157250000116"},
        {ComDigito("3519019048392608600055001000000010112345678"), ""},
        {ComDigito("3519010009048392608755001000000010112345678"), ""},
        {"3517111122233300018155001000000123112345678", ""},
        {"", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(EmitenteDaChave(c.chave), c.emitente) << c.chave;
}

TEST(dfeAuxiliar, CalcularDigitoChave) {
    int dv = -1;
    // A body that is too short is refused and the -1 is overwritten with 0, so the output is
    // defined after a failure too.
    EXPECT_FALSE(CalcularDigitoChave(dv, std::string(42, '1')));
    EXPECT_EQ(dv, 0);
    // The prefix is skipped before the 43 digits are counted. This is the body of invoice 124,
    // whose check digit 8 was also seen in the built key.
    EXPECT_TRUE(CalcularDigitoChave(dv, "NFe3517111122233300018155001000000124112345678"));
    EXPECT_EQ(dv, 8);
    // More than 43 digits is not a key body.
    EXPECT_FALSE(CalcularDigitoChave(dv, "35171111222333000181550010000001241123456788"));
}

TEST(dfeAuxiliar, PartesDaChave) {
    const std::string k = "28140300156225000131650110000151341562040824";
    EXPECT_EQ(CodigoUFDaChave("NFe" + k), 28);
    EXPECT_EQ(CodigoUFDaChave(""), 0);
    EXPECT_EQ(ModeloDaChave(k), "65");
    // With a last digit of 0 instead of 4 the key no longer checks, and the model comes back empty
    // although its two digits are still in place. An empty answer can thus mean a bad key and not
    // only a missing one.
    EXPECT_EQ(ModeloDaChave(k.substr(0, 43) + "0"), "");
    EXPECT_EQ(DigitoDaChave(k), 4);
    EXPECT_EQ(DigitoDaChave(""), 0);
    EXPECT_THROW(CodigoNumericoDaChave("", 4.0), core::EConvertError);
    EXPECT_THROW(CodigoNumericoDaChave("NFe", 4.0), core::EConvertError);
    int cNF = 0;
    EXPECT_TRUE(TentarCodigoNumericoDaChave(k, 4.0, cNF));
    EXPECT_EQ(cNF, 56204082);
}

TEST(dfeAuxiliar, AnoMesValido) {
    struct Caso {
        // The text is a two-digit year followed by the month, exactly four digits: any year
        // passes, even 00, but the month must lie between 01 and 12.
        const char* texto;
        bool valido;
    } casos[] = {{"1711", true}, {"0001", true}, {"9912", true}, {"1700", false}, {"1713", false},
                 {"171", false}, {"17011", false}, {"17a1", false}, {"", false}};
    for (const auto& c : casos) EXPECT_EQ(AnoMesValido(c.texto), c.valido) << c.texto;
}

TEST(dfeAuxiliar, ZerosAEsquerda) {
    struct Caso {
        // A number wider than the field keeps only its last digits, so 1234 in three places
        // becomes "234" without any error. Callers must check the range first if losing the
        // leading digits matters.
        int64_t valor;
        int n;
        const char* texto;
    } casos[] = {{5, 3, "005"}, {1234, 3, "234"}, {1234, 4, "1234"}, {0, 2, "00"}, {7, 1, "7"}, {7, 0, ""}};
    for (const auto& c : casos) EXPECT_EQ(ZerosAEsquerda(c.valor, c.n), c.texto) << c.valor << "/" << c.n;
}

TEST(dfeAuxiliar, FormatarChaveAcesso) {
    EXPECT_EQ(FormatarChaveAcesso("NFe28140300156225000131650110000151341562040824"),
              "2814 0300 1562 2500 0131 6501 1000 0151 3415 6204 0824");
    // The last group may be incomplete: the text is only grouped by four, not checked, so it can
    // also show a key that is wrong.
    EXPECT_EQ(FormatarChaveAcesso("123456"), "1234 56");
    EXPECT_EQ(FormatarChaveAcesso(""), "");
}

// ---------------------------------------------------------------------------
// Time zones

class dfeAuxiliarFusoHorario : public ::testing::Test {
protected:
    void SetUp() override {
        // The source answers in minutes from UTC for a given date. Fixing it at -180 makes the
        // results independent of the zone of the machine that runs the tests.
        DefinirFonteFusoHorario([](core::TDateTime) { return -180; });
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
    }
    void TearDown() override {
        // The configuration outlives the test, so a mode left at manual would change the offsets
        // seen by the next one. Leaving manual mode also empties its text.
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
        DefinirFonteFusoHorario(nullptr);
        core::SetClock(nullptr);
    }
};

TEST_F(dfeAuxiliarFusoHorario, ModoDFEPorEstadoEHorarioDeVerao) {
    ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE);
    // In this mode the state's own offset counts and summer time adds an hour: MT goes from -04:00
    // in July to -03:00 in December. A season runs over the new year, so January 2016 still
    // belongs to the one begun in 2015. Unlike SiglaUFParaCodigo, this lookup takes lower case.
    struct Caso {
        const char* uf;
        core::TDateTime data;
        const char* fuso;
    } casos[] = {
        {"SP", EncodeDate(2017, 12, 1), "-02:00"},
        {"SP", EncodeDate(2019, 12, 1), "-03:00"},   // summer time abolished
        {"SP", EncodeDate(2024, 12, 1), "-03:00"},
        {"SP", EncodeDate(2017, 7, 1), "-03:00"},
        {"AM", EncodeDate(2017, 7, 1), "-04:00"},
        {"AM", EncodeDate(2017, 12, 1), "-04:00"},   // AM never had summer time
        {"AC", EncodeDate(2017, 12, 1), "-05:00"},
        {"AC", EncodeDate(2024, 7, 1), "-05:00"},
        {"BA", EncodeDate(2017, 12, 1), "-03:00"},
        {"MT", EncodeDate(2017, 12, 1), "-03:00"},
        {"MT", EncodeDate(2017, 7, 1), "-04:00"},
        {"RS", EncodeDate(2016, 1, 10), "-02:00"},
        // The 2017/2018 season: 2017-10-15 to 2018-02-18.
        {"SP", EncodeDate(2017, 10, 14), "-03:00"},
        {"SP", EncodeDate(2017, 10, 15), "-02:00"},
        {"SP", EncodeDate(2018, 2, 17), "-02:00"},
        {"SP", EncodeDateTime(2018, 2, 18, 12, 0, 0), "-03:00"},
        // The 2018/2019 season started on 2018-11-04 and ended 2019-02-17.
        {"SP", EncodeDate(2018, 10, 21), "-03:00"},
        {"SP", EncodeDate(2018, 11, 3), "-03:00"},
        {"SP", EncodeDate(2018, 11, 4), "-02:00"},
        {"SP", EncodeDate(2019, 2, 16), "-02:00"},
        {"SP", EncodeDateTime(2019, 2, 17, 10, 0, 0), "-03:00"},
        {"SP", EncodeDate(2019, 11, 3), "-03:00"},
        // Empty, 90 and 91 stand for DF; unknown letters get Brasília time.
        {"", EncodeDate(2017, 12, 1), "-02:00"},
        {"91", EncodeDate(2017, 12, 1), "-02:00"},
        {"XX", EncodeDate(2017, 12, 1), "-03:00"},
        {"S", EncodeDate(2017, 12, 1), "-03:00"},
        {"sp", EncodeDate(2017, 12, 1), "-02:00"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FusoHorarioUF(c.uf, c.data), c.fuso) << c.uf << " " << core::FormatDateTime("yyyy-mm-dd hh:nn", c.data);
}

TEST_F(dfeAuxiliarFusoHorario, DatasDoHorarioDeVerao) {
    struct Caso {
        const char* nome;
        // The two dates are compared exactly, so the functions must return midnight, with no time
        // of day left over. In 2018 Easter falls on April 1, and Carnival Tuesday, 47 days
        // earlier, on February 13. In 2012 Carnival Sunday is February 19, also the third Sunday,
        // so the end moves to February 26.
        core::TDateTime obtida, esperada;
    } casos[] = {
        {"inicio 2017", InicioHorarioDeVerao(2017), EncodeDate(2017, 10, 15)},
        {"inicio 2016", InicioHorarioDeVerao(2016), EncodeDate(2016, 10, 16)},
        {"inicio 2018", InicioHorarioDeVerao(2018), EncodeDate(2018, 11, 4)},
        {"fim 2018", FimHorarioDeVerao(2018), EncodeDate(2018, 2, 18)},
        {"fim 2019", FimHorarioDeVerao(2019), EncodeDate(2019, 2, 17)},
        // Third Sunday of February on Carnival Sunday: a week later.
        {"fim 2012", FimHorarioDeVerao(2012), EncodeDate(2012, 2, 26)},
        {"fim 2015", FimHorarioDeVerao(2015), EncodeDate(2015, 2, 22)},
        {"terceiro domingo", TerceiroDomingo(2017, 10), EncodeDate(2017, 10, 15)},
        {"terceiro domingo, dia 1 domingo", TerceiroDomingo(2015, 2), EncodeDate(2015, 2, 15)},
        {"carnaval 2018", TercaDeCarnaval(2018), EncodeDate(2018, 2, 13)},
        {"pascoa 2017", DomingoDePascoa(2017), EncodeDate(2017, 4, 16)},
        {"pascoa 2018", DomingoDePascoa(2018), EncodeDate(2018, 4, 1)},
        {"pascoa 2024", DomingoDePascoa(2024), EncodeDate(2024, 3, 31)},
        // Years where the short formula is a week late.
        {"pascoa 2049", DomingoDePascoa(2049), EncodeDate(2049, 4, 18)},
        {"pascoa 2076", DomingoDePascoa(2076), EncodeDate(2076, 4, 19)},
        {"pascoa 1981", DomingoDePascoa(1981), EncodeDate(1981, 4, 19)},
    };
    for (const auto& c : casos) EXPECT_EQ(c.obtida, c.esperada) << c.nome;
}

TEST_F(dfeAuxiliarFusoHorario, HorarioDeVeraoSoNosEstadosDoSulSudesteECentroOeste) {
    core::TDateTime verao = EncodeDate(2017, 12, 1);
    for (const char* uf : {"MT", "MS", "GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"})
        EXPECT_TRUE(HorarioDeVeraoUF(uf, verao)) << uf;
    // "M", "S." and "MT.MS" would pass if the state were merely searched for inside a joined list
    // of abbreviations. The empty text is refused here although FusoHorarioUF treats it as DF, so
    // a direct caller gets no such substitution.
    for (const char* uf : {"AM", "BA", "PE", "AC", "TO", "", "M", "S.", "MT.MS"})
        EXPECT_FALSE(HorarioDeVeraoUF(uf, verao)) << uf;
}

TEST_F(dfeAuxiliarFusoHorario, ModoSistema) {
    struct Caso {
        // Hours and minutes come from the size of the offset and the sign is written apart: -90 is
        // 1 hour and 30 minutes, hence "-01:30". Zero takes the plus sign.
        int minutos;
        const char* texto;
    } casos[] = {{-180, "-03:00"}, {0, "+00:00"}, {330, "+05:30"}, {-90, "-01:30"}, {-300, "-05:00"}, {840, "+14:00"}};
    for (const auto& c : casos) {
        // The minutes are copied into the lambda, so the installed source does not depend on the
        // loop variable once the round is over.
        DefinirFonteFusoHorario([m = c.minutos](core::TDateTime) { return m; });
        EXPECT_EQ(FusoHorarioSistema(), c.texto);
        // AM would have -04:00 by its state; in system mode the state is ignored and the machine's
        // offset is used.
        EXPECT_EQ(FusoHorarioUF("AM", EncodeDate(2017, 7, 1)), c.texto);
    }
}

TEST_F(dfeAuxiliarFusoHorario, ModoSistemaUsaOOffsetDaDataDoDocumento) {
    // The machine observed summer time in January 2018 only.
    DefinirFonteFusoHorario([](core::TDateTime d) { return d < EncodeDate(2018, 2, 1) ? -120 : -180; });
    // The clock stands in June, when the source answers -180, while the document's date in January
    // gets -120. The two results differ only if the document's own date is passed to the source.
    core::SetClock([] { return EncodeDate(2018, 6, 1); });
    EXPECT_EQ(FusoHorarioSistema(), "-03:00");
    EXPECT_EQ(FusoHorarioUF("SP", EncodeDate(2018, 1, 10)), "-02:00");
    EXPECT_EQ(FusoHorarioUF("SP", core::TDateTime()), "-03:00");   // no date: now
}

TEST_F(dfeAuxiliarFusoHorario, ModoManualValidaOTexto) {
    TTimeZoneConf& conf = ObterTimeZoneConf();
    // Each call returns the same object, so a change made through this reference is what
    // FusoHorarioUF reads afterwards.
    EXPECT_EQ(&conf, &ObterTimeZoneConf());
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    EXPECT_EQ(conf.GetTimeZoneStr(), "-03:00");   // filled from the machine
    conf.SetTimeZoneStr("-04:00");
    EXPECT_EQ(conf.GetTimeZoneStr(), "-04:00");
    EXPECT_EQ(FusoHorarioUF("SP", EncodeDate(2017, 12, 1)), "-04:00");

    struct Caso {
        // The checks run in the order length, sign, colon, hour, minute, and the first to fail
        // gives the message. Blanks count as characters: " 03:00" has six and fails on its sign,
        // not on its length. Signs or blanks inside the numbers are refused, although a lenient
        // conversion would read " 5" as 5.
        const char* valor;
        const char* mensagem;   // nullptr: accepted
    } casos[] = {
        {"-03:00", nullptr},
        {"+14:00", nullptr},
        {"-11:00", nullptr},
        {"+05:45", nullptr},
        {"03:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"-03:000", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {" 03:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"003:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"-0300 ", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"--1:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"+-5:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"- 3:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-0A:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"-03:-1", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"-03: 5", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
    };
    for (const auto& c : casos) {
        // Every round starts from the same known value, so a refused text that had been stored in
        // part would show in the comparison after the catch.
        conf.SetTimeZoneStr("-01:00");
        if (!c.mensagem) {
            conf.SetTimeZoneStr(c.valor);
            EXPECT_EQ(conf.GetTimeZoneStr(), c.valor);
            continue;
        }
        try {
            conf.SetTimeZoneStr(c.valor);
            // Reached only when the setter accepts a value it had to refuse; without this line
            // such a case would pass unnoticed.
            ADD_FAILURE() << "aceitou " << c.valor;
        } catch (const core::Exception& e) {
            EXPECT_STREQ(e.what(), c.mensagem) << c.valor;
        }
        EXPECT_EQ(conf.GetTimeZoneStr(), "-01:00") << c.valor;   // unchanged
    }

    // A blank value takes the machine's offset.
    conf.SetTimeZoneStr("  ");
    EXPECT_EQ(conf.GetTimeZoneStr(), "-03:00");
}

TEST_F(dfeAuxiliarFusoHorario, ModoForaDoManualEsvaziaOTexto) {
    TTimeZoneConf& conf = ObterTimeZoneConf();
    // The fixture left the mode at tzSistema, and there the text is dropped without an error. The
    // mode must therefore be set to manual before the text, as the next lines do.
    conf.SetTimeZoneStr("-04:00");
    EXPECT_EQ(conf.GetTimeZoneStr(), "");
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    conf.SetTimeZoneStr("+01:00");
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE);
    EXPECT_EQ(conf.GetTimeZoneStr(), "");
    EXPECT_EQ(conf.GetModoDeteccao(), TTimeZoneModoDeteccao::tzDFE);
}

TEST_F(dfeAuxiliarFusoHorario, AssignCopiaModoETexto) {
    // A separate object starts in system mode with an empty text and can be prepared without
    // touching the shared one; only Assign brings its values over.
    TTimeZoneConf outra;
    EXPECT_EQ(outra.GetModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
    EXPECT_EQ(outra.GetTimeZoneStr(), "");
    outra.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    outra.SetTimeZoneStr("-05:00");
    ObterTimeZoneConf().Assign(outra);
    EXPECT_EQ(ObterTimeZoneConf().GetModoDeteccao(), TTimeZoneModoDeteccao::tzManual);
    EXPECT_EQ(FusoHorarioUF("SP", EncodeDate(2017, 12, 1)), "-05:00");
    // The text must survive, which it would not if the target were cleared before the source was
    // read.
    ObterTimeZoneConf().Assign(ObterTimeZoneConf());   // self-assignment is harmless
    EXPECT_EQ(ObterTimeZoneConf().GetTimeZoneStr(), "-05:00");
}

TEST_F(dfeAuxiliarFusoHorario, ConfiguracaoCompartilhadaEntreThreads) {
    // Writers switch the shared setting while readers stamp dates: every
    // reading is one of the consistent results, never a torn one.
    std::atomic<bool> parar{false};
    std::atomic<int> ruins{0};
    std::vector<std::thread> threads;
    // One thread writes and two read. In July SP has no summer time, so tzDFE gives -03:00, the
    // same as the machine's source; the manual mode gives that value when just switched on, and
    // then -04:00 or -05:00. No other text can come from a complete state.
    threads.emplace_back([&] {
        TTimeZoneConf& conf = ObterTimeZoneConf();
        for (int i = 0; i < 2000; ++i) {
            conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
            conf.SetTimeZoneStr(i % 2 ? "-04:00" : "-05:00");
            conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE);
        }
        // The readers loop until this flag is set, so without it the joins below would never
        // return.
        parar = true;
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            while (!parar) {
                std::string f = FusoHorarioUF("SP", EncodeDate(2017, 7, 1));
                // Bad readings are counted in an atomic because both readers may add to it at
                // once; the check itself is made once, after they have ended.
                if (f != "-03:00" && f != "-04:00" && f != "-05:00") ++ruins;
            }
        });
    // The threads hold references to the local flag and counter and use the shared configuration,
    // so they must end before this function returns and the fixture resets that state.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ruins, 0);
}
