/*
 * Turns raw bytes into text by table lookup, six bits a character for base64 and four for
 * hexadecimal, with no state kept between calls.
 */
#include "core/Bytes.h"

namespace core {

std::string EncodeBase64(std::string_view data, std::size_t lineLength) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    const std::size_t chars = (data.size() + 2) / 3 * 4;
    std::string r;
    r.reserve(chars + (lineLength ? chars / lineLength * 2 : 0));
    std::size_t onLine = 0;
    auto put = [&](char c) {
        // Breaking before the next character, not after a full line, keeps CR LF off the end; '='
        // counts towards the line too.
        if (lineLength && onLine == lineLength) {
            r += "\r\n";
            onLine = 0;
        }
        r += c;
        ++onLine;
    };
    std::size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap around on inputs under two bytes.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    const std::size_t rest = data.size() - i;
    // One byte fills two characters, the low four bits of the second being zero: "M" (0x4D) gives
    // 19 and 16, so "TQ==".
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put('=');
        put('=');
    } else if (rest == 2) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put('=');
    }
    return r;
}

std::string BytesToHex(std::string_view bytes, bool upper) {
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string r;
    r.reserve(bytes.size() * 2);
    // Unsigned, so that bytes from 0x80 up don't give a negative index.
    for (unsigned char c : bytes) {
        r += digits[c >> 4];
        r += digits[c & 0x0F];
    }
    return r;
}

} // namespace core
