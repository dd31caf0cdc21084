/*
 * Implements character-based string operations on top of UTF-8 bytes. CharByteLength decides where
 * a character ends, and the counting, slicing, decoding and Latin-1 case functions step by its
 * result, so they agree that a malformed byte is one character. Functions that take 1-based
 * positions turn them into byte offsets with ByteOffset first. Searching, trimming and ASCII
 * folding work on the bytes directly. No state is kept between calls.
 */
#include "core/Text.h"

#include <charconv>
#include <limits>

#include "core/Exceptions.h"

namespace core {

size_t CharByteLength(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 1;
    // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so these
    // and stray continuation bytes end up as length 1.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else return 1;
    // A sequence cut off by the end of the text counts its lead byte alone; the test also keeps
    // the reads below in bounds.
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    // Reject overlongs and surrogates.
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xE0 && c1 < 0xA0) return 1;
    if (c == 0xED && c1 >= 0xA0) return 1;
    if (c == 0xF0 && c1 < 0x90) return 1;
    // F4 followed by 90 or more would lie above U+10FFFF.
    if (c == 0xF4 && c1 >= 0x90) return 1;
    return n;
}

namespace {

// A length of 1 means either ASCII or a malformed byte, and the high bit tells them apart. Here
// and in DecodeAt, n must be what CharByteLength returned for i.
bool ValidSeq(std::string_view s, size_t i, size_t n) {
    return n > 1 || static_cast<unsigned char>(s[i]) < 0x80;
}

char32_t DecodeAt(std::string_view s, size_t i, size_t n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (n == 1) return c < 0x80 ? c : 0xFFFD;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F, so
    // cp goes 0x2, 0x82, 0x20AC.
    char32_t cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Takes an unsigned byte because bytes of multi-byte characters, 0x80 and above, would be negative
// in a signed char and pass as trimmable.
bool IsTrimmable(unsigned char c) { return c <= 0x20; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Skips blanks (U+0020 only, not tabs), reads one sign and accumulates the magnitude unsigned. out
// is written only on success.
template <class Int>
bool TryParseInt(std::string_view s, Int& out) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    if (b == e) return false;
    bool neg = false;
    if (s[b] == '+' || s[b] == '-') { neg = s[b] == '-'; ++b; }
    if (b == e) return false;
    using U = std::make_unsigned_t<Int>;
    U acc = 0;
    // The negative side reaches one further: for a 32-bit int the limit is 2147483648 instead of
    // 2147483647.
    const U limit = neg ? static_cast<U>(std::numeric_limits<Int>::max()) + 1 : static_cast<U>(std::numeric_limits<Int>::max());
    for (size_t i = b; i < e; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        U d = static_cast<U>(s[i] - '0');
        // Tested before multiplying, so acc cannot wrap. With limit 2147483647 and acc 214748364,
        // a digit 7 passes, but 8 fails because (limit - 8) / 10 is 214748363.
        if (acc > (limit - d) / 10) return false;
        acc = acc * 10 + d;
    }
    // Negating in the unsigned type also covers the minimum value, whose magnitude does not fit in
    // Int.
    out = neg ? static_cast<Int>(U(0) - acc) : static_cast<Int>(acc);
    return true;
}

} // namespace

int Length(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++n) i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : CharByteLength(s, i);
    return n;
}

size_t ByteOffset(std::string_view s, int pos) {
    size_t i = 0;
    // A pos below 1 skips the loop and gives offset 0, the same as pos 1.
    for (int p = 1; p < pos && i < s.size(); ++p) i += CharByteLength(s, i);
    return i;
}

std::string Copy(std::string_view s, int index, int count) {
    if (count <= 0) return {};
    if (index < 1) {
        // Delphi's Copy treats an index below 1 as 1.
        index = 1;
    }
    // Both ends fall on character boundaries: Copy("ação", 2, 2) takes bytes 1 to 4, which is
    // "çã".
    size_t b = ByteOffset(s, index);
    if (b >= s.size()) return {};
    size_t e = b;
    for (int k = 0; k < count && e < s.size(); ++k) e += CharByteLength(s, e);
    return std::string(s.substr(b, e - b));
}

