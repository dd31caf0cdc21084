#pragma once
// Raw bytes written as text: base64 and hexadecimal.
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Base64 with the standard alphabet and '=' padding. With lineLength > 0,
// CR LF goes between lines of that many characters (none after the last
// line); 0 writes one line.
std::string EncodeBase64(std::string_view data, std::size_t lineLength = 0);
// Two hexadecimal digits a byte, upper case unless upper is false.
std::string BytesToHex(std::string_view bytes, bool upper = true);

} // namespace core
