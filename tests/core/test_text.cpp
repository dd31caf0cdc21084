#include <gtest/gtest.h>

#include "core/Bytes.h"
#include "core/CodePage.h"
#include "core/Exceptions.h"
#include "core/Text.h"

using namespace core;

TEST(Text, LengthCountsCharactersNotBytes) {
    EXPECT_EQ(Length(""), 0);
    EXPECT_EQ(Length("abc"), 3);
    EXPECT_EQ(Length("ção"), 3);
    EXPECT_EQ(Length("€中"), 2);
    EXPECT_EQ(Length("\xFF" "a"), 2);   // a broken byte is one character
}

TEST(Text, CharByteLengthOfOneCharacter) {
    struct Case { std::string s; size_t i, want; };
    const Case cases[] = {
        {"a", 0, 1}, {"ç", 0, 2}, {"€", 0, 3}, {"\xF0\x9F\x98\x80", 0, 4}, {"aç", 1, 2},
        {"ab", 2, 0},                // past the end
        {"\xC3", 0, 1},              // sequence cut short
        {"\xC3" "a", 0, 1},          // not followed by a continuation byte
        {"\x80", 0, 1},              // stray continuation byte
        {"\xC0\xAF", 0, 1},          // overlong lead byte
        {"\xE0\x80\xAF", 0, 1},      // overlong three-byte form
        {"\xED\xA0\x80", 0, 1},      // surrogate
        {"\xF5\x80\x80\x80", 0, 1},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(CharByteLength(c.s, c.i), c.want) << c.s << " " << c.i;
}

TEST(Text, DigitsOnlyKeepsAsciiDigits) {
    EXPECT_EQ(DigitsOnly("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(DigitsOnly("a¹²³٣b"), "");   // digits of other scripts are not ASCII digits
    EXPECT_EQ(DigitsOnly(""), "");
}

// Control characters of every range become one blank each, so the text
// keeps its length in characters; letters, invalid bytes and the two-byte
// characters around the C1 range stay.
TEST(Text, ControlsToBlanks) {
    using namespace std::string_literals;
    struct Case { std::string s, want; };
    const Case cases[] = {
        {"Gelato\n\x1D" "V\0Grande"s, "Gelato  V Grande"},
        {"a\tb\rc\x1B" "p\x7F" "d", "a b c p d"},
        {"\xC2\x85linha\xC2\x9B" "1m", " linha 1m"},       // NEL and CSI of C1
        {"\xC2\xA0\xC2\x7F\xC3\x87" "ão", "\xC2\xA0\xC2 Ção"},   // NBSP stays; a lone C2 byte stays
        {"\x85\x9B\xC2", "\x85\x9B\xC2"},                 // bytes that are no UTF-8 character stay
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlsToBlanks(c.s), c.want) << c.s;
        if (IsValidUtf8(c.s)) {
            EXPECT_EQ(Length(ControlsToBlanks(c.s)), Length(c.s)) << c.s;
        }
    }
}

TEST(Text, CopyClampsLikeOneBasedStrings) {
    struct Case { const char* s; int index, count; const char* want; };
    const Case cases[] = {
        {"abcdef", 1, 3, "abc"}, {"abcdef", 4, 10, "def"}, {"abcdef", 7, 1, ""},
        {"abcdef", 0, 2, "ab"},  {"abcdef", -5, 2, "ab"},  {"abcdef", 2, 0, ""},
        {"abcdef", 2, -1, ""},   {"ação", 2, 2, "çã"},     {"", 1, 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Copy(c.s, c.index, c.count), c.want) << c.s << " " << c.index;
}

TEST(Text, PosAndDelete) {
    EXPECT_EQ(Pos("c", "abc"), 3);
    EXPECT_EQ(Pos("o", "ação"), 4);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("a", "aXa", 2), 3);
    EXPECT_EQ(Pos("a", "aXa", 9), 0);
    EXPECT_EQ(Delete("ação", 2, 2), "ao");
    EXPECT_EQ(Delete("abc", 5, 1), "abc");
}

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
    EXPECT_EQ(Trim(" \t\r\n ab c \x01"), "ab c");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x "), "  x");
    EXPECT_EQ(Trim(" ção "), "ção");
}

TEST(Text, PaddingCountsCharacters) {
    struct Case { const char* s; int len; bool left; const char* want; };
    const Case cases[] = {
        {"", 3, false, "***"},   {"", 3, true, "***"},     {"ab", 2, false, "ab"},
        {"abcd", 2, false, "ab"}, {"abcd", 2, true, "ab"}, {"çã", 4, false, "çã**"},
        {"çã", 4, true, "**çã"}, {"ção", 2, false, "çã"},  {"x", 0, false, ""},
        {"x", -1, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.left ? PadLeft(c.s, c.len, U'*') : PadRight(c.s, c.len, U'*'), c.want) << c.s << " " << c.len;
    EXPECT_EQ(PadRight("a", 3, U'ç'), "açç");
}

TEST(Text, CaseFoldingIsAsciiForCodesAndLatinForText) {
    EXPECT_TRUE(SameText("schDistDFeInt", "SCHDISTDFEINT"));
    EXPECT_FALSE(SameText("ação", "AÇÃO"));   // codes never fold accents
    EXPECT_EQ(AnsiUpperCase("ação é ÿ"), "AÇÃO É ÿ");
    EXPECT_EQ(AnsiLowerCase("AÇÃO"), "ação");
    EXPECT_EQ(UpperCase("ação"), "AçãO");
}

TEST(Text, IntegerParsingIsStrictDecimal) {
    struct Case { const char* s; bool ok; int v; };
    const Case cases[] = {
        {"42", true, 42},    {" -7 ", true, -7}, {"+3", true, 3},   {"", false, 0},
        {"$A", false, 0},    {"0x10", false, 0}, {"1.5", false, 0}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1}, {"-", false, 0},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.s, v), c.ok) << c.s;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.s;
        }
    }
    EXPECT_THROW(StrToInt("abc"), EConvertError);
    EXPECT_EQ(StrToIntDef("abc", 9), 9);
    EXPECT_EQ(StrToInt64("999999999999999"), 999999999999999LL);
}

