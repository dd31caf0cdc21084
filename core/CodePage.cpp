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

std::string NormalizeToAnsi(std::string_view text) {
    return CodePageToUtf8(Utf8ToCodePage(text, 1252), 1252);
}

} // namespace core
