/*
 * Checks the data of a printed barcode and turns it into a string of modules, one character for
 * each bar or space unit. ConferirBarras returns the reason why data does not fit its system, and
 * DesenharBarras builds the modules and the legend. The drawing side indexes its tables straight
 * from the digits and tests little itself, so data has to pass ConferirBarras first. Both sides
 * share the EAN check digit and the Code 128 parser, so what is checked and what is drawn follow
 * the same reading. Nothing is kept between calls.
 */
#include "tests/receipt/escpos/EscPosBarras.h"

#include <algorithm>
#include <array>
#include <vector>

namespace escpostest {

namespace {

// True for an empty string too, so each caller also tests the length or emptiness.
bool Digitos(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool TamanhoEntre(const std::string& s, size_t a, size_t b) { return s.size() >= a && s.size() <= b; }

// EAN/UPC check digit of the digits given (without it).
char DigitoEan(const std::string& d) {
    // For 789123456789 the weighted sum, taken from the right, is 135; 135 % 10 is 5 and 10 - 5
    // gives the check digit 5.
    int soma = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        const int peso = ((d.size() - i) % 2) ? 3 : 1;   // the digit next to the check digit weighs 3
        soma += (d[i] - '0') * peso;
    }
    // The outer % 10 turns the 10 that a sum ending in 0 would give into the digit 0.
    return static_cast<char>('0' + (10 - soma % 10) % 10);
}

constexpr std::array<const char*, 10> kEanL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
// Parity of the left half by the first digit of an EAN-13: L or G per digit.
constexpr std::array<const char*, 10> kParidade = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                   "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Right-half code: the left code with every module inverted, so 0 goes from 0001101 to 1110010.
// The argument must be a digit, since it indexes the table unchecked.
std::string EanR(char d) {
    std::string r = kEanL[d - '0'];
    for (char& c : r) c = c == '0' ? '1' : '0';
    return r;
}
// The right code read backwards: 0 becomes 0100111.
std::string EanG(char d) {
    std::string r = EanR(d);
    std::reverse(r.begin(), r.end());
    return r;
}

// The 13 digits with their check digit; the left half coded by the first.
std::string ModulosEan13(const std::string& d13) {
    // 95 modules in all: 3 of guard, 6 x 7, 5 in the centre, 6 x 7 and 3 of guard.
    std::string m = "101";
    // The first digit gets no bars of its own; it shows only in the choice of L or G codes. A
    // leading 7 gives LGLGLG, so the 2nd, 4th and 6th digits of the left half use G; a leading 0
    // gives all L, which is what makes UPC-A a case of EAN-13.
    for (int i = 1; i <= 6; ++i) m += kParidade[d13[0] - '0'][i - 1] == 'L' ? kEanL[d13[i] - '0'] : EanG(d13[i]);
    m += "01010";
    for (int i = 7; i <= 12; ++i) m += EanR(d13[i]);
    return m + "101";
}

std::string ModulosEan8(const std::string& d8) {
    // 67 modules: 3 + 4 x 7 + 5 + 4 x 7 + 3. All eight digits have bars, so no parity pattern is
    // needed.
    std::string m = "101";
    for (int i = 0; i < 4; ++i) m += kEanL[d8[i] - '0'];
    m += "01010";
    for (int i = 4; i < 8; ++i) m += EanR(d8[i]);
    return m + "101";
}

// Bar and space widths of the 107 Code 128 symbols (106 is the stop).
constexpr std::array<const char*, 107> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Widths alternate bar and space, starting with a bar: "212222" gives 11011001100, 11 modules. The
// stop symbol has a seventh width, so it ends in a bar and takes 13.
std::string ModulosDeLarguras(const char* larguras) {
    std::string m;
    bool preto = true;
    for (const char* p = larguras; *p; ++p, preto = !preto) m.append(static_cast<size_t>(*p - '0'), preto ? '1' : '0');
    return m;
}

// Code 128 in the printer's notation: "{A", "{B", "{C" choose the code set,
// "{S" shifts one character, "{1".."{4" are FNC1..FNC4, "{{" is "{". The
// symbol values, or an error.
bool ValoresCode128(const std::string& dados, std::vector<int>& valores, std::string& legenda, std::string& erro) {
    if (dados.size() < 2 || dados[0] != '{' || dados[1] < 'A' || dados[1] > 'C') {
        erro = "Code 128 sem \"{A\", \"{B\" ou \"{C\" no início";
        return false;
    }
    char conjunto = dados[1];
    // The start symbols are 103, 104 and 105 for sets A, B and C.
    valores.push_back(103 + (conjunto - 'A'));
    bool shift = false;
    for (size_t i = 2; i < dados.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(dados[i]);
        if (c == '{') {
            if (i + 1 >= dados.size()) { erro = "Code 128 termina em \"{\""; return false; }
            const char f = dados[++i];
            if (f >= 'A' && f <= 'C') {
                // Naming the set already in use adds no symbol; only a real change costs one.
                if (f != conjunto) valores.push_back(f == 'A' ? 101 : f == 'B' ? 100 : 99);
                conjunto = f;
                continue;
            }
            // A shift swaps A and B for one character, so it has no meaning in set C.
            if (f == 'S') { if (conjunto == 'C') { erro = "Code 128: {S no conjunto C"; return false; } valores.push_back(98); shift = true; continue; }
            if (f == '1') { valores.push_back(102); continue; }
            if ((f == '2' || f == '3') && conjunto != 'C') { valores.push_back(f == '2' ? 97 : 96); continue; }
            // FNC4 reuses the value that would switch to the set already in use: 101 in A, 100 in
            // B.
            if (f == '4' && conjunto != 'C') { valores.push_back(conjunto == 'A' ? 101 : 100); continue; }
            // For "{{" the code falls through: c still holds the first brace and i stands on the
            // second, so a single brace is encoded below. Only set B has a symbol for it; A and C
            // reject byte 123.
            if (f != '{') { erro = std::string("Code 128: função \"{") + f + "\" desconhecida"; return false; }
        }
        char atual = conjunto;
        if (shift && conjunto != 'C') atual = conjunto == 'A' ? 'B' : 'A';
        shift = false;
        if (atual == 'C') {
            if (c > 99) { erro = "Code 128: valor acima de 99 no conjunto C"; return false; }
            // In set C one byte carries two digits: byte 7 is symbol 7 and reads "07" in the
            // legend.
            valores.push_back(c);
            legenda += static_cast<char>('0' + c / 10);
            legenda += static_cast<char>('0' + c % 10);
        } else if (atual == 'A') {
            if (c >= 96 && c <= 127) { erro = "Code 128: minúscula no conjunto A"; return false; }
            // Set A puts the control characters after the printable ones: byte 13 becomes 77,
            // while "A" (65) becomes 33. Control characters are encoded but left out of the
            // legend.
            valores.push_back(c < 32 ? c + 64 : c - 32);
            if (c >= 32) legenda += static_cast<char>(c);
        } else {
            if (c < 32) { erro = "Code 128: caractere de controle no conjunto B"; return false; }
            valores.push_back(c - 32);
            if (c < 127) legenda += static_cast<char>(c);
        }
    }
    // The start symbol and the first one after it both weigh 1, then 2, 3 and so on. For "{BA" the
    // values are 104 and 33, the sum is 137 and the check symbol 137 % 103 = 34, followed by the
    // stop.
    int soma = valores[0];
    for (size_t i = 1; i < valores.size(); ++i) soma += valores[i] * static_cast<int>(i);
    valores.push_back(soma % 103);
    valores.push_back(106);
    return true;
}

} // namespace

std::string ConferirBarras(char sistema, const std::string& d) {
    const auto maiusculasCode39 = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' ||
               c == '+' || c == '-' || c == '.' || c == '/';
    };
    // With its check digit, the digit must be right.
    const auto ean = [&](size_t semDigito, const char* tamanhos) -> std::string {
        if (!Digitos(d) || !TamanhoEntre(d, semDigito, semDigito + 1)) return tamanhos;
        // Reached only with the right length, so a longer string has exactly one extra digit, the
        // check digit.
        if (d.size() > semDigito && DigitoEan(d.substr(0, semDigito)) != d.back()) return "dígito verificador errado";
        return "";
    };
    switch (sistema) {
        case 'A': return ean(11, "UPC-A pede 11 ou 12 dígitos");
        case 'B': return Digitos(d) && (TamanhoEntre(d, 6, 8) || TamanhoEntre(d, 11, 12)) ? "" : "UPC-E pede 6, 7, 8, 11 ou 12 dígitos";
        case 'C': return ean(12, "EAN-13 pede 12 ou 13 dígitos");
        case 'D': return ean(7, "EAN-8 pede 7 ou 8 dígitos");
        case 'E': return !d.empty() && std::all_of(d.begin(), d.end(), maiusculasCode39) ? "" : "CODE39 com caractere inválido";
        // ITF interleaves its digits two by two, hence the even count.
        case 'F': return !d.empty() && Digitos(d) && d.size() % 2 == 0 ? "" : "ITF pede um número par de dígitos";
        case 'G': {
            const bool ok = d.size() >= 2 && std::all_of(d.begin(), d.end(), [](unsigned char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || c == '$' ||
                       c == '+' || c == '-' || c == '.' || c == '/' || c == ':';
            });
            return ok ? "" : "CODABAR com caractere inválido";
        }
        case 'H': return !d.empty() && std::all_of(d.begin(), d.end(), [](unsigned char c) { return c < 128; }) ? "" : "CODE93 com caractere acima de 127";
        case 'I': {
            if (d.size() < 2) return "Code 128 pede ao menos 2 bytes";
            std::vector<int> v;
            std::string legenda, erro;
            // The result can be ignored because erro stays empty on success; the symbols and
            // legend are thrown away here.
            ValoresCode128(d, v, legenda, erro);
            return erro;
        }
        default: return "sistema de código de barras desconhecido";
    }
}

