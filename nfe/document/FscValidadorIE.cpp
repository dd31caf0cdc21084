// State registration (inscrição estadual) check.
//
// Each state is described by a rule: the registration's length, a pattern of
// what may stand in each of its places, and the parameters of one or two
// check digits. One generic routine applies the rule:
//  - the registration is written right-aligned in 14 places (blanks before
//    its first character) and every place is checked against its pattern
//    element;
//  - a check digit is the weighted sum of every digit place with one of the
//    weight rows below, then reduced by the rule's rotation letters and
//    modulus:
//      A  the tens of each product are added once more (the sum of the
//         products' digits, modulo 10);
//      B  the sum is multiplied by 10;
//      C  5 + 4 x (substitute for 11) is added to the sum;
//      E  the digit is modulus minus the remainder (else the remainder);
//    a digit of 10 or 11 becomes the rule's substitute for 10 or 11.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/Text.h"
#include "nfe/document/FscValidador.h"

namespace nfe::fscvalidador_detail {

namespace {

constexpr int kPosicoes = 14;

// Weight rows, one weight per place, written left to right over the 14
// right-aligned places (the last column is the registration's last
// character). Each row reproduces a state's published weights; the place of
// the digit being computed (and of any later check digit) weighs 0.
constexpr int kPesos[kPosicoes][kPosicoes] = {
    // 1: 9 8 7 6 5 4 3 2 over the body, cycling 2..9 from the right (AC 9,
    //    AM, CE, ES, GO, MA, MT, MS, PA, PB, PI, RS, RO 14, SC, SE, TO 9,
    //    AL, AP, RN 9; second digit of AC 13 and DF)
    {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 0},
    // 2: first digit of AC 13 and DF (4 3 2 9 8 7 6 5 4 3 2), the last digit
    //    of BA (8 7 6 5 4 3 2, skipping the 8th character)
    {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 0, 0},
    // 3: BA's 8th character: 9 8 7 6 5 4 3 over the body, 2 on the 9th
    {0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 0, 2},
    // 4: RO 9: the municipality (3 first digits) does not count, 6 5 4 3 2
    {0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 4, 3, 2, 0},
    // 5: RR: 1 2 3 4 5 6 7 8
    {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    // 6: TO 11: 9 8, the 3rd and 4th digits (kind of company) skipped, 7 to 2
    {0, 0, 0, 9, 8, 0, 0, 7, 6, 5, 4, 3, 2, 0},
    // 7: PE 14 (5 4 3 2 1 9 8 7 6 5 4 3 2); second digit of PE 9 (9 to 2)
    {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2, 0},
    // 8: RJ (2 7 6 5 4 3 2); second digit of PR (4 3 2 7 6 5 4 3 2)
    {0, 0, 0, 0, 4, 3, 2, 7, 6, 5, 4, 3, 2, 0},
    // 9: first digit of PR (3 2 7 6 5 4 3 2)
    {0, 0, 0, 0, 3, 2, 7, 6, 5, 4, 3, 2, 0, 0},
    // 10: first digit of MG: 1 2 1 2 ... over the body with a 0 inserted
    //     after the 3 municipality digits, so the weights after it shift
    {0, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 2, 0, 0},
    // 11: second digit of MG (3 2 11 10 9 8 7 6 5 4 3 2); RN 10 (10 to 2)
    {0, 3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0},
    // 12: first digit of SP (1 3 4 5 6 7 8 10), also for the rural "P" form
    {0, 0, 1, 3, 4, 5, 6, 7, 8, 10, 0, 0, 0, 0},
    // 13: second digit of SP (3 2 10 9 8 7 6 5 4 3 2)
    {0, 0, 3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0},
    // 14: first digit of PE 9 (8 7 6 5 4 3 2)
    {0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 0, 0},
};

enum class TTipoElemento { Vazio, DVX, DVY, Digito, Literal };

struct TElemento {
    TTipoElemento Tipo = TTipoElemento::Vazio;
    std::string_view Texto;   // shown in the position message
};

constexpr TElemento d{TTipoElemento::Digito, "0-9"};
constexpr TElemento X{TTipoElemento::DVX, "DVX"};
constexpr TElemento Y{TTipoElemento::DVY, "DVY"};
// A single character ("0", "P"), a comma list ("0,1,5") or a range ("1-9").
constexpr TElemento L(std::string_view t) { return {TTipoElemento::Literal, t}; }

struct TRegra {
    int Tamanho = 0;
    std::array<TElemento, kPosicoes> Padrao{};
    std::string_view Rotacao1 = "E";
    int Modulo1 = 11;
    int Linha1 = 1;
    std::string_view Rotacao2;
    int Modulo2 = 0;
    int Linha2 = 0;
    int Subst10 = 0;
    int Subst11 = 0;
};

// A rule whose pattern covers the registration's own places; its length is
// the pattern's.
TRegra Regra(std::initializer_list<TElemento> padrao)
{
    TRegra r;
    r.Tamanho = static_cast<int>(padrao.size());
    std::copy(padrao.begin(), padrao.end(), r.Padrao.begin() + (kPosicoes - r.Tamanho));
    return r;
}

bool Aceita(const TElemento& e, char c)
{
    switch (e.Tipo) {
    case TTipoElemento::Vazio:
        return c == ' ';
    case TTipoElemento::DVX:
    case TTipoElemento::DVY:
    case TTipoElemento::Digito:
        return c >= '0' && c <= '9';
    case TTipoElemento::Literal:
        break;
    }
    const std::string_view t = e.Texto;
    if (t.size() == 1)
        return c == t[0];
    if (t.find(',') != std::string_view::npos) {
        for (size_t i = 0; i < t.size(); i += 2)
            if (t[i] == c)
                return true;
        return false;
    }
    return t.size() == 3 && t[1] == '-' && c >= t[0] && c <= t[2];
}

bool Contem(std::string_view rotacao, char letra)
{
    return rotacao.find(letra) != std::string_view::npos;
}

int CalcularDigito(const std::string& ie14, std::string_view rotacao, int modulo, int linha,
                   const TRegra& regra)
{
    const int* pesos = kPesos[linha - 1];
    int soma = 0;
    int dezenas = 0;
    for (int i = 0; i < kPosicoes; ++i) {
        const char c = ie14[i];
        if (c < '0' || c > '9')
            continue;   // the padding blanks and a leading "P"
        const int produto = (c - '0') * pesos[i];
        soma += produto;
        dezenas += produto / 10;
    }
    if (Contem(rotacao, 'A'))
        soma += dezenas;
    else if (Contem(rotacao, 'B'))
        soma *= 10;
    else if (Contem(rotacao, 'C'))
        soma += 5 + 4 * regra.Subst11;

    int digito = soma % modulo;
    if (Contem(rotacao, 'E'))
        digito = modulo - digito;
    if (digito == 10)
        digito = regra.Subst10;
    else if (digito == 11)
        digito = regra.Subst11;
    return digito;
}

// The rule of the state for this registration. BA (8 digits) and MT (9)
// first pad their short forms with zeros, in place.
TRegra EscolherRegra(const std::string& uf, std::string& ie)
{
    const size_t n = ie.size();
    TRegra r;
    if (uf == "AC") {
        if (n == 9) {
            r = Regra({L("0"), L("1"), d, d, d, d, d, d, X});
        } else if (n == 13) {
            r = Regra({L("0"), L("1"), d, d, d, d, d, d, d, d, d, X, Y});
            r.Linha1 = 2;
            r.Rotacao2 = "E"; r.Modulo2 = 11; r.Linha2 = 1;
        }
    } else if (uf == "AL") {
        // The third digit is the kind of company: 0 normal, 3 rural
        // producer, 5 substitute, 7 itinerant micro-company, 8 micro-company.
        r = Regra({L("2"), L("4"), L("0,3,5,7,8"), d, d, d, d, d, X});
        r.Rotacao1 = "BD";
    } else if (uf == "AP") {
        r = Regra({L("0"), L("3"), d, d, d, d, d, d, X});
        r.Rotacao1 = "CE";   // the number ranges are applied after the padding
    } else if (uf == "AM") {
        r = Regra({d, d, d, d, d, d, d, d, X});
    } else if (uf == "BA") {
        // The old 8-digit form is read with a zero in front; anything
        // shorter is no BA registration.
        if (n == 8)
            ie = core::PadLeft(ie, 9, U'0');
        const int modulo = std::string_view("0123458").find(ie[1]) != std::string_view::npos ? 10 : 11;
        r = Regra({d, d, d, d, d, d, d, Y, X});
        r.Modulo1 = modulo; r.Linha1 = 2;
        r.Rotacao2 = "E"; r.Modulo2 = modulo; r.Linha2 = 3;
    } else if (uf == "CE") {
        r = Regra({L("0"), d, d, d, d, d, d, d, X});
    } else if (uf == "DF") {
        r = Regra({L("0"), L("7"), d, d, d, d, d, d, d, d, d, X, Y});
        r.Linha1 = 2;
        r.Rotacao2 = "E"; r.Modulo2 = 11; r.Linha2 = 1;
    } else if (uf == "ES" || uf == "SC" || uf == "SE") {
        r = Regra({d, d, d, d, d, d, d, d, X});
    } else if (uf == "GO") {
        r = Regra({L("1"), L("0,1,5"), d, d, d, d, d, d, X});   // range applied after the padding
    } else if (uf == "MA") {
        r = Regra({L("1"), L("2"), d, d, d, d, d, d, X});
    } else if (uf == "MT") {
        if (n == 9)
            ie = core::PadLeft(ie, 11, U'0');
        r = Regra({d, d, d, d, d, d, d, d, d, d, X});
    } else if (uf == "MS") {
        r = Regra({L("2"), L("8"), d, d, d, d, d, d, X});
    } else if (uf == "MG") {
        r = Regra({d, d, d, d, d, d, d, d, d, d, d, X, Y});
        r.Rotacao1 = "AE"; r.Modulo1 = 10; r.Linha1 = 10;
        r.Rotacao2 = "E"; r.Modulo2 = 11; r.Linha2 = 11;
    } else if (uf == "PA") {
        r = Regra({L("1"), L("5"), d, d, d, d, d, d, X});
    } else if (uf == "PB") {
        r = Regra({L("1"), L("6"), d, d, d, d, d, d, X});
    } else if (uf == "PR") {
        r = Regra({d, d, d, d, d, d, d, d, X, Y});
        r.Linha1 = 9;
        r.Rotacao2 = "E"; r.Modulo2 = 11; r.Linha2 = 8;
    } else if (uf == "PE") {
        if (n == 14) {
            r = Regra({L("1"), L("8"), L("1-9"), d, d, d, d, d, d, d, d, d, d, X});
            r.Linha1 = 7;
            r.Subst11 = 1;
        } else if (n == 9) {
            r = Regra({d, d, d, d, d, d, d, X, Y});
            r.Modulo1 = 11; r.Linha1 = 14;
            r.Rotacao2 = "E"; r.Modulo2 = 11; r.Linha2 = 7;
        }
    } else if (uf == "PI") {
        r = Regra({L("1"), L("9"), d, d, d, d, d, d, X});
    } else if (uf == "RJ") {
        r = Regra({L("1,7,8,9"), d, d, d, d, d, d, X});
        r.Linha1 = 8;
    } else if (uf == "RN") {
        if (n == 9) {
            r = Regra({L("2"), L("0"), d, d, d, d, d, d, X});
            r.Rotacao1 = "BD";
        } else if (n == 10) {
            r = Regra({L("2"), L("0"), d, d, d, d, d, d, d, X});
            r.Rotacao1 = "BD"; r.Linha1 = 11;
        }
    } else if (uf == "RS") {
        r = Regra({L("0-4"), d, d, d, d, d, d, d, d, X});
    } else if (uf == "RO") {
        if (n == 9) {
            r = Regra({L("1-9"), d, d, d, d, d, d, d, X});
            r.Linha1 = 4;
        } else if (n == 14) {
            r = Regra({d, d, d, d, d, d, d, d, d, d, d, d, d, X});
        }
        r.Subst11 = 1;
    } else if (uf == "RR") {
        r = Regra({L("2"), L("4"), d, d, d, d, d, d, X});
        r.Rotacao1 = "D"; r.Modulo1 = 9; r.Linha1 = 5;
    } else if (uf == "SP") {
        if (!ie.empty() && ie[0] == 'P') {
            r = Regra({L("P"), d, d, d, d, d, d, d, d, X, d, d, d});
            r.Rotacao1 = "D"; r.Linha1 = 12;
        } else {
            r = Regra({d, d, d, d, d, d, d, d, X, d, d, Y});
            r.Rotacao1 = "D"; r.Linha1 = 12;
            r.Rotacao2 = "D"; r.Modulo2 = 11; r.Linha2 = 13;
        }
    } else if (uf == "TO") {
        if (n == 11) {
            // The 3rd and 4th digits are the kind of company: 01, 02, 03
            // or 99.
            const TElemento tipo = ie[2] == '9' ? L("9") : L("1,2,3");
            r = Regra({L("2"), L("9"), L("0,9"), tipo, d, d, d, d, d, d, X});
            r.Linha1 = 6;
        } else {
            r = Regra({d, d, d, d, d, d, d, d, X});
        }
    }
    // "EX" (abroad) has no rule: every length is refused.
    return r;
}

// AP and GO change their computation inside number ranges. Applied to the
// registration as it will be checked (after any padding), so a padded short
// registration is treated like its full form.
void AjustarFaixas(const std::string& uf, const std::string& ie, TRegra& r)
{
    if (uf == "AP") {
        if (ie >= "030170010" && ie <= "030190229")
            r.Subst11 = 1;
        else if (ie >= "030190230")
            r.Rotacao1 = "E";
    } else if (uf == "GO") {
        if (ie >= "101031050" && ie <= "101199979")
            r.Subst10 = 1;
    }
}

// Pattern and check digits of a registration whose length equals the rule's.
std::string ConferirRegra(const std::string& ie, const TRegra& r, bool ExibeDigitoCorreto,
                          std::string& DigitoCalculado)
{
    const std::string ie14 = std::string(kPosicoes - ie.size(), ' ') + ie;
    const int inicio = kPosicoes - static_cast<int>(ie.size());

    int dvx = -1;
    int dvy = -1;
    for (int i = 0; i < kPosicoes; ++i) {
        const TElemento& e = r.Padrao[i];
        if (!Aceita(e, ie14[i]))
            return "Dígito " + std::to_string(i - inicio + 1) + " deveria ser " + std::string(e.Texto) + " ";
        if (e.Tipo == TTipoElemento::DVX)
            dvx = ie14[i] - '0';
        else if (e.Tipo == TTipoElemento::DVY)
            dvy = ie14[i] - '0';
    }

    auto conferir = [&](std::string_view rotacao, int modulo, int linha, int escrito) -> std::string {
        const int digito = CalcularDigito(ie14, rotacao, modulo, linha, r);
        DigitoCalculado = std::to_string(digito);
        if (digito == escrito)
            return "";
        std::string msg = "Dígito verificador inválido.";
        if (ExibeDigitoCorreto)
            msg += ".. Calculado: " + DigitoCalculado;
        return msg;
    };

    std::string msg = conferir(r.Rotacao1, r.Modulo1, r.Linha1, dvx);
    if (msg.empty() && r.Linha2 > 0)
        msg = conferir(r.Rotacao2, r.Modulo2, r.Linha2, dvy);
    return msg;
}

} // namespace

bool SiglaUFConhecida(std::string_view UF)
{
    static constexpr std::string_view kUFs =
        ",AC,AL,AP,AM,BA,CE,DF,ES,GO,MA,MT,MS,MG,PA,PB,PR,PE,PI,RJ,RN,RS,RO,RR,SC,SP,SE,TO,EX,";
    // A comma inside the text would match several entries at once ("SP,RJ").
    if (UF.find(',') != std::string_view::npos)
        return false;
    const std::string procurado = "," + std::string(UF) + ",";
    return kUFs.find(procurado) != std::string_view::npos;
}

std::string ValidarInscricaoEstadual(std::string& Docto, const std::string& UF,
                                     bool AjustarTamanho, bool ExibeDigitoCorreto,
                                     std::string& DigitoCalculado)
{
    if (core::UpperCase(core::Trim(Docto)) == "ISENTO")
        return "";
    if (UF.empty())
        return "Informe a UF no campo Complemento";
    if (!SiglaUFConhecida(UF))
        return "UF inválido: " + UF;

    bool caracteresOk = Docto.size() >= 2 &&
                        ((Docto[0] >= '0' && Docto[0] <= '9') || Docto[0] == 'P');
    for (size_t i = 1; caracteresOk && i < Docto.size(); ++i)
        caracteresOk = Docto[i] >= '0' && Docto[i] <= '9';
    if (!caracteresOk)
        return "Caracteres inválidos na Inscrição Estadual";

    TRegra regra = EscolherRegra(UF, Docto);
    // Only a short registration is padded; a longer one is refused for its
    // length rather than cut to a prefix that might pass.
    if (AjustarTamanho && regra.Tamanho >= 1 && static_cast<int>(Docto.size()) < regra.Tamanho)
        Docto = core::PadLeft(Docto, regra.Tamanho, U'0');
    AjustarFaixas(UF, Docto, regra);

    std::string msg;
    if (regra.Tamanho < 1 || static_cast<int>(Docto.size()) != regra.Tamanho)
        msg = "Tamanho Inválido";
    else
        msg = ConferirRegra(Docto, regra, ExibeDigitoCorreto, DigitoCalculado);

    if (msg.empty())
        return "";
    return "Insc.Estadual inválida para " + UF + " " + msg;
}

} // namespace nfe::fscvalidador_detail
