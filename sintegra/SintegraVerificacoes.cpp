/*
 * Checks UF codes, CFOP codes, CEP prefixes, state registrations and CPF or CNPJ numbers, mostly
 * against constant tables held here. A state registration is reduced to its digits and tried
 * against the rule rows of its state; a row fixes the length, a picture of permitted digits, and
 * the method, modulus and weights from which the check digits are recomputed. CPFCNPJValido takes
 * a separate path with its own weights. The tables are only read once built, so the checks may be
 * called in any order. InscEstadualValida turns exceptions into false, while CEPValidoParaUF and
 * CPFCNPJValido let conversion errors out.
 */
#include "sintegra/SintegraVerificacoes.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace sintegra {

namespace {

constexpr std::string_view kUFs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                                     "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                                     "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

// CFOP codes, runs of consecutive codes written as first-last.
constexpr std::string_view kCFOPs =
    "1101-1102,1111,1113,1116-1118,1120-1122,1124-1126,1151-1154,1201-1209,1251-1257,1301-1306,"
    "1351-1356,1401,1403,1406-1411,1414-1415,1451-1452,1501,1503-1504,1551-1557,1601-1604,1650-1653,"
    "1658-1664,1901-1926,1949,"
    "2101-2102,2111,2113,2116-2118,2120-2122,2124-2126,2151-2154,2201-2209,2251-2257,2301-2306,"
    "2351-2356,2401,2403,2406-2411,2414-2415,2501,2503-2504,2551-2557,2603,2651-2653,2658-2664,"
    "2901-2925,2949,"
    "3101-3102,3126-3127,3201-3202,3205-3207,3211,3251,3301,3351-3356,3503,3551,3553,3556,3650-3653,"
    "3930,3949,"
    "5101-5106,5109-5120,5122-5125,5151-5153,5155-5156,5201-5202,5205-5210,5251-5258,5301-5307,"
    "5351-5357,5401-5403,5405,5408-5415,5451,5501-5503,5551-5557,5601-5603,5650-5666,5901-5929,"
    "5931-5932,5949,"
    "6101-6120,6122-6125,6151-6153,6155-6156,6201-6202,6205-6210,6251-6258,6301-6307,6351-6357,"
    "6401-6404,6408-6415,6501-6503,6551-6557,6603,6650-6666,6901-6925,6929,6931-6932,6949,"
    "7101-7102,7105-7106,7127,7201-7202,7205-7207,7210-7211,7251,7301,7358,7501,7551,7553,7556,"
    "7650-7651,7654,7930,7949";

// Every code is below 10000: one bit per possible code.
const std::bitset<10000>& TabelaCFOP() {
    // Parsed on the first call and shared by later ones. The literals of kCFOPs join into one
    // text, so each piece but the last must end in a comma or two entries would fuse.
    static const std::bitset<10000> tabela = [] {
        std::bitset<10000> t;
        for (const std::string& faixa : core::Split(kCFOPs, ',')) {
            size_t hifen = faixa.find('-');
            int de = core::StrToInt(faixa.substr(0, hifen));
            // A lone code has no hyphen and becomes a run of one: "1111" sets just 1111, while
            // "1116-1118" sets 1116, 1117 and 1118.
            int ate = hifen == std::string::npos ? de : core::StrToInt(faixa.substr(hifen + 1));
            for (int c = de; c <= ate; ++c) t.set(static_cast<size_t>(c));
        }
        return t;
    }();
    return tabela;
}

// First three digits of the CEP, per state. RO also has the 768-769 range
// of its current CEPs besides its old 789.
struct FaixaCEP {
    std::string_view UF;
    // Both limits are inclusive and compared as numbers, so a prefix "013" is 13 and falls in SP's
    // 10 to 199.
    int De;
    int Ate;
};
// A state may have several rows (AM, RO) and ranges of different states may overlap: DF and GO
// share 700-769, and RO's 768-769 lies inside it. The table can therefore confirm a given state
// but not tell the state from a CEP.
constexpr FaixaCEP kFaixasCEP[] = {
    {"SP", 10, 199},  {"RJ", 200, 289}, {"ES", 290, 299}, {"MG", 300, 399}, {"BA", 400, 489},
    {"SE", 490, 499}, {"PE", 500, 569}, {"AL", 570, 579}, {"PB", 580, 589}, {"RN", 590, 599},
    {"CE", 600, 639}, {"PI", 640, 649}, {"MA", 650, 659}, {"PA", 660, 688}, {"AP", 689, 689},
    {"AM", 690, 692}, {"AM", 694, 698}, {"RR", 693, 693}, {"AC", 699, 699}, {"DF", 700, 769},
    {"GO", 700, 769}, {"TO", 770, 779}, {"MT", 780, 788}, {"RO", 789, 789}, {"RO", 768, 769},
    {"MS", 790, 799}, {"PR", 800, 879}, {"SC", 880, 899}, {"RS", 900, 999},
};

// Rule rows of the state registrations (43 characters each):
//  1      rule number          3-4    number of digits      6      parameter digit P
//  8      method of check 1    10-11  its modulus           13-14  its weight table
//  16     method of check 2    18-19  its modulus           21-22  its weight table (blank: none)
//  24-37  picture, right-aligned                            39-40  position of check 1
//  42-43  position of check 2 ("00": none)
// Besides the long-standing rows, PE has its 9-digit registrations, BA its
// 9-digit ones and RN its 10-digit ones.
struct RegrasIE {
    std::string_view UF;
    // Alternatives: a registration is accepted as soon as one row of its state accepts it.
    std::vector<std::string_view> Linhas;
};
const std::vector<RegrasIE>& TabelaIE() {
    // Rows are read by fixed column, so blanks and dots must keep their places. Rows may differ in
    // P alone: GO's two rows share everything else, so when the sum leaves remainder 0 either 1 or
    // 0 is accepted as the check digit.
    static const std::vector<RegrasIE> tabela = {
        {"AC", {"1.09.0.E.11.01. .  .  .     01NNNNNNX.14.00", "2.13.0.E.11.02.E.11.01. 01NNNNNNNNNXY.13.14"}},
        {"AL", {"1.09.0.0.11.01. .  .  .     24BNNNNNX.14.00"}},
        {"AP",
         {"1.09.0.1.11.01. .  .  .     03NNNNNNX.14.00", "2.09.1.1.11.01. .  .  .     03NNNNNNX.14.00",
          "3.09.0.E.11.01. .  .  .     03NNNNNNX.14.00"}},
        {"AM", {"1.09.0.E.11.01. .  .  .     0CNNNNNNX.14.00"}},
        {"BA",
         {"1.08.0.E.10.02.E.10.03.      NNNNNNYX.14.13", "2.08.0.E.11.02.E.11.03.      NNNNNNYX.14.13",
          "3.09.0.E.10.14.E.10.15.     NNNNNNNYX.14.13", "4.09.0.E.11.14.E.11.15.     NNNNNNNYX.14.13"}},
        {"CE", {"1.09.0.E.11.01. .  .  .     0NNNNNNNX.14.13"}},
        {"DF", {"1.13.0.E.11.02.E.11.01. 07DNNNNNNNNXY.13.14"}},
        {"ES", {"1.09.0.E.11.01. .  .  .     0ENNNNNNX.14.00"}},
        {"GO", {"1.09.1.E.11.01. .  .  .     1FNNNNNNX.14.00", "2.09.0.E.11.01. .  .  .     1FNNNNNNX.14.00"}},
        {"MA", {"1.09.0.E.11.01. .  .  .     12NNNNNNX.14.00"}},
        {"MT", {"1.11.0.E.11.01. .  .  .   NNNNNNNNNNX.14.00"}},
        {"MS", {"1.09.0.E.11.01. .  .  .     28NNNNNNX.14.00"}},
        {"MG", {"1.13.0.2.10.10.E.11.11. NNNNNNNNNNNXY.13.14"}},
        {"PA", {"1.09.0.E.11.01. .  .  .     15NNNNNNX.14.00"}},
        {"PB", {"1.09.0.E.11.01. .  .  .     16NNNNNNX.14.00"}},
        {"PR", {"1.10.0.E.11.09.E.11.08.    NNNNNNNNXY.13.14"}},
        {"PE", {"1.14.1.E.11.07. .  .  .18ANNNNNNNNNNX.14.00", "2.09.0.E.11.14.E.11.16.     NNNNNNNXY.13.14"}},
        {"PI", {"1.09.0.E.11.01. .  .  .     19NNNNNNX.14.00"}},
        {"RJ", {"1.08.0.E.11.08. .  .  .      GNNNNNNX.14.00"}},
        {"RN", {"1.09.0.0.11.01. .  .  .     20HNNNNNX.14.00", "2.10.0.0.11.17. .  .  .    20NNNNNNNX.14.00"}},
        {"RS", {"1.10.0.E.11.01. .  .  .    INNNNNNNNX.14.00"}},
        {"RO", {"1.09.1.E.11.04. .  .  .     ANNNNNNNX.14.00", "2.14.0.E.11.01. .  .  .NNNNNNNNNNNNNX.14.00"}},
        {"RR", {"1.09.0.D.09.05. .  .  .     24NNNNNNX.14.00"}},
        {"SC", {"1.09.0.E.11.01. .  .  .     NNNNNNNNX.14.00"}},
        {"SE", {"1.09.0.E.11.01. .  .  .     NNNNNNNNX.14.00"}},
        {"SP", {"1.12.0.D.11.12.D.11.13.  NNNNNNNNXNNY.11.14", "2.12.0.D.11.12. .  .  .  NNNNNNNNXNNN.11.00"}},
        {"TO", {"1.11.0.E.11.06. .  .  .   29JKNNNNNNX.14.00"}},
        {"CNPJ", {"1.14.0.E.11.21.E.11.22.NNNNNNNNNNNNXY.13.14"}},
        {"CPF", {"1.11.0.E.11.31.E.11.32.   NNNNNNNNNXY.13.14"}},
    };
    return tabela;
}

// Weight tables: one weight per position of the 14-position digit string.
const std::vector<std::pair<std::string_view, std::string_view>>& TabelaPesos() {
    // Weights line up with the right-aligned number, so a 9-digit registration uses the last nine.
    // A weight of 00 leaves a position out, which is how a check digit is kept out of its own sum.
    // Tables 03 and 15 have 00 at position 13 and 02 at position 14 because BA's last digit is
    // computed first and then counts towards the one before it. Tables 21 and 22 repeat 02 and 01
    // for the CNPJ row, so a change to one does not reach the other.
    static const std::vector<std::pair<std::string_view, std::string_view>> tabela = {
        {"01", "06.05.04.03.02.09.08.07.06.05.04.03.02.00"},
        {"02", "05.04.03.02.09.08.07.06.05.04.03.02.00.00"},
        {"03", "06.05.04.03.02.09.08.07.06.05.04.03.00.02"},
        {"04", "00.00.00.00.00.00.00.00.06.05.04.03.02.00"},
        {"05", "00.00.00.00.00.01.02.03.04.05.06.07.08.00"},
        {"06", "00.00.00.09.08.00.00.07.06.05.04.03.02.00"},
        {"07", "05.04.03.02.01.09.08.07.06.05.04.03.02.00"},
        {"08", "08.07.06.05.04.03.02.07.06.05.04.03.02.00"},
        {"09", "07.06.05.04.03.02.07.06.05.04.03.02.00.00"},
        {"10", "00.01.02.01.01.02.01.02.01.02.01.02.00.00"},
        {"11", "00.03.02.11.10.09.08.07.06.05.04.03.02.00"},
        {"12", "00.00.01.03.04.05.06.07.08.10.00.00.00.00"},
        {"13", "00.00.03.02.10.09.08.07.06.05.04.03.02.00"},
        {"14", "00.00.00.00.00.08.07.06.05.04.03.02.00.00"},
        {"15", "00.00.00.00.00.09.08.07.06.05.04.03.00.02"},
        {"16", "00.00.00.00.00.09.08.07.06.05.04.03.02.00"},
        {"17", "00.00.00.00.10.09.08.07.06.05.04.03.02.00"},
        {"21", "05.04.03.02.09.08.07.06.05.04.03.02.00.00"},
        {"22", "06.05.04.03.02.09.08.07.06.05.04.03.02.00"},
        {"31", "00.00.00.10.09.08.07.06.05.04.03.02.00.00"},
        {"32", "00.00.00.11.10.09.08.07.06.05.04.03.02.00"},
    };
    return tabela;
}

std::array<int, 14> Pesos(std::string_view tabela) {
    for (const auto& [nome, pesos] : TabelaPesos()) {
        if (nome != tabela) continue;
        std::array<int, 14> r{};
        // Each weight takes three characters, two digits and a dot, so weight i starts at i * 3;
        // the last one has no dot after it.
        for (size_t i = 0; i < 14; ++i) r[i] = core::StrToInt(pesos.substr(i * 3, 2));
        return r;
    }
    throw core::EConvertError("Tabela de pesos desconhecida: " + std::string(tabela));
}

// Tells whether character c fits picture symbol m. A blank fits just the left padding, a letter
// stands for a set of digits, and a digit in the picture must match exactly.
bool ConfereMascara(char c, char m) {
    auto umDe = [c](std::string_view conjunto) { return conjunto.find(c) != std::string_view::npos; };
    bool digito = c >= '0' && c <= '9';
    switch (m) {
    case ' ': return c == ' ';
    case 'N': return digito;
    case 'A': return digito && c != '0';
    case 'B': return digito && umDe("03578");
    case 'C': return digito && umDe("47");
    case 'D': return digito && umDe("34");
    case 'E': return digito && umDe("08");
    case 'F': return digito && umDe("015");
    case 'G': return digito && umDe("1789");
    case 'H': return digito && umDe("0123");
    case 'I': return digito && umDe("01234");
    case 'J': return digito && umDe("09");
    case 'K': return digito && umDe("1239");
    case 'X':
    // Check positions pass here whatever they hold; LinhaAceita compares them with the computed
    // digits afterwards.
    case 'Y': return true;
    default: return m >= '0' && m <= '9' && c == m;
    }
}

// Expected check digit for one method, modulus and weight table.
char DigitoVerificador(const std::string& zeros, char metodo, int modulo, std::string_view tabela, int p) {
    // Traced for table 01, method E, modulus 11 and digits 12345678 before the check digit: the
    // weights 9 down to 2 give 156, 156 % 11 is 2, and 11 - 2 makes the check digit 9.
    std::array<int, 14> pesos = Pesos(tabela);
    long soma = 0, somaReduzida = 0;
    for (size_t i = 0; i < 14; ++i) {
        int produto = (zeros[i] - '0') * pesos[i];
        soma += produto;
        // Subtracting 9 from a two-digit product up to 18 adds its digits: 7 * 2 = 14 counts as 5,
        // that is 1 + 4. Table 10, used with this sum by MG, has no weight above 2, so its
        // products stay within that limit.
        somaReduzida += produto > 9 ? produto - 9 : produto;
    }
    // Each step below lists the methods that use it, and one method may take several steps. Their
    // order matters: the sum is replaced, multiplied or increased before the remainder is taken.
    // Method 0 multiplies by ten and keeps the remainder; method 1 adds a constant and then
    // subtracts the remainder from the modulus.
    auto inclui = [metodo](std::string_view letras) { return letras.find(metodo) != std::string_view::npos; };
    long r = -1;
    if (inclui("A2")) soma = somaReduzida;
    if (inclui("B0")) soma *= 10;
    // Adds 5 when P is 0 and 9 when P is 1, the two values AP's method 1 rows use.
    if (inclui("C1")) soma += p * 4 + 5;
    if (inclui("D0")) r = soma % modulo;
    if (inclui("E12")) r = modulo - soma % modulo;
    if (r >= 0 && r <= 9) return static_cast<char>('0' + r);
    // Results of two digits need a substitute. With method E and modulus 11, remainder 1 gives 10
    // and becomes '0', while remainder 0 gives 11 and becomes the row's digit P.
    if (r == 10) return '0';
    if (r == 11) return static_cast<char>('0' + p);
    // Reached when the method sets no result or the result is above 11. The null character equals
    // neither a digit nor a padding blank, so the row is refused.
    return '\0';
}

// Tests one rule row against the bare digits: length first, then the picture, then one or two
// check digits. The caller must pass at most 14 digits. The row's columns are counted from 1 in
// the table's description but from 0 here, so columns 3-4 are substr(2, 2).
bool LinhaAceita(std::string_view linha, const std::string& digitos) {
    if (linha.size() != 43) return false;
    int quantidade = core::StrToInt(linha.substr(2, 2));
    if (static_cast<int>(digitos.size()) != quantidade) return false;
    std::string mascara(linha.substr(23, 14));
    // The number is padded on the left to 14 twice: with blanks here, to match the blanks of the
    // picture, and with zeros below, so that padding adds nothing to the weighted sum.
    std::string figura = std::string(14 - digitos.size(), ' ') + digitos;
    for (size_t i = 0; i < 14; ++i)
        if (!ConfereMascara(figura[i], mascara[i])) return false;
    std::string zeros = std::string(14 - digitos.size(), '0') + digitos;
    int p = linha[5] - '0';
    char esperado1 = DigitoVerificador(zeros, linha[7], core::StrToInt(linha.substr(9, 2)), linha.substr(12, 2), p);
    int posicao1 = core::StrToInt(linha.substr(38, 2));
    // Positions count from 1, hence the subtraction. The range test comes first so that a wrong
    // position in a row cannot index outside the figure.
    if (posicao1 < 1 || posicao1 > 14 || figura[static_cast<size_t>(posicao1 - 1)] != esperado1) return false;
    // The blank weight table is what switches the second check off, not the position: CE's row has
    // 13 in the last column yet has a single check digit.
    if (linha.substr(20, 2) != "  ") {
        char esperado2 = DigitoVerificador(zeros, linha[15], core::StrToInt(linha.substr(17, 2)), linha.substr(20, 2), p);
        int posicao2 = core::StrToInt(linha.substr(41, 2));
        if (posicao2 < 1 || posicao2 > 14 || figura[static_cast<size_t>(posicao2 - 1)] != esperado2) return false;
    }
    return true;
}

// Weights the leading digits in order and returns the check digit, with results 10 and 11 becoming
// 0. There must be at least as many digits as weights, since the index follows the weights without
// a bound test.
int ModuloOnze(std::string_view digitos, std::initializer_list<int> pesos) {
    int soma = 0;
    size_t i = 0;
    for (int peso : pesos) soma += (digitos[i++] - '0') * peso;
    int r = 11 - soma % 11;
    return r >= 10 ? 0 : r;
}

} // namespace

