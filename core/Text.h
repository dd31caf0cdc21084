#pragma once
// UTF-8 text helpers. Text is std::string in UTF-8; lengths, positions and
// paddings count characters (code points), not bytes. Positions are 1-based
// and the helpers clamp instead of throwing, so algorithms written for
// 1-based strings port as they are.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Number of characters. Invalid UTF-8 bytes count as one character each.
int Length(std::string_view s);
// Byte offset of the character at 1-based position pos (pos past the end
// gives s.size()).
size_t ByteOffset(std::string_view s, int pos);
// Up to count characters starting at the 1-based position index; clamps:
// index < 1 counts from 1, a start past the end or count <= 0 gives "".
std::string Copy(std::string_view s, int index, int count);
// 1-based character position of sub in s, searching from character offset
// (1-based); 0 when absent or sub is empty.
int Pos(std::string_view sub, std::string_view s, int offset = 1);
// Delete count characters at 1-based index (clamping like Copy).
std::string Delete(std::string_view s, int index, int count);
// Characters to code points and back. Invalid bytes decode as U+FFFD.
std::u32string ToCodePoints(std::string_view s);
std::string FromCodePoints(std::u32string_view cps);
std::string FromCodePoint(char32_t cp);
// The character at the 1-based position (0 when outside).
char32_t CharAt(std::string_view s, int pos);
bool IsValidUtf8(std::string_view s);
// Bytes of the UTF-8 character that starts at byte index i: 1 for a byte
// that does not start a valid sequence (overlongs and surrogates included),
// so every byte belongs to exactly one character; 0 when i is past the end.
size_t CharByteLength(std::string_view s, size_t i);

// Trim removes every character <= U+0020 at the ends.
std::string Trim(std::string_view s);
// The same part of s, without a copy.
inline std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    return s.substr(b, e - b);
}
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Padding counted in characters. A longer text is cut to its first len
// characters; len <= 0 gives "".
std::string PadRight(std::string_view s, int len, char32_t fill = U' ');
std::string PadLeft(std::string_view s, int len, char32_t fill = U' ');
// count copies of a character.
std::string StringOfChar(char32_t c, int count);

// ASCII-only case folding: codes, tags and schema names never depend on the
// host locale.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// Upper and lower case for Portuguese text: ASCII plus the Latin-1 letters,
// one character for one character.
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

bool StartsText(std::string_view prefix, std::string_view s);  // case-insensitive
bool EndsText(std::string_view suffix, std::string_view s);    // case-insensitive
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// Occurrences of sub in s, not overlapping.
int CountOccurrences(std::string_view sub, std::string_view s);
// The ASCII digits '0'-'9' of s, in order; everything else is dropped.
std::string DigitsOnly(std::string_view s);
// s with every control character as one blank: C0 (U+0000 to U+001F, tab
// and line breaks included), DEL and C1 (U+0080 to U+009F). Every other
// character, and every byte that is not valid UTF-8, stays as it is. A text
// so cleaned keeps its line and its columns wherever it is written: a line
// of a file, a line of a printed receipt.
std::string ControlsToBlanks(std::string_view s);

// Integers: optional surrounding blanks, an optional sign, decimal digits
// only (no hexadecimal), within range. StrToInt raises EConvertError.
bool TryStrToInt(std::string_view s, int& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
int StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int StrToIntDef(std::string_view s, int def);
int64_t StrToInt64Def(std::string_view s, int64_t def);
std::string IntToStr(int64_t v);

// Lists of lines: SplitLines breaks at CR LF, LF or CR and keeps empty
// entries (a final line break adds no empty entry); JoinLines writes CR LF
// after every line.
std::vector<std::string> SplitLines(std::string_view s);
std::string JoinLines(const std::vector<std::string>& lines);
std::vector<std::string> Split(std::string_view s, char sep);

// s without the UTF-8 byte-order marks it starts with: an editor puts one
// at the start of a file, and another one before a mark it shows as text.
std::string_view SkipByteOrderMarks(std::string_view s);

} // namespace core