int Pos(std::string_view sub, std::string_view s, int offset) {
    if (sub.empty() || offset < 1) return 0;
    size_t b = ByteOffset(s, offset);
    if (b > s.size()) return 0;
    size_t f = s.find(sub, b);
    if (f == std::string_view::npos) return 0;
    // The hit is a byte offset, so the characters before it are counted from the start of s, not
    // from offset: "o" in "ação" is found at byte 5 and gives 4.
    return Length(s.substr(0, f)) + 1;
}

std::string Delete(std::string_view s, int index, int count) {
    // An index below 1 deletes nothing here, whereas Copy takes it as 1.
    if (count <= 0 || index < 1) return std::string(s);
    size_t b = ByteOffset(s, index);
    if (b >= s.size()) return std::string(s);
    size_t e = b;
    for (int k = 0; k < count && e < s.size(); ++k) e += CharByteLength(s, e);
    std::string r(s.substr(0, b));
    r.append(s.substr(e));
    return r;
}

std::u32string ToCodePoints(std::string_view s) {
    std::u32string r;
    // The byte count is an upper bound for the number of characters, so the string does not
    // regrow.
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = CharByteLength(s, i);
        r.push_back(ValidSeq(s, i, n) ? DecodeAt(s, i, n) : char32_t(0xFFFD));
        i += n;
    }
    return r;
}

std::string FromCodePoint(char32_t cp) {
    std::string r;
    // Surrogates and values above U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        r.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For example U+00E7 (ç) gives 0xC0 | 3 and 0x80 | 0x27, the bytes C3 A7.
        r.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        r.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        r.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        r.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return r;
}

std::string FromCodePoints(std::u32string_view cps) {
    std::string r;
    r.reserve(cps.size());
    for (char32_t c : cps) r += FromCodePoint(c);
    return r;
}

char32_t CharAt(std::string_view s, int pos) {
    if (pos < 1) return 0;
    size_t b = ByteOffset(s, pos);
    // A U+0000 stored in the text also returns 0, so the result alone does not tell it from a
    // position outside.
    if (b >= s.size()) return 0;
    size_t n = CharByteLength(s, b);
    return ValidSeq(s, b, n) ? DecodeAt(s, b, n) : char32_t(0xFFFD);
}

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = CharByteLength(s, i);
        if (!ValidSeq(s, i, n)) return false;
        i += n;
    }
    return true;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsTrimmable(static_cast<unsigned char>(s[b]))) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsTrimmable(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(0, e));
}

std::string StringOfChar(char32_t c, int count) {
    std::string r;
    if (count <= 0) return r;
    if (c < 0x80) return std::string(static_cast<size_t>(count), static_cast<char>(c));
    std::string one = FromCodePoint(c);
    r.reserve(one.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) r += one;
    return r;
}

std::string PadRight(std::string_view s, int len, char32_t fill) {
    if (len <= 0) return {};
    int n = Length(s);
    if (n >= len) return Copy(s, 1, len);
    // Widths are in characters, so the result can have more than len bytes: "ção" is already five
    // bytes, yet padding it to 5 adds two blanks.
    return std::string(s) + StringOfChar(fill, len - n);
}

std::string PadLeft(std::string_view s, int len, char32_t fill) {
    if (len <= 0) return {};
    int n = Length(s);
    // The start is kept even though the padding goes on the left: PadLeft("12345", 3) gives "123".
    if (n >= len) return Copy(s, 1, len);
    return StringOfChar(fill, len - n) + std::string(s);
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    // ASCII folding never changes the byte length, so texts of different sizes cannot match.
    // Accented letters must be equal byte for byte: "é" and "É" differ.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

namespace {
// Latin-1 letters: lower case U+00E0..U+00FE (but U+00F7) map to U+00C0..
// U+00DE; U+00FF (ÿ) has its upper case outside Latin-1 and stays.
char32_t LatinUpper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}
char32_t LatinLower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // U+00D7 is the multiplication sign, not a letter, just as U+00F7 is the division sign in
    // LatinUpper.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
} // namespace

