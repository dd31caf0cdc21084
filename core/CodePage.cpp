#include "core/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace core {

namespace {

// The printer and ANSI pages. ASCII text passes through them as it is, and a
// byte they leave undefined keeps its number on the way to UTF-8, as Windows
// does.
bool IsPrinterPage(int codePage) {
    switch (codePage) {
        case 1252: case 437: case 850: case 852: case 860: case 28591: case 65001: return true;
        default: return false;
    }
}

std::string IconvName(int codePage) {
    switch (codePage) {
        case 1252: return "CP1252";
        case 437: return "CP437";
        case 850: return "CP850";
        case 852: return "CP852";
        case 860: return "CP860";
        case 28591: return "ISO-8859-1";
        case 65001: return "UTF-8";
        case 20127: return "ASCII";
        case 1200: return "UTF-16LE";
        case 1201: return "UTF-16BE";
        case 28605: return "ISO-8859-15";
        default: break;
    }
    if (codePage >= 28592 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);   // the other Windows and DOS pages iconv knows
}

bool IsUtf16(int codePage) { return codePage == 1200 || codePage == 1201; }

// One converter per direction and code page per thread: iconv descriptors
// keep state and must not be shared between threads.
struct IconvHandle {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~IconvHandle() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

iconv_t Converter(int codePage, bool toUtf8) {
    thread_local std::map<std::pair<int, bool>, std::unique_ptr<IconvHandle>> cache;
    auto& slot = cache[{codePage, toUtf8}];
    if (!slot) {
        const std::string name = IconvName(codePage);
        iconv_t cd = toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            cache.erase({codePage, toUtf8});
            throw Exception("Página de código não suportada: " + std::to_string(codePage));
        }
        slot = std::make_unique<IconvHandle>();
        slot->cd = cd;
    }
    iconv(slot->cd, nullptr, nullptr, nullptr, nullptr);   // reset shift state
    return slot->cd;
}

// Writes out what a stateful encoding still holds at the end of the text.
void Flush(iconv_t cd, std::string& out) {
    char buf[64];
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
}

// Converts one chunk; returns false on an invalid or unmappable sequence,
// leaving in/inLeft at the offending position.
bool Run(iconv_t cd, const char*& in, size_t& inLeft, std::string& out) {
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, const_cast<char**>(&in), &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            return false;
        }
    }
    return true;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

std::string Utf8ToCodePage(std::string_view text, int codePage) {
    const bool printer = IsPrinterPage(codePage);
    if (codePage == 65001 || (printer && IsAscii(text))) return std::string(text);
    iconv_t cd = Converter(codePage, false);
    // '?' as the page writes it.
    const std::string question = codePage == 1200 ? std::string("?\0", 2)
                               : codePage == 1201 ? std::string("\0?", 2)
                                                  : std::string("?");
    std::string out;
    out.reserve(text.size());
    const char* in = text.data();
    size_t left = text.size();
    while (!Run(cd, in, left, out)) {
        // A character the code page lacks (or a broken UTF-8 byte): one '?'
        // stands for it. The C1 controls that Windows-1252 leaves undefined
        // pass through as their own byte, as Windows does.
        std::string_view rest(in, left);
        size_t skip = std::max<size_t>(1, CharByteLength(rest, 0));
        char32_t cp = CharAt(rest, 1);
        if (codePage == 1252 && (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D))
            out.push_back(static_cast<char>(cp));
        else
            out += question;
        in += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    Flush(cd, out);
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    const bool printer = IsPrinterPage(codePage);
    if (codePage == 65001 || (printer && IsAscii(bytes))) return std::string(bytes);
    iconv_t cd = Converter(codePage, true);
    const size_t unit = IsUtf16(codePage) ? 2 : 1;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const char* in = bytes.data();
    size_t left = bytes.size();
    while (!Run(cd, in, left, out)) {
        // Bytes a printer page leaves undefined become the code point of the
        // same number (U+0081 ...), so nothing is lost; on other pages an
        // undefined or cut-short unit becomes '?'.
        size_t skip = std::min(unit, left);
        if (printer)
            out += FromCodePoint(static_cast<unsigned char>(*in));
        else
            out.push_back('?');
        in += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    Flush(cd, out);
    return out;
}

namespace {

// The characters of U+0100 and above that Windows-1252 holds (its bytes
// 0x80 to 0x9F), sorted.
constexpr char32_t kAlem1252[] = {0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E, 0x0192, 0x02C6,
                                  0x02DC, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
                                  0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};

// Whether Windows-1252 holds the character, as the converter decides: Latin-1 from U+00A0, the 27 characters above, and the five C1
// controls its table leaves undefined, which pass as their own byte.
bool Em1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return true;
    if (cp < 0xA0) return cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D;
    return std::binary_search(std::begin(kAlem1252), std::end(kAlem1252), cp);
}

// Decodes one well-formed UTF-8 sequence at s[i]; 0 bytes when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t DecodificaUtf8(std::string_view s, size_t i, char32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
        cp = (static_cast<char32_t>(c & 0x1F) << 6) | (b(1) & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        cp = (static_cast<char32_t>(c & 0x0F) << 12) | (static_cast<char32_t>(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        cp = (static_cast<char32_t>(c & 0x07) << 18) | (static_cast<char32_t>(b(1) & 0x3F) << 12) |
             (static_cast<char32_t>(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string NormalizeToAnsi(std::string_view text) {
    // Well-formed UTF-8 is checked character by character without a
    // converter: a character the code page holds stays as it is, any other
    // becomes '?'. Broken UTF-8 takes the converters' way, which decides
    // how many bytes each '?' stands for.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t inicio = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        out.append(text.substr(inicio, i - inicio));
        if (i == text.size()) break;
        char32_t cp = 0;
        const size_t n = DecodificaUtf8(text, i, cp);
        if (n == 0) return CodePageToUtf8(Utf8ToCodePage(text, 1252), 1252);
        if (Em1252(cp))
            out.append(text.substr(i, n));
        else if (cp < 0xE0000 || cp > 0xE007F)   // the converter drops the tag characters
            out += '?';
        i += n;
    }
    return out;
}

} // namespace core