bool UFExiste(std::string_view uf) {
    return std::find(std::begin(kUFs), std::end(kUFs), uf) != std::end(kUFs);
}

bool CFOPExiste(int16_t cfop) {
    // The range is tested before the lookup because bitset::test throws for a position outside the
    // table and a negative code would turn into a huge index.
    return cfop >= 0 && cfop < 10000 && TabelaCFOP().test(static_cast<size_t>(cfop));
}

bool CEPValidoParaUF(std::string_view cep, std::string_view uf) {
    if (cep.empty()) return false;
    // Converted before the length test below, so a prefix that is not a number raises even when
    // the rest of the CEP is missing.
    int prefixo = core::StrToInt(core::Copy(cep, 1, 3));
    // Starting at the sixth character suits both spellings: "01310100" yields "100" and
    // "01310-100" yields "-10", three characters each. Trimming keeps trailing blanks from
    // counting.
    if (core::Length(core::Trim(core::Copy(cep, 6, 3))) < 3) return false;
    for (const FaixaCEP& f : kFaixasCEP)
        if (f.UF == uf && prefixo >= f.De && prefixo <= f.Ate) return true;
    return false;
}

namespace {

// Tocantins' 11-digit form carries the kind of company in its third and
// fourth digits: 01, 02, 03 or 99. The digit-by-digit figures of the table
// cannot say that (they let 09, 91, 92 and 93 through).
bool TipoDeEmpresaAceito(std::string_view uf, const std::string& digitos) {
    // Other states and lengths have no such restriction. The length test also guarantees that the
    // two digits read below exist.
    if (uf != "TO" || digitos.size() != 11) return true;
    const std::string_view tipo = std::string_view(digitos).substr(2, 2);
    return tipo == "01" || tipo == "02" || tipo == "03" || tipo == "99";
}

} // namespace