TEST(Text, LinesKeepEmptyEntries) {
    EXPECT_EQ(SplitLines("a\r\n\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "", "b", "c", "d"}));
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(Split("a||b|", '|'), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(StringReplaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
}

TEST(CodePage, AnsiRoundTripAndUnmappableCharacters) {
    EXPECT_EQ(Utf8ToAnsi("ação"), "a\xE7\xE3o");
    EXPECT_EQ(Utf8ToAnsi("€"), "\x80");
    EXPECT_EQ(Utf8ToAnsi("a中b"), "a?b");
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");   // broken UTF-8 byte
    EXPECT_EQ(AnsiToUtf8("a\xE7\xE3o\x80"), "ação€");
    EXPECT_EQ(AnsiToUtf8("\x81"), "\xC2\x81");    // undefined byte keeps its number
    EXPECT_EQ(NormalizeToAnsi("Ação 中 ok"), "Ação ? ok");
}

// The round trip through Windows-1252 is done without the converter for
// well-formed text: it must agree with the converter for every character
// and fall back to it for broken UTF-8.
TEST(CodePage, NormalizeToAnsiAgreesWithTheConverter) {
    auto pelaConversao = [](std::string_view t) { return AnsiToUtf8(Utf8ToAnsi(t)); };
    // Every character of the first plane, a sample of the others and the
    // whole block of tag characters (which the converter drops).
    for (char32_t cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 || (cp >= 0xE0000 && cp <= 0xE007F) ? 1 : 251) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string t = "a" + FromCodePoint(cp) + "b";
        if (NormalizeToAnsi(t) != pelaConversao(t)) ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
    for (const char* quebrado : {"a\xFF" "b", "\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80x",
                                 "\xF4\x90\x80\x80", "ok \xC3\xA7 \xE2\x82\xAC \x80"})
        EXPECT_EQ(NormalizeToAnsi(quebrado), pelaConversao(quebrado)) << quebrado;
    EXPECT_EQ(NormalizeToAnsi("\xC2\x81\xC2\x80 \xE2\x82\xAC \xC5\x93 \xCE\xA9"), "\xC2\x81? \xE2\x82\xAC \xC5\x93 ?");
}

TEST(CodePage, PrinterCodePages) {
    struct Case { int cp; const char* text; const char* bytes; };
    const Case cases[] = {
        {437, "ç", "\x87"}, {850, "ã", "\xC6"}, {860, "ã", "\x84"}, {852, "ç", "\x87"}, {28591, "é", "\xE9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCodePage(c.text, c.cp), c.bytes) << c.cp;
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.cp), c.text) << c.cp;
    }
    EXPECT_THROW(Utf8ToCodePage("ç", 9999), Exception);
}

TEST(CodePage, OtherPagesTheCLibraryKnows) {
    struct Case { int cp; const char* text; std::string bytes; };
    const Case cases[] = {
        {1250, "Łódź", "\xA3\xF3" "d\x9F"}, {1251, "Жк", "\xC6\xEA"},  {866, "Ж", "\x86"},
        {28592, "Ł", "\xA3"},           {28605, "€", "\xA4"},         {20127, "ok", "ok"},
        {1200, "aç", std::string("a\0\xE7\0", 4)},                 {1201, "aç", std::string("\0a\0\xE7", 4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCodePage(c.text, c.cp), c.bytes) << c.cp;
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.cp), c.text) << c.cp;
    }
    // Unmappable characters are '?' in the page's own form; undefined bytes
    // (and a UTF-16 unit cut short) become '?' too on these pages.
    EXPECT_EQ(Utf8ToCodePage("a中", 1251), "a?");
    EXPECT_EQ(Utf8ToCodePage("é", 20127), "?");
    EXPECT_EQ(Utf8ToCodePage("中", 1200), std::string("\x2D\x4E", 2));
    EXPECT_EQ(Utf8ToCodePage("\xFF", 1200), std::string("?\0", 2));
    EXPECT_EQ(Utf8ToCodePage("\xFF", 1201), std::string("\0?", 2));
    EXPECT_EQ(CodePageToUtf8("\x98", 1251), "?");
    EXPECT_EQ(CodePageToUtf8("a\x80", 20127), "a?");
    EXPECT_EQ(CodePageToUtf8(std::string("a\0b", 3), 1200), "a?");
    // An unknown page fails every time, also for plain ASCII text.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(Utf8ToCodePage("abc", 12345), Exception);
        EXPECT_THROW(CodePageToUtf8("abc", 12345), Exception);
    }
}

TEST(Base64, PaddingAndLineBreaks) {
    struct Case { std::string data; std::size_t line; std::string want; };
    const Case cases[] = {
        {"", 0, ""},           {"f", 0, "Zg=="},       {"fo", 0, "Zm8="},
        {"foo", 0, "Zm9v"},    {"foobar", 0, "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), 0, "AP/+"},
        {"foobar", 4, "Zm9v\r\nYmFy"},   // no break after the last line
        {"fooba", 3, "Zm9\r\nvYm\r\nE="},
        {"foo", 76, "Zm9v"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeBase64(c.data, c.line), c.want) << c.data << " " << c.line;
}

TEST(Bytes, HexTwoDigitsPerByte) {
    EXPECT_EQ(BytesToHex(""), "");
    EXPECT_EQ(BytesToHex(std::string("\0\x0F\xA5\xFF", 4)), "000FA5FF");
    EXPECT_EQ(BytesToHex(std::string("\0\x0F\xA5\xFF", 4), false), "000fa5ff");
}