std::string AnsiUpperCase(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = CharByteLength(s, i);
        if (n == 1) {
            // Malformed bytes also come here and are copied unchanged; decoding them would have
            // replaced them with U+FFFD.
            r.push_back(AsciiUpper(s[i]));
        } else {
            r += FromCodePoint(LatinUpper(DecodeAt(s, i, n)));
        }
        i += n;
    }
    return r;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = CharByteLength(s, i);
        if (n == 1) {
            r.push_back(AsciiLower(s[i]));
        } else {
            r += FromCodePoint(LatinLower(DecodeAt(s, i, n)));
        }
        i += n;
    }
    return r;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty from would match at i without moving it on, and the loop would never end.
    if (from.empty()) return std::string(s);
    std::string r;
    r.reserve(s.size());
    size_t i = 0;
    for (;;) {
        size_t f = s.find(from, i);
        if (f == std::string_view::npos) break;
        r.append(s.substr(i, f - i));
        r.append(to);
        // The search resumes in s after the match, so inserted text is not searched again and
        // matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
        i = f + from.size();
    }
    r.append(s.substr(i));
    return r;
}

std::string DigitsOnly(std::string_view s) {
    // Sized for the case where all bytes are digits, then cut to the n written.
    std::string r(s.size(), '\0');
    size_t n = 0;
    for (char c : s)
        if (c >= '0' && c <= '9') r[n++] = c;
    r.resize(n);
    return r;
}

std::string ControlsToBlanks(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            r.push_back(' ');
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            r.push_back(' ');   // U+0080 to U+009F: two bytes, one character
            ++i;
        } else {
            // Bytes 0x80 to 0x9F are controls only after 0xC2. Elsewhere they can belong to a
            // letter, as 0x89 does in "É" (C3 89), and are copied.
            r.push_back(static_cast<char>(c));
        }
    }
    return r;
}

int CountOccurrences(std::string_view sub, std::string_view s) {
    // An empty sub would be found at the same place again and again, so the loop below needs this
    // exit.
    if (sub.empty()) return 0;
    int n = 0;
    for (size_t i = s.find(sub); i != std::string_view::npos; i = s.find(sub, i + sub.size())) ++n;
    return n;
}

bool TryStrToInt(std::string_view s, int& out) { return TryParseInt<int>(s, out); }
bool TryStrToInt64(std::string_view s, int64_t& out) { return TryParseInt<int64_t>(s, out); }

int StrToInt(std::string_view s) {
    int v;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    return v;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    return v;
}

int StrToIntDef(std::string_view s, int def) {
    int v;
    // A number out of range gives def too; it is not clamped to the nearest limit.
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> r;
    size_t i = 0, start = 0;
    while (i < s.size()) {
        if (s[i] == '\r' || s[i] == '\n') {
            r.emplace_back(s.substr(start, i - start));
            // Steps over the LF of a CR LF pair, which would otherwise count as a second break and
            // add an empty line.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Adds the text after the last break. "a\r\n" leaves nothing there and gives one entry, and an
    // empty s gives an empty list.
    if (start < s.size()) r.emplace_back(s.substr(start));
    return r;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string r;
    for (const auto& l : lines) {
        r += l;
        r += "\r\n";
    }
    return r;
}

// The result points into the storage of s and is valid only as long as that is.
std::string_view SkipByteOrderMarks(std::string_view s) {
    while (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return s;
}

std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> r;
    size_t start = 0;
    // Runs one step past the end to emit the last field; the size test comes first, so s[i] is not
    // read there. "a;;b;" gives "a", "", "b", "", and an empty s gives one empty field, unlike
    // SplitLines.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            r.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return r;
}

} // namespace core