bool InscEstadualValida(std::string_view inscricao, std::string_view uf) {
    try {
        // "PR" is looked for in the registration, not in uf: a Paraná registration written in
        // digits alone still goes through the rule rows.
        if (inscricao == "ISENTO" || core::Trim(inscricao).empty() || inscricao.substr(0, 2) == "PR") return true;
        std::string digitos;
        // Punctuation is dropped, so "12.345.678-9" is checked as 123456789. Characters after the
        // thirtieth are not looked at.
        for (char c : core::Copy(inscricao, 1, 30))
            if (c >= '0' && c <= '9') digitos += c;
        // More than 14 digits would make the padding length in LinhaAceita wrap around, and no row
        // describes such a number.
        if (digitos.size() <= 14) {
            for (const RegrasIE& regras : TabelaIE()) {
                if (regras.UF != uf) continue;
                for (std::string_view linha : regras.Linhas)
                    if (LinhaAceita(linha, digitos)) return TipoDeEmpresaAceito(uf, digitos);
            }
        }
        // Reached when no row accepted the digits or the state has no rows. "ISENTO" with blanks
        // around it contains no digits, so it ends up here rather than at the exact comparison
        // above.
        return core::Trim(inscricao) == "ISENTO";
    } catch (const std::exception&) {
        // A failure while reading a rule row or its weights counts as an invalid registration.
        return false;
    }
}

