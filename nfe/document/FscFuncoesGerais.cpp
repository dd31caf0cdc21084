/*
 * Gives the invoice code its shared text, number and date helpers: padding, line wrapping,
 * locale-independent conversion and character filters. Work that counts or compares characters is
 * done on code points, so that an accented letter counts as one, while accent removal works on
 * Windows-1252 bytes. Many functions are thin layers over the core library that fix the separators
 * or the argument order. Wrapping and justifying each run in stages, first splitting the text into
 * paragraphs or pieces and then joining the result. The only object kept between calls is the
 * constant set of format settings.
 */
#include "nfe/document/FscFuncoesGerais.h"

#include <cmath>
#include <vector>

#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "core/Text.h"

namespace nfe {

namespace {

// Windows-1252 position of one character, or -1 when the code page lacks it.
int AnsiPosition(char32_t cp) {
    // ASCII has the same positions in Windows-1252. Returning here also settles a real question
    // mark, so a "?" seen below can only be the substitute for a character the code page lacks.
    if (cp < 0x80) return static_cast<int>(cp);
    std::string bytes = core::Utf8ToCodePage(core::FromCodePoint(cp), 1252);
    if (bytes.size() != 1 || bytes[0] == '?') return -1;
    return static_cast<unsigned char>(bytes[0]);
}

std::u32string Repeat(char32_t c, int count) {
    // A negative count must be caught before the cast, which would turn it into an enormous size.
    return count > 0 ? std::u32string(static_cast<size_t>(count), c) : std::u32string();
}

// One piece of a text split at its separators: either a plain character or
// a whole separator occurrence.
struct Piece {
    bool Separator;
    char32_t Char;
};

// Scans from left to right without overlaps: "---" split at "--" gives one separator and one plain
// hyphen. An empty separator gives plain pieces only.
std::vector<Piece> SplitAtSeparators(const std::u32string& text, const std::u32string& sep) {
    std::vector<Piece> out;
    size_t i = 0;
    while (i < text.size()) {
        if (!sep.empty() && text.compare(i, sep.size(), sep) == 0) {
            out.push_back({true, 0});
            i += sep.size();
        } else {
            out.push_back({false, text[i]});
            ++i;
        }
    }
    return out;
}

// Trim on pieces: blanks and control characters go from both ends, separator
// pieces stop the trimming.
void TrimPieces(std::vector<Piece>& pieces) {
    // The Separator flag is what protects a blank that serves as a separator; by its character
    // alone it would be trimmed.
    auto blank = [](const Piece& p) { return !p.Separator && p.Char <= 0x20; };
    size_t b = 0, e = pieces.size();
    while (b < e && blank(pieces[b])) ++b;
    while (e > b && blank(pieces[e - 1])) --e;
    pieces = std::vector<Piece>(pieces.begin() + static_cast<std::ptrdiff_t>(b),
                                pieces.begin() + static_cast<std::ptrdiff_t>(e));
}

std::string CrLf(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // The text must reach this point with bare line feeds, since an existing CR LF pair would
        // receive a second CR. QuebrarLinhas reduces the pairs first.
        if (c == U'\n') out += U'\r';
        out += c;
    }
    return core::FromCodePoints(out);
}

// Wraps one paragraph (a text without line feeds) into lines of at most
// `width` characters.
void WrapParagraph(const std::u32string& par, size_t width, char32_t brk, bool dropLeading,
                   std::vector<std::u32string>& lines) {
    size_t p = 0;
    const size_t len = par.size();
    if (dropLeading)
        while (p < len && par[p] == brk) ++p;
    // An empty paragraph, or one whose characters were all dropped, still adds a line, which keeps
    // blank lines in the result.
    if (p >= len) {
        lines.emplace_back();
        return;
    }
    while (p < len) {
        // Past this test more than width characters remain, so reading par[e + 1] below stays
        // within the paragraph.
        if (len - p <= width) {
            lines.push_back(par.substr(p));
            break;
        }
        size_t e = p + width - 1;  // last character that fits
        size_t next;
        if (par[e + 1] == brk) {
            // The break falls just past the width: end here and drop it.
            lines.push_back(par.substr(p, width));
            next = e + 1;
        } else {
            // Walks back to the last break character that fits. "aaa bb cc" at width 5 gives "aaa
            // " and "bb cc": here the break character stays at the end of its line, unlike the
            // case above.
            size_t k = e;
            while (k > p && par[k] != brk) --k;
            // Reaching p means there is no break after the line's first character, so the word is
            // cut at the width to guarantee progress.
            if (k == p) {
                lines.push_back(par.substr(p, width));  // no break point: hard cut
                next = p + width;
            } else {
                lines.push_back(par.substr(p, k - p + 1));
                next = k + 1;
            }
        }
        while (next < len && par[next] == brk) ++next;
        p = next;
    }
}

}  // namespace

