#include "core/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace core {

namespace {

const char* IconvName(int codePage) {
    switch (codePage) {
        case 1252: return "CP1252";
        case 437: return "CP437";
        case 850: return "CP850";
        case 852: return "CP852";
        case 860: return "CP860";
        case 28591: return "ISO-8859-1";
        case 65001: return "UTF-8";
        default: return nullptr;
    }
}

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
        const char* name = IconvName(codePage);
        if (!name) throw Exception("Página de código não suportada: " + std::to_string(codePage));
        slot = std::make_unique<IconvHandle>();
        slot->cd = toUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
        if (slot->cd == reinterpret_cast<iconv_t>(-1))
            throw Exception("Página de código não suportada: " + std::to_string(codePage));
    }
    iconv(slot->cd, nullptr, nullptr, nullptr, nullptr);   // reset shift state
    return slot->cd;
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
    if (codePage == 65001 || IsAscii(text)) return std::string(text);
    iconv_t cd = Converter(codePage, false);
    std::string out;
    out.reserve(text.size());
    const char* in = text.data();
    size_t left = text.size();
    while (!Run(cd, in, left, out)) {
        // A character the code page lacks (or a broken UTF-8 byte): one '?'
        // stands for it. The C1 controls that Windows-1252 leaves undefined
        // pass through as their own byte, as Windows does.
        std::string_view rest(in, left);
        std::string one = Copy(rest, 1, 1);
        size_t skip = one.empty() ? 1 : one.size();
        char32_t cp = CharAt(rest, 1);
        if (codePage == 1252 && (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D))
            out.push_back(static_cast<char>(cp));
        else
            out.push_back('?');
        in += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    if (codePage == 65001 || IsAscii(bytes)) return std::string(bytes);
    iconv_t cd = Converter(codePage, true);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const char* in = bytes.data();
    size_t left = bytes.size();
    while (!Run(cd, in, left, out)) {
        // Bytes the code page leaves undefined become the code point of the
        // same number (U+0081 ...), so nothing is lost.
        out += FromCodePoint(static_cast<unsigned char>(*in));
        ++in;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string NormalizeToAnsi(std::string_view text) {
    return CodePageToUtf8(Utf8ToCodePage(text, 1252), 1252);
}

} // namespace core
