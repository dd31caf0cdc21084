#pragma once
// Code-page conversions at the edges (printer, Sintegra file, ANSI text).
// The "ANSI" code page is Windows-1252 on every platform. A character that a
// code page cannot hold becomes '?'.
#include <string>
#include <string_view>

namespace core {

// UTF-8 text to bytes of the given code page (1252, 437, 850, 852, 860,
// 28591 Latin-1, 65001 UTF-8). Unmappable characters become '?'.
std::string Utf8ToCodePage(std::string_view text, int codePage);
// Bytes of the given code page to UTF-8 text.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

inline std::string Utf8ToAnsi(std::string_view text) { return Utf8ToCodePage(text, 1252); }
inline std::string AnsiToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, 1252); }

// Round trip through Windows-1252: characters it lacks become '?'.
std::string NormalizeToAnsi(std::string_view text);

} // namespace core