// ---- padding, cutting and layout ----

int TamanhoTexto(std::string_view texto) { return core::Length(texto); }

std::string PreencherADireita(std::string_view texto, int tamanho, char32_t caractere) {
    return core::PadRight(texto, tamanho, caractere);
}

std::string PreencherAEsquerda(std::string_view texto, int tamanho, char32_t caractere) {
    return core::PadLeft(texto, tamanho, caractere);
}

std::string Centralizar(std::string_view texto, int largura, char32_t caractere) {
    const int n = core::Length(texto);
    if (n >= largura) return core::Copy(texto, 1, largura);
    // The left side gets half of the spare room rounded down and PadRight supplies the rest: "abc"
    // in 6 has one fill character before it and two after.
    return core::PadRight(core::StringOfChar(caractere, (largura - n) / 2) + std::string(texto), largura, caractere);
}

// Justifies a text by replacing its separators with fill characters until it is largura long.
// Without a usable separator it falls back to padding on the right.
std::string PreencherNosSeparadores(std::string_view texto, int largura, std::string_view separador,
                                    char32_t caractere) {
    // Cutting first ensures that the plain characters never exceed largura, so the amount to
    // spread below is not negative.
    const std::string cut = core::Copy(texto, 1, largura);
    const std::u32string sep = core::ToCodePoints(separador);
    if (sep.empty()) return PreencherADireita(cut, largura, caractere);
    const bool sepIsFill = sep.size() == 1 && sep[0] == caractere;

    std::vector<Piece> pieces;
    int count = 0;
    if (sepIsFill) {
        // The separators are marked before trimming, so blanks that are
        // separators stay separators even at the ends.
        pieces = SplitAtSeparators(core::ToCodePoints(cut), sep);
        for (const Piece& p : pieces) count += p.Separator ? 1 : 0;
        if (count == 0) return PreencherADireita(cut, largura, caractere);
        TrimPieces(pieces);
    } else {
        for (const Piece& p : SplitAtSeparators(core::ToCodePoints(cut), sep)) count += p.Separator ? 1 : 0;
        if (count == 0) return PreencherADireita(cut, largura, caractere);
        // Trimming can remove separators that contain blanks, so they are counted again; a count
        // of zero has to leave before the division below.
        pieces = SplitAtSeparators(core::ToCodePoints(core::Trim(cut)), sep);
        count = 0;
        for (const Piece& p : pieces) count += p.Separator ? 1 : 0;
        if (count == 0) {
            std::u32string plain;
            for (const Piece& p : pieces) plain += p.Char;
            return PreencherADireita(core::FromCodePoints(plain), largura, caractere);
        }
    }

    int plainChars = 0;
    for (const Piece& p : pieces) plainChars += p.Separator ? 0 : 1;
    const int total = largura - plainChars;  // fill characters to spread
    // "a|b|c" at width 10 with "." as fill has 3 plain characters and 7 to spread over 2
    // separators: share is 3 and extra is 1, giving "a...b....c".
    const int share = total / count;
    const int extra = total - share * count;  // the last `extra` separators get one more
    std::u32string out;
    int index = 0;
    for (const Piece& p : pieces) {
        if (p.Separator) {
            ++index;
            out += Repeat(caractere, share + (index > count - extra ? 1 : 0));
        } else {
            out += p.Char;
        }
    }
    return core::FromCodePoints(out);
}

std::string PreencherComZeros(std::string_view texto, int tamanho) {
    return PreencherAEsquerda(core::Trim(texto), tamanho, U'0');
}

std::string InteiroComZerosAEsquerda(int64_t valor, int tamanho) {
    return PreencherComZeros(std::to_string(valor), tamanho);
}

std::string InteiroParaTextoComZeros(int64_t valor, int tamanho) { return InteiroComZerosAEsquerda(valor, tamanho); }

std::string RemoverZerosAEsquerda(std::string_view texto) {
    // Stopping before the last character keeps a zero for an all-zero text: "007" gives "7" and
    // "000" gives "0". Empty text stays empty.
    size_t i = 0;
    while (i + 1 < texto.size() && texto[i] == '0') ++i;
    return std::string(texto.substr(i));
}

std::string QuebrarLinhas(std::string_view texto, int largura, char32_t caractereQuebra) {
    const std::u32string text =
        core::ToCodePoints(core::StringReplaceAll(NormalizarParaAnsi(texto), "\r\n", "\n"));
    // Without a positive width there is no wrapping, but line breaks are still brought to CR LF.
    if (largura <= 0) return CrLf(text);
    std::vector<std::u32string> lines;
    size_t start = 0;
    bool first = true;
    while (true) {
        size_t lf = text.find(U'\n', start);
        std::u32string par = text.substr(start, lf == std::u32string::npos ? std::u32string::npos : lf - start);
        // Only the first paragraph keeps its leading break characters; the later ones lose them.
        WrapParagraph(par, static_cast<size_t>(largura), caractereQuebra, !first, lines);
        first = false;
        // The test comes after wrapping, so a text that ends in a line feed adds a last empty
        // paragraph and keeps its final break.
        if (lf == std::u32string::npos) break;
        start = lf + 1;
    }
    std::u32string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += U'\n';
        joined += lines[i];
    }
    return CrLf(joined);
}