bool CPFCNPJValido(std::string_view documento) {
    // Working on code points makes the length a count of characters rather than bytes, and lets
    // the error message show a whole non-ASCII character.
    std::u32string cps = core::ToCodePoints(documento);
    // How many leading characters enter the calculation; the two after them are the check digits
    // to confirm.
    size_t lidos;
    if (cps.size() == 11) lidos = 9;
    else if (cps.size() == 14) lidos = 12;
    else return false;
    std::string digitos;
    for (size_t i = 0; i < lidos; ++i) {
        if (cps[i] < U'0' || cps[i] > U'9')
            throw core::EConvertError("'" + core::FromCodePoint(cps[i]) + "' não é um número válido");
        digitos += static_cast<char>(cps[i]);
    }
    int dv1, dv2;
    if (lidos == 9) {
        dv1 = ModuloOnze(digitos, {10, 9, 8, 7, 6, 5, 4, 3, 2});
        // The first check digit must be appended before the second is computed, as it takes the
        // last weight, 2. For 123456789 the first sum is 210, remainder 1, giving 10 and so 0; the
        // second is 255, remainder 2, giving 9.
        digitos += static_cast<char>('0' + dv1);
        dv2 = ModuloOnze(digitos, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
    } else {
        // For 112223330001 the sum is 102, remainder 3, so the first digit is 8; with it appended
        // the second sum is 120, remainder 10, so the second digit is 1.
        dv1 = ModuloOnze(digitos, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
        digitos += static_cast<char>('0' + dv1);
        dv2 = ModuloOnze(digitos, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
    }
    // The last two characters were never tested as digits: anything else there simply compares
    // unequal and gives false instead of raising.
    return cps[lidos] == static_cast<char32_t>('0' + dv1) && cps[lidos + 1] == static_cast<char32_t>('0' + dv2);
}

} // namespace sintegra
