/*
 * Checks Brazilian document numbers, postal codes and e-mail addresses, and lays them out with
 * their punctuation. A TFscValidador cleans the text it is given, picks one routine by TipoDocto
 * and learns the verdict from fsMsgErro alone: a routine that leaves it empty has accepted the
 * document. Several routines share one TFscCalcDigito, so they set the weights and formula they
 * need before calculating. TipoDocto and SetDocumento come before Validar; Formatar works on the
 * cleaned text, including zeros that Validar added. The plain functions near the end wrap a
 * temporary validator or apply a mask that is filled from the right.
 */
#include "nfe/document/FscValidador.h"

#include <algorithm>
#include <array>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"

namespace nfe {

namespace {

// Every character is a decimal digit (an empty text counts as digits only).
bool SoDigitos(std::string_view s)
{
    // A byte of a multi-byte UTF-8 character fails the test, so once it passes, size() is the
    // number of digits and an index addresses one digit.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ValorDigito(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// Drops the leading zeros; a text made only of zeros keeps one.
std::string SemZerosAEsquerda(const std::string& s)
{
    // An empty text stays empty and "000" becomes "0", so a caller has to test for both when it
    // looks for "no number".
    size_t i = s.find_first_not_of('0');
    if (i == std::string::npos)
        return s.empty() ? s : std::string("0");
    return s.substr(i);
}

// False for an empty text, so front() is never read from one.
bool TodosIguais(std::string_view s)
{
    return !s.empty() && s.find_first_not_of(s.front()) == std::string_view::npos;
}

// The mod-11 check digit of TFscCalcDigito (frModulo11) over ASCII digits,
// the weights rising from 2 at the rightmost digit up to pesoFinal and
// starting again from 2.
int DigitoModulo11(std::string_view digitos, int pesoFinal)
{
    // The digits are not checked here: another character would add a meaningless value to the sum,
    // so callers test with SoDigitos first.
    int soma = 0;
    int peso = 2;
    for (size_t i = digitos.size(); i-- > 0;) {
        soma += (digitos[i] - '0') * peso;
        if (++peso > pesoFinal)
            peso = 2;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both give 0. Body
    // 123456789 with weights 2 to 10 sums to 210, remainder 1, digit 0; 1234567890 then sums to
    // 255, remainder 2, digit 9.
    return resto <= 1 ? 0 : 11 - resto;
}

// A CNPJ (pesoFinal 9) or a CPF (pesoFinal 11) of ASCII digits only, with
// its length: the two check digits agree with the body. The validator's
// verdict for such a document, without the validator.
bool DigitosVerificadoresConferem(std::string_view documento, int pesoFinal)
{
    // The length must already be 11 or 14: a text shorter than two bytes would wrap this
    // subtraction, and the buffer below has room for 16 bytes.
    const size_t corpo = documento.size() - 2;
    char texto[16];
    documento.substr(0, corpo).copy(texto, corpo);
    // The second digit is calculated over the body plus the calculated first digit, not the typed
    // one, as the validator does.
    texto[corpo] = static_cast<char>('0' + DigitoModulo11(documento.substr(0, corpo), pesoFinal));
    const char dv2 = static_cast<char>('0' + DigitoModulo11(std::string_view(texto, corpo + 1), pesoFinal));
    return texto[corpo] == documento[corpo] && dv2 == documento[corpo + 1];
}

// Indexed by the numeric value of TipoDocto for the empty-document message, so the order must be
// that of the enum's values.
constexpr std::array<std::string_view, 13> kNomesDocto = {
    "CPF", "CNPJ", "UF", "Inscrição Estadual", "Número de Cheque", "PIS", "CEP",
    "Número de Cartão", "SUFRAMA", "GTIN", "Renavam", "E-Mail",
    "Carteira Nacional de Habilitação"};

// One range, both ends included. The limits are compared as text, which equals numeric order only
// because limits and postal code all have eight digits. A state may own several ranges, as AM, DF
// and GO do.
struct TFaixaCEP {
    std::string_view De;
    std::string_view Ate;
    std::string_view UF;
};

// Postal code ranges per state, in the order they are tested.
constexpr std::array<TFaixaCEP, 30> kFaixasCEP = {{
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"},
    {"29000000", "29999999", "ES"}, {"30000000", "39999999", "MG"},
    {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"},
    {"58000000", "58999999", "PB"}, {"59000000", "59999999", "RN"},
    {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"},
    {"68900000", "68999999", "AP"}, {"69000000", "69299999", "AM"},
    {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"},
    {"72800000", "72999999", "GO"}, {"73000000", "73699999", "DF"},
    {"73700000", "76799999", "GO"}, {"77000000", "77999999", "TO"},
    {"78000000", "78899999", "MT"}, {"76800000", "76999999", "RO"},
    {"79000000", "79999999", "MS"}, {"80000000", "87999999", "PR"},
    {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
}};

// Characters an e-mail address may not hold: the blank, accented letters and
// signs.
constexpr std::string_view kEmailProibidos =
    " àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³";

} // namespace

// ---------------------------------------------------------------------------
// TFscCalcDigito

void TFscCalcDigito::Calcular()
{
    fsSomaDigitos = 0;
    fsDigitoFinal = 0;
    fsModuloFinal = 0;

    const int64_t menor = std::min(MultiplicadorInicial, MultiplicadorFinal);
    const int64_t maior = std::max(MultiplicadorInicial, MultiplicadorFinal);
    // MultiplicadorAtual is the weight of the rightmost character when it lies between the two
    // limits; otherwise the weights start at MultiplicadorInicial. It is not changed here, so a
    // repeated call starts from the same weight.
    int64_t peso = (MultiplicadorAtual >= menor && MultiplicadorAtual <= maior)
                       ? MultiplicadorAtual
                       : MultiplicadorInicial;
    const bool decrescente = MultiplicadorInicial > MultiplicadorFinal;

    const std::u32string cps = core::ToCodePoints(Documento);
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) {
        // A character that is not a digit adds nothing but still uses up its weight, so the
        // weights of the characters to its left do not shift.
        const int64_t valor = EhDigito(*it) ? static_cast<int64_t>(*it - U'0') : 0;
        int64_t produto = valor * peso;
        // For frModulo10 a two-digit product counts as the sum of its digits: 8 * 2 = 16 adds 1 +
        // 6 = 7.
        if (FormulaDigito == TFscCalcDigFormula::frModulo10 && produto > 9)
            produto = produto / 10 + produto % 10;
        fsSomaDigitos += produto;

        // The weight walks from the initial to the final limit and starts again, in either
        // direction. With 2 to 9 the ninth character from the right weighs 2 again; with equal
        // limits the weight stays constant.
        if (decrescente) {
            --peso;
            if (peso < MultiplicadorFinal)
                peso = MultiplicadorInicial;
        } else {
            ++peso;
            if (peso > MultiplicadorFinal)
                peso = MultiplicadorInicial;
        }
    }

    switch (FormulaDigito) {
    case TFscCalcDigFormula::frModulo11:
        fsModuloFinal = static_cast<int>(fsSomaDigitos % 11);
        fsDigitoFinal = (fsModuloFinal == 0 || fsModuloFinal == 1) ? 0 : 11 - fsModuloFinal;
        break;
    case TFscCalcDigFormula::frModulo10PIS:
        fsModuloFinal = static_cast<int>(fsSomaDigitos % 11);
        // Gives 11 for remainder 0 and 10 for remainder 1; neither is a single digit, so the test
        // below turns both into 0.
        fsDigitoFinal = 11 - fsModuloFinal;
        if (fsDigitoFinal > 9)
            fsDigitoFinal = 0;
        break;
    case TFscCalcDigFormula::frModulo10:
        fsModuloFinal = static_cast<int>(fsSomaDigitos % 10);
        // Remainder 0 gives 10, which becomes 0.
        fsDigitoFinal = 10 - fsModuloFinal;
        if (fsDigitoFinal > 9)
            fsDigitoFinal = 0;
        break;
    }
}

// Weights 2 to 9 and mod 11. The 0 in MultiplicadorAtual lies outside that range, which makes
// Calcular start at 2. Documento is left alone; a routine that needs another formula sets it after
// this call.
void TFscCalcDigito::CalculoPadrao()
{
    MultiplicadorInicial = 2;
    MultiplicadorFinal = 9;
    MultiplicadorAtual = 0;
    FormulaDigito = TFscCalcDigFormula::frModulo11;
}

// ---------------------------------------------------------------------------
// TFscValidador

TFscValidador::TFscValidador() : fsModulo(std::make_unique<TFscCalcDigito>()) {}

TFscValidador::~TFscValidador() = default;

std::string TFscValidador::LimparDocumento(const std::string& Doc) const
{
    // An e-mail address keeps its case and its punctuation, since a character of IgnorarChar may
    // belong to it.
    if (TipoDocto == TFscValTipoDocto::docEmail)
        return core::Trim(Doc);

    const std::u32string ignorar = core::ToCodePoints(IgnorarChar);
    std::u32string mantidos;
    for (char32_t c : core::ToCodePoints(Doc))
        if (ignorar.find(c) == std::u32string::npos)
            mantidos += c;
    // Trimming comes last because removing ignored characters can expose blanks: with "-" ignored,
    // "- 12" becomes " 12" and then "12".
    return core::Trim(core::UpperCase(core::FromCodePoints(mantidos)));
}

void TFscValidador::SetDocumento(const std::string& Value)
{
    // Setting the same text again keeps the message, the calculated digit and the cleaned text of
    // the last Validar.
    if (Value == fsDocumento)
        return;
    fsDocumento = Value;
    // Keeps MsgErro from reading as "valid" between setting a new document and calling Validar.
    fsMsgErro = "Função Validar não foi chamada";
    fsDigitoCalculado.clear();
    // Cleaned here too, so Formatar can be used without Validar. The cleaning depends on TipoDocto
    // and IgnorarChar, which should therefore be set first.
    fsDocto = LimparDocumento(fsDocumento);
}

std::string TFscValidador::MsgErro() const
{
    return TextoNativo(fsMsgErro);
}

// Pads fsDocto itself, so both the check that follows and a later Formatar see the zeros: for 8
// places "1310100" becomes "01310100".
void TFscValidador::AjustarComZeros(int Tamanho)
{
    // Only short numbers are padded. A longer one is left as it is (and
    // refused for its length): cutting it could turn a mistyped number into
    // a valid one.
    if (AjustarTamanho && core::Length(fsDocto) < Tamanho)
        fsDocto = core::PadLeft(fsDocto, Tamanho, U'0');
}

// Reads fsDigitoCalculado, so a routine must store the digit and its message before calling this.
void TFscValidador::AdicionarSufixo(std::string_view Texto)
{
    if (ExibeDigitoCorreto)
        fsMsgErro += std::string(Texto) + fsDigitoCalculado;
}

bool TFscValidador::Validar()
{
    fsMsgErro.clear();
    // Cleaned again from the original text: an earlier Validar may have padded fsDocto, and
    // TipoDocto or IgnorarChar may have changed since SetDocumento.
    fsDocto = LimparDocumento(fsDocumento);
    fsDigitoCalculado.clear();

    // Tested after cleaning, so a text made only of blanks or ignored characters counts as empty.
    // The routines below rely on this when they take size() - 1 or back().
    if (fsDocto.empty()) {
        if (PermiteVazio)
            return true;
        fsMsgErro = std::string(kNomesDocto[static_cast<size_t>(TipoDocto)]) + " não pode ser vazio.";
    } else {
        switch (TipoDocto) {
        case TFscValTipoDocto::docCPF: ValidarCPF(); break;
        case TFscValTipoDocto::docCNPJ: ValidarCNPJ(); break;
        case TFscValTipoDocto::docUF: ValidarUF(fsDocto); break;
        case TFscValTipoDocto::docInscEst: ValidarIE(); break;
        case TFscValTipoDocto::docNumCheque: ValidarCheque(); break;
        case TFscValTipoDocto::docPIS: ValidarPIS(); break;
        case TFscValTipoDocto::docCEP: ValidarCEP(); break;
        case TFscValTipoDocto::docCartaoCredito: ValidarCartaoCredito(); break;
        case TFscValTipoDocto::docSuframa: ValidarSuframa(); break;
        case TFscValTipoDocto::docGTIN: ValidarGTIN(); break;
        case TFscValTipoDocto::docRenavam: ValidarRenavam(); break;
        case TFscValTipoDocto::docEmail: ValidarEmail(); break;
        case TFscValTipoDocto::docCNH: ValidarCNH(); break;
        }
    }

    if (fsMsgErro.empty())
        return true;

    // The handler runs before the exception is thrown, so it hears of the error in both modes. The
    // return of false is reached only with RaiseExcept off.
    if (OnMsgErro)
        OnMsgErro(MsgErro());
    if (RaiseExcept)
        throw core::Exception(MsgErro());
    return false;
}

std::string TFscValidador::Formatar() const
{
    switch (TipoDocto) {
    case TFscValTipoDocto::docCPF: return FormatarCPF(fsDocto);
    case TFscValTipoDocto::docCNPJ: return FormatarCNPJ(fsDocto);
    case TFscValTipoDocto::docInscEst: return FormatarInscricaoEstadual(fsDocto, Complemento);
    case TFscValTipoDocto::docNumCheque: return FormatarCheque(fsDocto);
    case TFscValTipoDocto::docPIS: return FormatarPIS(fsDocto);
    case TFscValTipoDocto::docCEP: return FormatarCEP(fsDocto);
    case TFscValTipoDocto::docSuframa: return FormatarSUFRAMA(fsDocto);
    default: return fsDocto;
    }
}

void TFscValidador::ValidarCPF()
{
    AjustarComZeros(11);
    if (fsDocto.size() != 11 || !SoDigitos(fsDocto)) {
        fsMsgErro = "CPF deve ter 11 dígitos. (Apenas números)";
        return;
    }
    // Repeated digits satisfy the calculation, so they must be refused apart: nine ones with
    // weights 2 to 10 sum to 54, remainder 10, digit 1, and ten ones with 2 to 11 sum to 65, again
    // remainder 10 and digit 1.
    if (TodosIguais(fsDocto)) {
        fsMsgErro = "CPF inválido !";
        return;
    }

    TFscCalcDigito& m = *fsModulo;
    // All four settings are written because the calculator keeps those of its last use. The limit
    // 11 gives ten characters ten different weights, 2 to 11.
    m.MultiplicadorInicial = 2;
    m.MultiplicadorFinal = 11;
    m.MultiplicadorAtual = 0;
    m.FormulaDigito = TFscCalcDigFormula::frModulo11;
    m.Documento = fsDocto.substr(0, 9);
    m.Calcular();
    const char dv1 = static_cast<char>('0' + m.DigitoFinal());
    // The second digit covers the nine digits plus the first check digit. Using the calculated one
    // makes fsDigitoCalculado correct even when the typed first digit is wrong.
    m.Documento += dv1;
    m.Calcular();
    const char dv2 = static_cast<char>('0' + m.DigitoFinal());
    fsDigitoCalculado = std::string{dv1, dv2};

    if (dv1 != fsDocto[9] || dv2 != fsDocto[10]) {
        fsMsgErro = "CPF inválido.";
        AdicionarSufixo(".. Dígito calculado: ");
    }
}

void TFscValidador::ValidarCNPJ()
{
    AjustarComZeros(14);
    if (fsDocto.size() != 14 || !SoDigitos(fsDocto)) {
        fsMsgErro = "CNPJ deve ter 14 dígitos. (Apenas números)";
        return;
    }
    // Fourteen zeros sum to 0 and would pass. Other repeated digits need no test of their own, as
    // their first check digit already disagrees: twelve ones sum to 58, remainder 3, digit 8.
    if (fsDocto == "00000000000000") {
        fsMsgErro = "CNPJ inválido.";
        return;
    }

    TFscCalcDigito& m = *fsModulo;
    m.CalculoPadrao();
    // Twelve digits make the weights wrap after 9. Body 112223330001 sums to 102, remainder 3,
    // digit 8; with that 8 appended the sum is 120, remainder 10, digit 1, so the number ends in
    // 81.
    m.Documento = fsDocto.substr(0, 12);
    m.Calcular();
    const char dv1 = static_cast<char>('0' + m.DigitoFinal());
    m.Documento += dv1;
    m.Calcular();
    const char dv2 = static_cast<char>('0' + m.DigitoFinal());
    fsDigitoCalculado = std::string{dv1, dv2};

    if (dv1 != fsDocto[12] || dv2 != fsDocto[13]) {
        fsMsgErro = "CNPJ inválido.";
        AdicionarSufixo(".. Digito calculado: ");
    }
}

// Takes the state as a parameter because ValidarCEP passes Complemento here, while docUF passes
// the document itself.
void TFscValidador::ValidarUF(const std::string& UF)
{
    if (!fscvalidador_detail::SiglaUFConhecida(UF))
        fsMsgErro = "UF inválido: " + UF;
}

void TFscValidador::ValidarIE()
{
    // The returned text becomes the message as it is, so an empty one means a valid registration;
    // fsDigitoCalculado is handed over to receive the digit.
    fsMsgErro = fscvalidador_detail::ValidarInscricaoEstadual(
        fsDocto, Complemento, AjustarTamanho, ExibeDigitoCorreto, fsDigitoCalculado);
}

void TFscValidador::ValidarCheque()
{
    if (!SoDigitos(fsDocto)) {
        fsMsgErro = "Digite apenas os números do Cheque";
        return;
    }
    TFscCalcDigito& m = *fsModulo;
    m.CalculoPadrao();
    // The last character is the check digit, whatever the length. A one-digit number leaves an
    // empty body, whose sum 0 asks for the digit 0.
    m.Documento = fsDocto.substr(0, fsDocto.size() - 1);
    m.Calcular();
    fsDigitoCalculado = std::to_string(m.DigitoFinal());
    if (fsDigitoCalculado[0] != fsDocto.back()) {
        fsMsgErro = "Número de Cheque inválido.";
        AdicionarSufixo(".. Dígito correto: ");
    }
}

void TFscValidador::ValidarPIS()
{
    AjustarComZeros(11);
    if (fsDocto.size() != 11 || !SoDigitos(fsDocto)) {
        fsMsgErro = "PIS deve ter 11 dígitos. (Apenas números)";
        return;
    }
    TFscCalcDigito& m = *fsModulo;
    m.CalculoPadrao();
    // Set after CalculoPadrao, which would put frModulo11 back. Body 1234567890 sums to 231,
    // remainder 0, and 11 - 0 becomes the digit 0.
    m.FormulaDigito = TFscCalcDigFormula::frModulo10PIS;
    m.Documento = fsDocto.substr(0, 10);
    m.Calcular();
    fsDigitoCalculado = std::to_string(m.DigitoFinal());
    if (fsDigitoCalculado[0] != fsDocto[10]) {
        fsMsgErro = "PIS inválido.";
        AdicionarSufixo(".. Dígito calculado: ");
    }
}

void TFscValidador::ValidarCEP()
{
    AjustarComZeros(8);
    if (fsDocto.size() != 8 || !SoDigitos(fsDocto)) {
        fsMsgErro = "CEP deve ter 8 dígitos. (Apenas números)";
        return;
    }
    const std::string uf = core::Trim(Complemento);
    if (!uf.empty()) {
        // An unknown state ends the check with its own message, before the ranges are searched.
        ValidarUF(uf);
        if (!fsMsgErro.empty())
            return;
    }
    // Without a state a match in any range is enough; with one, the search goes on through the
    // ranges of other states. "01310100" lies in the first SP range, while a code below "01000000"
    // matches none.
    for (const TFaixaCEP& f : kFaixasCEP) {
        if ((uf.empty() || uf == f.UF) && fsDocto >= f.De && fsDocto <= f.Ate)
            return;
    }
    fsMsgErro = uf.empty() ? std::string("CEP inválido !") : "CEP inválido para " + uf + " !";
}

void TFscValidador::ValidarCartaoCredito()
{
    if (!SoDigitos(fsDocto)) {
        fsMsgErro = "Cartão deve ter apenas Números";
        return;
    }
    // Luhn: weights 2, 1, 2 ... from the character just before the check
    // digit towards the first one, so numbers of odd length (15-digit cards)
    // are weighted like even ones.
    int soma = 0;
    int peso = 2;
    // Starts at the character before the check digit. For "75", 7 * 2 = 14 adds 1 + 4 = 5, and 10
    // - 5 gives the check digit 5.
    for (size_t i = fsDocto.size() - 1; i-- > 0;) {
        const int produto = ValorDigito(fsDocto[i]) * peso;
        soma += produto / 10 + produto % 10;
        peso = (peso == 2) ? 1 : 2;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    const int digito = (10 - soma % 10) % 10;
    fsDigitoCalculado = std::to_string(digito);
    if (fsDigitoCalculado[0] != fsDocto.back()) {
        fsMsgErro = "Numero do Cartão Inválido.";
        AdicionarSufixo(".. Dígito calculado: ");
    }
}

void TFscValidador::ValidarSuframa()
{
    if (fsDocto.size() <= 8 || !SoDigitos(fsDocto)) {
        fsMsgErro = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
        return;
    }
    TFscCalcDigito& m = *fsModulo;
    m.CalculoPadrao();
    m.FormulaDigito = TFscCalcDigFormula::frModulo11;
    // The body is the first eight digits and the check digit sits at index 8, so the position is
    // counted from the left and not from the end.
    m.Documento = fsDocto.substr(0, 8);
    m.Calcular();
    fsDigitoCalculado = std::to_string(m.DigitoFinal());
    if (fsDigitoCalculado[0] != fsDocto[8]) {
        fsMsgErro = "Número SUFRAMA inválido.";
        AdicionarSufixo(" Dígito calculado: ");
    }
}

void TFscValidador::ValidarGTIN()
{
    if (!SoDigitos(fsDocto)) {
        fsMsgErro = "Código GTIN inválido, o código GTIN deve conter somente números.";
        return;
    }
    const size_t n = fsDocto.size();
    if (n != 8 && n != 12 && n != 13 && n != 14) {
        fsMsgErro = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
        return;
    }
    // All four lengths share one calculation, because CalcularDigitoGTIN aligns the body to the
    // right before weighting it.
    fsDigitoCalculado = CalcularDigitoGTIN(fsDocto.substr(0, n - 1));
    if (fsDigitoCalculado[0] != fsDocto.back()) {
        fsMsgErro = "Código GTIN inválido.";
        AdicionarSufixo(" Dígito calculado: ");
    }
}

void TFscValidador::ValidarRenavam()
{
    AjustarComZeros(11);
    if (fsDocto.size() != 11 || !SoDigitos(fsDocto)) {
        fsMsgErro = "RENAVAM deve ter 11 dígitos. (Apenas números)";
        return;
    }
    // One weight per body digit, from left to right; its length also bounds the loop, which leaves
    // the check digit out.
    static constexpr std::string_view kPesos = "3298765432";
    int soma = 0;
    for (size_t i = 0; i < kPesos.size(); ++i)
        soma += ValorDigito(fsDocto[i]) * ValorDigito(kPesos[i]);
    // Ten times the sum modulo 11 equals 11 minus the remainder of the sum: body 0000000001 sums
    // to 2, and 20 % 11 = 9 = 11 - 2. A result of 10 becomes 0.
    int digito = (soma * 10) % 11;
    if (digito == 10)
        digito = 0;
    fsDigitoCalculado = std::to_string(digito);
    if (fsDigitoCalculado[0] != fsDocto[10]) {
        fsMsgErro = "RENAVAM inválido.";
        AdicionarSufixo(".. Dígito calculado: ");
    }
}

void TFscValidador::ValidarEmail()
{
    // The address is judged as given: blanks around it make it invalid.
    const std::u32string e = core::ToCodePoints(fsDocumento);
    // Counts characters, not bytes. It also guarantees that front() and back() below have
    // something to read.
    if (e.size() < 8) {
        fsMsgErro = "e-mail não pode conter menos do que 8 caracteres!";
        return;
    }

    const std::u32string proibidos = core::ToCodePoints(kEmailProibidos);
    const size_t arroba = e.find(U'@');
    // Exactly one "@" is accepted. Each later test runs only while ok holds, which keeps arroba
    // from being used as an index when there is no "@".
    bool ok = arroba != std::u32string::npos && e.find(U'@', arroba + 1) == std::u32string::npos;
    ok = ok && e.find(U'.') != std::u32string::npos;
    ok = ok && e.front() != U'.' && e.front() != U'@' && e.back() != U'.' && e.back() != U'@';
    // Neither end is "@", so both neighbours of the "@" exist.
    ok = ok && e[arroba + 1] != U'.' && e[arroba - 1] != U'.';
    // Asks for a dot in the domain part; one before the "@" is not enough.
    ok = ok && e.find(U'.', arroba + 1) != std::u32string::npos;
    ok = ok && std::none_of(e.begin(), e.end(), [&](char32_t c) {
             return proibidos.find(c) != std::u32string::npos;
         });
    if (!ok)
        fsMsgErro = "e-mail inválido!";
}

void TFscValidador::ValidarCNH()
{
    // No zeros are added here, so AjustarTamanho does not help a short number. This routine also
    // leaves fsDigitoCalculado empty.
    if (fsDocto.size() != 11 || !SoDigitos(fsDocto)) {
        fsMsgErro = "C.N.H. deve ter 11 dígitos. (Apenas números)";
        return;
    }
    // Repeated digits would pass: nine ones sum to 45 in both directions, and 45 % 11 = 1.
    if (TodosIguais(fsDocto)) {
        fsMsgErro = "C.N.H. não deve conter números repetidos !";
        return;
    }

    int soma = 0;
    for (int i = 1; i <= 9; ++i)
        soma += ValorDigito(fsDocto[i - 1]) * (10 - i);
    int dv1 = soma % 11;
    int correcao = 0;
    // Must be decided before dv1 is reset to 0 below, since a first remainder of 10 lowers the
    // second digit by 2. Body 100000001 sums to 9 + 1 = 10, so the first digit is 0; the second
    // sum is 1 + 9 = 10, and 10 - 2 gives 8.
    if (dv1 == 10)
        correcao = -2;
    if (dv1 > 9)
        dv1 = 0;

    // The second sum runs over the same nine digits with rising weights 1 to 9; the first check
    // digit enters only through correcao.
    soma = 0;
    for (int i = 1; i <= 9; ++i)
        soma += ValorDigito(fsDocto[i - 1]) * i;
    int dv2 = soma % 11 + correcao;
    // Comes before the test for 10: a remainder of 0 gives -2 and then 9, but 1 gives -1, then 10,
    // and finally 0.
    if (dv2 < 0)
        dv2 += 11;
    if (dv2 > 9)
        dv2 = 0;

    if (std::to_string(dv1) + std::to_string(dv2) != fsDocto.substr(9, 2))
        fsMsgErro = "C.N.H. Inválida !!";
}

// ---------------------------------------------------------------------------
// Plain functions

std::string ValidarDocumento(TFscValTipoDocto TipoDocto, const std::string& Documento,
                             const std::string& Complemento)
{
    TFscValidador v;
    // The error is returned as text, so the validator must not throw; the result is empty for a
    // valid document.
    v.RaiseExcept = false;
    v.PermiteVazio = false;
    // Set before the document, because SetDocumento cleans the text according to the type.
    v.TipoDocto = TipoDocto;
    v.SetDocumento(Documento);
    v.Complemento = Complemento;
    v.Validar();
    return v.MsgErro();
}

// The shortcut applies the same tests as TFscValidador::ValidarCPF, and the two must stay in step.
// The length is tested first because DigitosVerificadoresConferem depends on it. A punctuated
// number such as "123.456.789-09" fails the shortcut and is cleaned by the validator.
std::string ValidarCPF(const std::string& Documento)
{
    // The usual case, eleven digits that agree, is settled in place; the
    // validator gives the messages of every other case.
    if (Documento.size() == 11 && SoDigitos(Documento) && !TodosIguais(Documento) &&
        DigitosVerificadoresConferem(Documento, 11))
        return {};
    return ValidarDocumento(TFscValTipoDocto::docCPF, Documento, "");
}

std::string ValidarCNPJ(const std::string& Documento)
{
    // The usual case, fourteen digits that agree, is settled in place.
    if (Documento.size() == 14 && SoDigitos(Documento) && Documento != "00000000000000" &&
        DigitosVerificadoresConferem(Documento, 9))
        return {};
    return ValidarDocumento(TFscValTipoDocto::docCNPJ, Documento, "");
}

std::string ValidarIE(const std::string& IE, const std::string& UF)
{
    return ValidarDocumento(TFscValTipoDocto::docInscEst, IE, UF);
}

// Fills the "*" places from the last to the first. Missing characters become "0" and surplus
// leading ones are dropped: with "***-***", "12345" gives "012-345" and "1234567" gives "234-567".
std::string AplicarMascara(const std::string& AValue, const std::string& Mascara)
{
    const std::u32string valor = core::ToCodePoints(core::Trim(AValue));
    const std::u32string mascara = core::ToCodePoints(Mascara);
    std::u32string r(mascara.size(), U' ');
    size_t restantes = valor.size();
    for (size_t j = mascara.size(); j-- > 0;) {
        if (mascara[j] == U'*')
            r[j] = restantes > 0 ? valor[--restantes] : U'0';
        else
            r[j] = mascara[j];
    }
    return core::FromCodePoints(r);
}

std::string FormatarFone(const std::string& AValue, const std::string& DDDPadrao)
{
    std::string fone = SomenteDigitos(AValue);
    // Noted before the zeros are dropped, because the mask for ten digits depends on it.
    const bool comecaComZero = !fone.empty() && fone[0] == '0';
    fone = SemZerosAEsquerda(fone);
    if (fone.empty() || fone == "0")
        return "";

    // Up to nine digits means no area code was given, so the first two characters of the default
    // one go in front.
    if (fone.size() <= 9 && !DDDPadrao.empty())
        fone = core::Copy(DDDPadrao, 1, 2) + fone;

    // Drops the zero written before an area code that follows a country code: "5501133334444"
    // becomes "551133334444" and is shown as "+55(11)3333-4444".
    if (fone.size() > 12)
        fone = fone.substr(0, 2) + SemZerosAEsquerda(fone.substr(2));

    // The number of digits picks the mask. "08001234567" has lost its zero and counts ten, but its
    // mask has eleven places, so AplicarMascara puts the zero back: "0800-123-4567". More than
    // thirteen digits lose the leading ones.
    const int n = core::Length(fone);
    std::string mascara;
    if (n < 9)
        mascara = "****-****";
    else if (n == 9)
        mascara = "*****-****";
    else if (n == 10)
        mascara = (comecaComZero && core::Copy(fone, 2, 2) == "00") ? "****-***-****" : "(**)****-****";
    else if (n == 11)
        mascara = "(**)*****-****";
    else if (n == 12)
        mascara = "+**(**)****-****";
    else
        mascara = "+**(**)*****-****";
    return AplicarMascara(fone, mascara);
}

std::string FormatarCPF(const std::string& AValue)
{
    return AplicarMascara(core::PadLeft(SomenteDigitos(AValue), 11, U'0'), "***.***.***-**");
}

std::string FormatarCNPJ(const std::string& AValue)
{
    return AplicarMascara(core::PadLeft(SomenteDigitos(AValue), 14, U'0'), "**.***.***/****-**");
}

std::string FormatarCNPJouCPF(const std::string& AValue)
{
    const std::string s = SomenteDigitos(AValue);
    // Without this test a text with no digits would come out as "000.000.000-00".
    if (s.empty())
        return "";
    // Only a full fourteen digits count as a CNPJ, so one that lost its leading zeros takes the
    // CPF mask, which keeps the last eleven digits.
    return s.size() == 14 ? FormatarCNPJ(s) : FormatarCPF(s);
}

std::string MascaraInscricaoEstadual(const std::string& AValue, const std::string& UF)
{
    // The length chooses between two layouts for PE, RN, RO and TO, and guards the test of the
    // first letter for SP.
    const int n = core::Length(AValue);
    const std::string uf = core::UpperCase(UF);
    if (uf == "AC") return "**.***.***/***-**";
    if (uf == "AL" || uf == "AP" || uf == "ES" || uf == "MA" || uf == "PI") return "*********";
    if (uf == "AM" || uf == "GO" || uf == "MS" || uf == "SE") return "**.***.***-*";
    if (uf == "BA") return "*******-**";
    if (uf == "CE" || uf == "PB" || uf == "RR") return "********-*";
    if (uf == "DF") return "***********-**";
    if (uf == "MT") return "**********-*";
    if (uf == "MG") return "***.***.***/****";
    if (uf == "PA") return "**-******-*";
    if (uf == "PR") return "***.*****-**";
    if (uf == "PE") return n < 10 ? "*******-**" : "**.*.***.*******-*";
    if (uf == "RJ") return "**.***.**-*";
    if (uf == "RN") return n < 10 ? "**.***.***-*" : "**.*.***.***-*";
    if (uf == "RS") return "***/*******";
    if (uf == "RO") return n < 14 ? "***.*****-*" : "*************-*";
    if (uf == "SC") return "***.***.***";
    // A number starting with "P" has thirteen places: "P011004243002" becomes "P-01100424.3/002".
    if (uf == "SP")
        return (n >= 2 && core::Copy(AValue, 1, 1) == "P") ? "*-********.*/***" : "***.***.***.***";
    if (uf == "TO") return n == 11 ? "**.**.******-*" : "**.***.***-*";
    // An unknown state gets one place per character, so a value without surrounding blanks passes
    // through unchanged.
    return core::StringOfChar(U'*', n);
}

std::string FormatarInscricaoEstadual(const std::string& AValue, const std::string& UF)
{
    // The word has to skip the mask, which for SP would turn it into "000.000.ISE.NTO". It is
    // returned as written, with its case and blanks.
    if (core::UpperCase(core::Trim(AValue)) == "ISENTO")
        return AValue;
    return AplicarMascara(AValue, MascaraInscricaoEstadual(AValue, UF));
}

std::string FormatarCheque(const std::string& AValue)
{
    return AplicarMascara(core::PadLeft(core::Trim(AValue), 7, U'0'), "******-*");
}

std::string FormatarPIS(const std::string& AValue)
{
    return AplicarMascara(core::PadLeft(core::Trim(AValue), 11, U'0'), "**.*****.***.*");
}

std::string FormatarCEP(const std::string& AValue)
{
    std::string cep = SomenteDigitos(AValue);
    // Up to five digits are taken as the first part of the code and completed with "000": "1310"
    // becomes "01310-000". Six or seven are taken as a whole code that lost leading zeros:
    // "1310100" becomes "01310-100".
    if (cep.size() < 5)
        cep = core::PadLeft(cep, 5, U'0');
    if (cep.size() == 5)
        cep += "000";
    else
        cep = core::PadLeft(cep, 8, U'0');
    return AplicarMascara(cep, "*****-***");
}

std::string FormatarCEPNumero(int AValue) { return FormatarCEP(std::to_string(AValue)); }

std::string FormatarSUFRAMA(const std::string& AValue) { return AValue; }

std::string CalcularModulo11(const std::string& Documento, int MultiplicadorInicial,
                             int MultiplicadorFinal)
{
    // The validator serves only as the owner of a calculator; Validar is not called, and the
    // reference m is valid as long as v lives.
    TFscValidador v;
    TFscCalcDigito& m = v.Modulo();
    m.Documento = Documento;
    m.MultiplicadorInicial = MultiplicadorInicial;
    m.MultiplicadorFinal = MultiplicadorFinal;
    m.FormulaDigito = TFscCalcDigFormula::frModulo11;
    m.Calcular();
    return std::to_string(m.DigitoFinal());
}

std::string CalcularDigitoGTIN(const std::string& CodigoGTIN)
{
    // Thirteen places put the last body digit at index 12, which weighs 3 whatever the original
    // length. Body 1234567 gives 3 + 2 + 9 + 4 + 15 + 6 + 21 = 60, so the digit is 0.
    const std::u32string s = core::ToCodePoints(core::PadLeft(CodigoGTIN, 13, U'0'));
    int soma = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const int valor = EhDigito(s[i]) ? static_cast<int>(s[i] - U'0') : 0;
        soma += valor * ((i % 2 == 0) ? 3 : 1);   // positions 1, 3, 5 ... weigh 3
    }
    return std::to_string((10 - soma % 10) % 10);
}

} // namespace nfe