std::string TrocarQuebrasDeLinha(std::string_view texto, std::string_view separador) {
    // A text of nothing but blanks and line breaks comes back unchanged, so it does not turn into
    // a row of separators.
    if (texto.find_first_of("\r\n") == std::string_view::npos || core::Trim(texto).empty())
        return std::string(texto);
    // Joining CR LF first makes the pair count as one break: with ";" it gives one semicolon, not
    // two.
    const std::string lf = core::StringReplaceAll(texto, "\r\n", "\n");
    // One pass, so a separator that itself holds CR or LF is never replaced again.
    std::string out;
    out.reserve(lf.size());
    for (char c : lf) {
        if (c == '\n' && separador != "\n")
            out += separador;
        else if (c == '\r' && separador != "\r")
            out += separador;
        else
            out += c;
    }
    return out;
}

// ---- numbers ----

double TextoParaFloat(std::string_view texto) {
    const std::string trimmed = core::Trim(texto);
    // Comma and point both serve as the decimal separator, and neither marks thousands: "1,5" is
    // 1.5 and "1.234" is 1.234. The error message shows the text before this change.
    std::string normal = trimmed;
    for (char& c : normal)
        if (c == ',') c = '.';
    double out = 0.0;
    if (!core::TryTextToFloat(normal, out, '.'))
        throw core::EConvertError("'" + trimmed + "' não é um valor de ponto flutuante válido");
    return out;
}

double TextoParaFloatPadrao(std::string_view texto, double padrao) {
    if (texto.empty()) return padrao;
    try {
        return TextoParaFloat(texto);
    } catch (const core::EConvertError&) {
        return padrao;
    }
}

std::string FloatParaTexto(double valor, char separadorDecimal, std::string_view mascara) {
    return core::FormatFloat(mascara, valor, separadorDecimal, '\0');
}

std::string FloatParaTexto(char separadorDecimal, std::string_view mascara, double valor) {
    return FloatParaTexto(valor, separadorDecimal, mascara);
}

std::string MascaraDecimal(int decimais, bool separadorMilhar) {
    // Zero or fewer decimals give "0", even when the thousands separator is asked for; otherwise 2
    // decimals with it give ",0.00".
    if (decimais <= 0) return "0";
    std::string r = separadorMilhar ? ",0." : "0.";
    r.append(static_cast<size_t>(decimais), '0');
    return r;
}

std::string FormatarFloatBR(double valor, std::string_view mascara) {
    const std::string mask = mascara.empty() ? MascaraDecimal(2, true) : std::string(mascara);
    return core::FormatFloat(mask, valor, ',', '.');
}

int CompararValores(double valor1, double valor2, double tolerancia) {
    // Rounding to nine decimals removes binary noise: 0.1 + 0.2 against 0.3 compares as equal even
    // with tolerance 0.
    const double diferenca = core::RoundHalfAwayFromZero(std::fabs(valor1 - valor2), 9);
    if (diferenca <= tolerancia) return 0;
    return valor1 >= valor2 ? 1 : -1;
}

// The comparison is exact, without the tolerance of CompararValores, so a tiny remainder counts as
// not zero.
bool FloatEhZero(double valor) { return valor == 0.0; }

bool FloatNaoZero(double valor) { return !FloatEhZero(valor); }

// ---- dates ----

std::string FormatarDataHoraBR(core::TDateTime dataHora, std::string_view mascara) {
    return core::FormatDateTime(mascara.empty() ? std::string_view("DD/MM/YYYY hh:nn:ss") : mascara, dataHora, '/',
                                ':');
}

std::string FormatarDataHoraBR(std::string_view mascara, core::TDateTime dataHora) {
    return FormatarDataHoraBR(dataHora, mascara);
}

std::string FormatarDataBR(core::TDateTime data, std::string_view mascara) {
    // The time is removed before formatting, so a mask that asks for hours shows midnight.
    return FormatarDataHoraBR(core::DateOf(data), mascara.empty() ? std::string_view("DD/MM/YYYY") : mascara);
}

std::string FormatarDataBR(std::string_view mascara, core::TDateTime data) { return FormatarDataBR(data, mascara); }

