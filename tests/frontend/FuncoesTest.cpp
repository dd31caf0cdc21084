// Helper functions: the MD5 of the PAF rows, the digit filter and the
// CPF/CNPJ checks.
#include <gtest/gtest.h>

#include "frontend/U_Funcoes.h"

using namespace frontend;

namespace {

struct Md5Case {
    const char* text;
    const char* digest;
};

// Expected values: MD5 of the first N bytes of the UTF-16LE form, N the
// number of UTF-16 code units (computed independently of this code).
const Md5Case md5Cases[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"A", "7FC56270E7A70FA81A5935B72EACBE29"},       // the low byte of 'A' only
    {"AB", "8214D1003F68A7D9B0356C0CBD7EEE1A"},      // 'A' and its zero byte
    {"ABC", "4C75DBC403C8732C7B620F27A0C9548E"},
    {"ção", "1495486C91A4B015412BF9647A2EA0B8"},
    {"Ação", "8773E287DFFF47C2DDDF9B9600AE02B4"},
    {"José Conceição", "F87E17C1BD58EBC5856C3CC501B28482"},
    {"€uro", "41C250BC134FBCEDBA8404D20BD07517"},    // U+20AC: low byte 0xAC
    {"a😀b", "490B5415F81B6B05E123A640A938B287"},      // surrogate pair: 4 units
    // An R07 text (serial + COO + "000000" + GNF): only the serial's first
    // 19 characters enter the digest.
    {"SN0000000000000000AB000123000000000045", "A131EBCF511B39F0A670BBA5ED19AE5C"},
};

} // namespace

TEST(StrToMD5Hex, DigestsHalfOfTheUtf16Form) {
    for (const auto& c : md5Cases)
        EXPECT_EQ(StrToMD5Hex(c.text), c.digest) << "text: " << c.text;
}

TEST(StrToMD5Hex, IsNeitherTheWholeUtf16NorTheUtf8Digest) {
    // The whole UTF-16 form of "AB" digests to 8027CA4E..., its UTF-8 form
    // to B86FC6B0...; a port that takes either stores a different column.
    EXPECT_NE(StrToMD5Hex("AB").substr(0, 8), "8027CA4E");
    EXPECT_NE(StrToMD5Hex("AB").substr(0, 8), "B86FC6B0");
}

TEST(StrToMD5Hex, R07DigestDependsOnTheSerialOnly) {
    // serial (20) + COO + "000000" + GNF: the digest covers 19 characters.
    const std::string serial = "SN0000000000000000AB";
    EXPECT_EQ(StrToMD5Hex(serial + "000123" + "000000" + "000045"),
              StrToMD5Hex(serial + "999999" + "000000" + "888888"));
}

TEST(Utf16LEBytes, LowByteFirstAndSurrogatePairs) {
    EXPECT_EQ(Utf16LEBytes("A"), std::string("A\0", 2));
    EXPECT_EQ(Utf16LEBytes("ç"), std::string("\xE7\x00", 2));
    EXPECT_EQ(Utf16LEBytes("😀"), std::string("\x3D\xD8\x00\xDE", 4));
}

TEST(DigitsOnly, KeepsDigitsInOrder) {
    EXPECT_EQ(DigitsOnly("529.982.247-25"), "52998224725");
    EXPECT_EQ(DigitsOnly("a1b2ç3"), "123");
    EXPECT_EQ(DigitsOnly(""), "");
    EXPECT_EQ(DigitsOnly("abc"), "");
}

TEST(IsValidCPFOrCNPJ, Table) {
    struct Case {
        const char* text;
        bool cpf, cnpj;
    };
    const Case cases[] = {
        {"529.982.247-25", true, false},
        {"52998224725", true, false},
        {"52998224726", false, false},     // wrong second digit
        {"52998224715", false, false},     // wrong first digit
        {"00000000000", true, false},      // no repeated-digit rule
        {"11111111111", true, false},
        {"52998224725X", true, false},     // letters dropped before the length test
        {"5299822472", false, false},      // 10 digits
        {"529982247250", false, false},    // 12 digits
        {"11.222.333/0001-81", false, true},
        {"11222333000181", false, true},
        {"11222333000182", false, false},
        {"00000000000000", false, true},
        {"1122233300018", false, false},   // 13 digits
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidCPF(c.text), c.cpf) << c.text;
        EXPECT_EQ(IsValidCNPJ(c.text), c.cnpj) << c.text;
        EXPECT_EQ(IsValidCPFOrCNPJ(c.text), c.cpf || c.cnpj) << c.text;
    }
}
