#pragma once
// Code-page conversions at the edges (printer, Sintegra file, ANSI text).
// The "ANSI" code page is Windows-1252 on every platform. A character that a
// code page cannot hold becomes '?'.
#include <string>
#include <string_view>

namespace core {

// UTF-8 text to bytes of the given code page. The printer and ANSI pages are
// 1252, 437, 850, 852, 860, 28591 (Latin-1) and 65001 (UTF-8); the other
// Windows and DOS pages the C library converts are served too (1250, 1251,
// 866 ..., 20127 ASCII, 28592-28599 and 28605 ISO-8859-x, 1200/1201
// UTF-16LE/BE). Unmappable characters become '?' (written in the page's own
// form for UTF-16). An unknown code page raises core::Exception.
std::string Utf8ToCodePage(std::string_view text, int codePage);
// Bytes of the given code page to UTF-8 text. A byte a printer or ANSI page
// leaves undefined keeps its number (0x81 gives U+0081); on the other pages
// an undefined byte (or UTF-16 unit) becomes '?'.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

inline std::string Utf8ToAnsi(std::string_view text) { return Utf8ToCodePage(text, 1252); }
inline std::string AnsiToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, 1252); }

// Round trip through Windows-1252: characters it lacks become '?'.
std::string NormalizeToAnsi(std::string_view text);

} // namespace core
