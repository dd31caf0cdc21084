#include <gtest/gtest.h>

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