TBarrasDesenho DesenharBarras(char sistema, const std::string& d) {
    TBarrasDesenho r;
    if (sistema == 'A' || sistema == 'C') {
        // UPC-A is drawn as EAN-13 with a 0 in front. The check digit stays the same, because
        // weights count from the right and the 0 adds nothing; the legend drops the 0 again.
        std::string d13 = sistema == 'A' ? "0" + d : d;
        const bool semDigito = d13.size() == 12;
        if (semDigito) d13 += DigitoEan(d13);
        r.Modulos = ModulosEan13(d13);
        r.Legenda = sistema == 'A' ? d13.substr(1) : d13;
    } else if (sistema == 'D') {
        std::string d8 = d;
        if (d8.size() == 7) d8 += DigitoEan(d8);
        r.Modulos = ModulosEan8(d8);
        r.Legenda = d8;
    } else if (sistema == 'I') {
        std::vector<int> valores;
        std::string erro;
        // On an error Modulos stays empty, though the legend may already hold the characters read
        // before it.
        if (ValoresCode128(d, valores, r.Legenda, erro))
            for (int v : valores) r.Modulos += ModulosDeLarguras(kCode128[static_cast<size_t>(v)]);
    } else {
        // Empty Modulos tells the drawing code to put a hatched box in place of bars.
        r.Legenda = d;
    }
    return r;
}

} // namespace escpostest
