/*
 * Computes the text digest used for stored rows and checks the CPF and CNPJ check digits. The
 * digest works on the UTF-16LE form of the text, which Utf16LEBytes builds. Both validators strip
 * the text to digits, test its length and share one modulo 11 rule.
 */
#include "frontend/U_Funcoes.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "core/Bytes.h"
#include "core/Text.h"

namespace frontend {

std::string Utf16LEBytes(std::string_view text) {
    std::string out;
    for (char32_t cp : core::ToCodePoints(text)) {
        auto put = [&out](uint16_t unit) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>(unit >> 8));
        };
        // Code points above U+FFFF need two units: U+1F600 leaves v = 0xF600, giving 0xD83D and
        // 0xDE00, stored as 3D D8 00 DE.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            put(static_cast<uint16_t>(0xD800 + (v >> 10)));
            put(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            put(static_cast<uint16_t>(cp));
        }
    }
    return out;
}

std::string StrToMD5Hex(std::string_view text) {
    // "ABC" becomes six bytes and n is 3, so 41 00 42 is digested. Another length would no longer
    // match digests already stored.
    const std::string utf16 = Utf16LEBytes(text);
    // N bytes, N being the number of UTF-16 code units: half the form.
    const size_t n = utf16.size() / 2;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(utf16.data(), n, digest, &len, EVP_md5(), nullptr) != 1 || len != 16)
        throw std::runtime_error("Falha ao calcular o MD5");
    return core::BytesToHex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

std::string DigitsOnly(std::string_view text) { return core::DigitsOnly(text); }

namespace {

// 11 - (sum mod 11), or 0 when the remainder is below 2.
int CheckDigit(int sum) {
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

} // namespace

bool IsValidCPF(std::string_view text) {
    const std::string d = DigitsOnly(text);
    if (d.size() != 11)
        return false;
    // The second sum includes the first check digit. For 111.444.777-35, s1 = 162 leaves 8 and
    // gives 3; s2 = 204 leaves 6 and gives 5.
    int s1 = 0;
    for (int i = 0; i < 9; ++i)
        s1 += (d[static_cast<size_t>(i)] - '0') * (10 - i);
    int s2 = 0;
    for (int i = 0; i < 10; ++i)
        s2 += (d[static_cast<size_t>(i)] - '0') * (11 - i);
    return d[9] - '0' == CheckDigit(s1) && d[10] - '0' == CheckDigit(s2);
}

bool IsValidCNPJ(std::string_view text) {
    const std::string d = DigitsOnly(text);
    if (d.size() != 14)
        return false;
    // Weights run from 2 up to 9 from the right, then restart at 2.
    static const int w1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int w2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int s1 = 0;
    for (int i = 0; i < 12; ++i)
        s1 += (d[static_cast<size_t>(i)] - '0') * w1[i];
    int s2 = 0;
    for (int i = 0; i < 13; ++i)
        s2 += (d[static_cast<size_t>(i)] - '0') * w2[i];
    return d[12] - '0' == CheckDigit(s1) && d[13] - '0' == CheckDigit(s2);
}

bool IsValidCPFOrCNPJ(std::string_view text) {
    // The required lengths differ, so at most one check gets past its length test.
    return IsValidCPF(text) || IsValidCNPJ(text);
}

} // namespace frontend
