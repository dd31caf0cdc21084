#pragma once
// Helper functions of the front end: the MD5 digest stored in the PAF
// register rows, a keep-digits filter and the CPF/CNPJ check digits.
#include <string>
#include <string_view>

namespace frontend {

// MD5 of the first N bytes of the text's UTF-16LE form, N being the
// number of UTF-16 code units (the text's length in characters), as 32
// upper-case hexadecimal digits. For "AB" this digests 'A' and its zero
// high byte only. The PAF rows store exactly this value.
std::string StrToMD5Hex(std::string_view text);

// The characters "0" to "9" of the text, in their order.
std::string DigitsOnly(std::string_view text);

// Check digits of a CPF (11 digits) and a CNPJ (14 digits); every other
// character is dropped before the length test.
bool IsValidCPF(std::string_view text);
bool IsValidCNPJ(std::string_view text);
bool IsValidCPFOrCNPJ(std::string_view text);

// The text as UTF-16LE bytes (two per code unit, low byte first;
// characters above U+FFFF as surrogate pairs).
std::string Utf16LEBytes(std::string_view text);

} // namespace frontend