core::TDateTime TextoParaDataHora(std::string_view texto) {
    const std::string s = core::Trim(texto);
    // Reads fixed positions in the form yyyymmddhhnnss, with missing parts as 0: "20240131" is
    // midnight of that day. An impossible date such as "20240231" gives a default TDateTime
    // instead of an exception.
    auto part = [&](int index, int count) { return core::StrToIntDef(core::Copy(s, index, count), 0); };
    core::TDateTime out;
    if (!core::TryEncodeDateTime(part(1, 4), part(5, 2), part(7, 2), part(9, 2), part(11, 2), part(13, 2), 0, out))
        return core::TDateTime();
    return out;
}

const TFormatSettings& FormatSettingsDoProcesso() {
    // Built once on first use and constant afterwards; CriarFormatSettings hands out copies that
    // callers may change freely.
    static const TFormatSettings settings{};
    return settings;
}

void CriarFormatSettings(TFormatSettings& formatSettings) { formatSettings = FormatSettingsDoProcesso(); }

TFormatSettings CriarFormatSettings() { return FormatSettingsDoProcesso(); }

// ---- character tests and filters ----

bool EhDigito(char32_t c) { return c >= U'0' && c <= U'9'; }

bool EhLetra(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool EhLetraOuDigito(char32_t c) { return EhDigito(c) || EhLetra(c); }

bool TodosDigitos(std::string_view texto) {
    // Empty text is refused here, so callers may convert or index after a true result without a
    // separate test for emptiness.
    if (texto.empty()) return false;
    for (char c : texto)
        if (!EhDigito(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string SomenteDigitos(std::string_view texto) { return core::DigitsOnly(texto); }

std::string SomenteLetrasEDigitos(std::string_view texto) {
    std::string out;
    // Each byte of an accented letter fails the ASCII test, so the whole letter disappears: "ação"
    // gives "ao".
    for (char c : texto)
        if (EhLetraOuDigito(static_cast<unsigned char>(c))) out += c;
    return out;
}

TConjuntoCaracteres ConjuntoDeCaracteres(std::string_view caracteres) {
    TConjuntoCaracteres set;
    for (char32_t cp : core::ToCodePoints(caracteres)) {
        int pos = AnsiPosition(cp);
        // Bits are indexed by Windows-1252 position, 0 to 255. Characters outside that code page
        // are left out of the set, and SomenteCaracteresDoConjunto drops them from the text by the
        // same test.
        if (pos >= 0) set.set(static_cast<size_t>(pos));
    }
    return set;
}

std::string SomenteCaracteresDoConjunto(std::string_view texto, const TConjuntoCaracteres& conjunto) {
    std::u32string out;
    for (char32_t cp : core::ToCodePoints(texto)) {
        int pos = AnsiPosition(cp);
        if (pos >= 0 && conjunto.test(static_cast<size_t>(pos))) out += cp;
    }
    return core::FromCodePoints(out);
}

bool TextoVazio(std::string_view texto) { return texto.empty(); }

bool TextoPreenchido(std::string_view texto) { return !texto.empty(); }

std::string RemoverAcentos(std::string_view texto) {
    std::string bytes = core::Utf8ToAnsi(texto);
    for (char& c : bytes) {
        const unsigned char b = static_cast<unsigned char>(LetraSemAcento(c));
        // Besides printable ASCII, only backspace, LF and CR remain; a tab or a symbol without a
        // plain letter becomes a blank. One byte replaces one byte, so the character count stays
        // that of the converted text.
        const bool keep = b == 8 || b == 10 || b == 13 || (b >= 32 && b <= 126);
        c = keep ? static_cast<char>(b) : ' ';
    }
    return bytes;  // only ASCII is left, which is the same in UTF-8
}

char LetraSemAcento(char c) {
    // Expects one Windows-1252 byte, not UTF-8: 195 (Ã) gives 'A' and 231 (ç) gives 'c'. Bytes
    // outside the ranges return as they came, and RemoverAcentos then blanks those above 126.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 192 && b <= 196) return 'A';
    if (b == 199) return 'C';
    if (b >= 200 && b <= 203) return 'E';
    if (b >= 204 && b <= 207) return 'I';
    if (b == 209) return 'N';
    if (b >= 210 && b <= 214) return 'O';
    if (b >= 217 && b <= 220) return 'U';
    if (b >= 224 && b <= 228) return 'a';
    if (b == 231) return 'c';
    if (b >= 232 && b <= 235) return 'e';
    if (b >= 236 && b <= 239) return 'i';
    if (b == 241) return 'n';
    if (b >= 242 && b <= 246) return 'o';
    if (b >= 249 && b <= 252) return 'u';
    return c;
}

std::string NormalizarParaAnsi(std::string_view texto) { return core::NormalizeToAnsi(texto); }

std::string TextoNativo(std::string_view texto) { return std::string(texto); }

}  // namespace nfe
