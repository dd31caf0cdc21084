/*
 * Pins down, mostly through tables of input and expected text, how the helpers format and parse
 * numbers, pad, cut and wrap text, handle dates, and filter characters by ASCII or Windows-1252
 * rules. Each test loops over its rows, calls the helper and streams the input into the failure
 * message, since one assertion line serves many rows. The float table is shared by two tests, one
 * run as the process stands and one with a CommaLocale object alive, so both must produce the same
 * text. Text lengths are expected in characters, not bytes, and bad input has a fixed outcome per
 * helper: an exception, a fallback value, a zero date or an empty string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "tests/common/CommaLocale.h"

using namespace nfe;
using core::EncodeDate;
using core::EncodeDateTime;
using core::TDateTime;

namespace {

// One row of the shared float table. The decimal character is part of the input, so point and
// comma output can be tested side by side.
struct FloatCase {
    double value;
    char decimal;
    const char* mask;
    const char* want;
};

// Rounding works on the stored double, not on the decimal text in the source: 10.125 is exact in
// binary and a true tie, so it gives 10.13, while 2.675 is stored slightly below the tie and gives
// 2.67. Changing a row affects both the plain test and the locale test.
const FloatCase kFloatParaTexto[] = {
    {10.125, '.', "0.00", "10.13"},          // an exact tie goes away from zero
    {0.125, '.', "0.00", "0.13"},
    {1.005, '.', "0.00", "1.00"},            // 1.00499999... as a double
    {2.675, '.', "0.00", "2.67"},
    {-10.125, ',', "0.00", "-10,13"},
    {-0.001, '.', "0.00", "0.00"},           // no sign on a rounded zero
    {-0.004, ',', "0.00", "0,00"},
    {0.5, '.', "0", "1"},
    {2.5, '.', "0", "3"},
    {1234.5, ',', "0.00", "1234,50"},
    {1234.5, '.', "0.00", "1234.50"},
    {1234.5, '.', "#0.00", "1234.50"},
    {1234567.5, '.', "#,##0.00", "1234567.50"},  // thousands separators never appear
    {4.0, '.', "0.00", "4.00"},
    {3.1, '.', "0.0000000000", "3.1000000000"},
    {0.1 + 0.2, '.', "", "0.3"},             // empty mask: 15 significant digits
    {1.5, ',', "", "1,5"},
    {1e15, '.', "", "1E15"},
    {123456789012.345, '.', "0.00", "123456789012.35"},  // ...345000000000004
};

}  // namespace

// ---- numbers ----

TEST(FscFuncoesGerais, FloatParaTextoTable) {
    for (const auto& c : kFloatParaTexto)
        EXPECT_EQ(FloatParaTexto(c.value, c.decimal, c.mask), c.want) << c.value << " '" << c.mask << "'";
    // The same with the arguments as (decimal character, mask, value).
    EXPECT_EQ(FloatParaTexto('.', "0.00", 4.0), "4.00");
    EXPECT_EQ(FloatParaTexto(',', "0.000", 10.0005), "10,001");
}

// Unlike FloatParaTexto, this formatter does group thousands, but only when the mask contains a
// comma: 1234.5 gives 1.234,50 with "#,##0.00" and 1234,50 with "0.00". An empty mask behaves like
// grouping with two decimals.
TEST(FscFuncoesGerais, FormatarFloatBRAndMascaraDecimal) {
    struct Case { double value; const char* mask; const char* want; };
    const Case cases[] = {
        {1234.5, "", "1.234,50"},
        {-1234.5, "", "-1.234,50"},
        {1234567.891, "", "1.234.567,89"},
        {1e12, "", "1.000.000.000.000,00"},
        {999.995, "", "1.000,00"},           // 999.995000000000004...
        {0.125, "", "0,13"},
        {-0.004, "", "0,00"},
        {12.3456, ",0.000", "12,346"},
        {1234.5, "0.00", "1234,50"},
        {1234.5, "#,##0.00", "1.234,50"},
        {7, "000", "007"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatarFloatBR(c.value, c.mask), c.want) << c.value << " '" << c.mask << "'";
    // Leaving the mask out must match passing an empty one.
    EXPECT_EQ(FormatarFloatBR(1234.5), "1.234,50");

    // Expected mask for a number of decimals. With zero or negative decimals the grouping flag has
    // no effect and the mask is plain "0".
    struct MaskCase { int decimals; bool grouping; const char* want; };
    const MaskCase masks[] = {
        {2, true, ",0.00"}, {2, false, "0.00"}, {3, false, "0.000"}, {0, true, "0"}, {0, false, "0"}, {-1, true, "0"},
        {10, false, "0.0000000000"},
    };
    for (const auto& m : masks) EXPECT_EQ(MascaraDecimal(m.decimals, m.grouping), m.want) << m.decimals;
    EXPECT_EQ(FormatarFloatBR(1234.5678, MascaraDecimal(3, true)), "1.234,568");
    // Grouping is requested here but the mask is "0", so no thousands point appears, and the tie
    // 1234.5 rounds away from zero to 1235.
    EXPECT_EQ(FormatarFloatBR(1234.5, MascaraDecimal(0, true)), "1235");
}

// Either a point or a comma is read as the decimal separator, so a thousands separator cannot be
// told apart from it. Text that holds both, or the same one twice, is rejected instead of guessed
// at.
TEST(FscFuncoesGerais, TextoParaFloatAcceptsPointOrCommaButNoGrouping) {
    struct Case { const char* text; double want; };
    // Surrounding blanks, tabs and line ends are ignored, and an exponent or a missing integer
    // part is accepted.
    const Case good[] = {
        {"1.5", 1.5}, {"1,5", 1.5}, {" 2 ", 2}, {"-3,25", -3.25}, {"\t10.125\r\n", 10.125}, {"1e3", 1000}, {",5", 0.5},
    };
    for (const auto& c : good) EXPECT_EQ(TextoParaFloat(c.text), c.want) << c.text;
    // Empty and blank text must throw too, rather than count as zero. Blanks are tolerated only at
    // the ends, so "1 5" fails.
    for (const char* bad : {"1.234,5", "1,234.5", "1.234.567", "", "   ", "abc", "1 5", "R$ 1,00", "1,5x", "0x1A"})
        EXPECT_THROW(TextoParaFloat(bad), core::EConvertError) << "'" << bad << "'";
    // EXPECT_THROW does not look at the message, so the exception is caught by hand. FAIL covers
    // the case where the call returns normally.
    try {
        TextoParaFloat(" 1.234,5 ");
        FAIL();
    } catch (const core::EConvertError& e) {
        // The message quotes the trimmed text: the input had a blank on each side, the quoted
        // value has none.
        EXPECT_STREQ(e.what(), "'1.234,5' não é um valor de ponto flutuante válido");
    }

    // This variant returns the given default where TextoParaFloat would throw, for empty,
    // malformed and grouped text alike.
    EXPECT_EQ(TextoParaFloatPadrao("", -1), -1);
    EXPECT_EQ(TextoParaFloatPadrao("4.00", -1), 4.0);
    EXPECT_EQ(TextoParaFloatPadrao("3,10", -1), 3.1);
    EXPECT_EQ(TextoParaFloatPadrao("1.234,5", 7), 7);
    // With a default of 0 the caller cannot tell invalid text from a real zero, which is why the
    // rows above use -1 or 7.
    EXPECT_EQ(TextoParaFloatPadrao("x", 0), 0);
}

// The result is 0 when the two values differ by no more than the tolerance, otherwise -1 or 1
// depending on whether the first is smaller or greater.
TEST(FscFuncoesGerais, CompararValores) {
    struct Case { double a, b, tolerance; int want; };
    // The difference is rounded to nine decimals before it meets the tolerance. So 10.0000000004
    // against 10 becomes 0 and counts as equal even at tolerance 0, while 10.000000001 keeps its
    // last digit and gives 1. The limit itself is inside the tolerance.
    const Case cases[] = {
        {10.005, 10, 0.01, 0},
        {9.98, 10, 0.01, -1},
        {10.02, 10, 0.01, 1},
        {10.01, 10, 0.01, 0},                // the difference is 0.00999999999999979 before rounding
        {10, 10.01, 0.01, 0},
        {10, 10, 0, 0},
        {10.0000000004, 10, 0, 0},           // below the ninth decimal
        {10.000000001, 10, 0, 1},
        {-1, 1, 0.5, -1},
        {5, 5, -1, 1},                       // nothing fits a negative tolerance: the greater-or-equal side
    };
    for (const auto& c : cases) EXPECT_EQ(CompararValores(c.a, c.b, c.tolerance), c.want) << c.a << " " << c.b;
    // The zero tests are exact, with no tolerance: negative zero counts as zero, but 1e-300 does
    // not, although CompararValores would round such a difference away.
    EXPECT_TRUE(FloatEhZero(0.0));
    EXPECT_TRUE(FloatEhZero(-0.0));
    EXPECT_FALSE(FloatEhZero(1e-300));
    EXPECT_TRUE(FloatNaoZero(-1e-300));
    EXPECT_FALSE(FloatNaoZero(0.0));
}

// Repeats number formatting, parsing and date output under another locale. An implementation that
// leaned on locale-aware C functions such as printf or strtod could change its decimal separator
// here.
TEST(FscFuncoesGerais, ResultsDoNotDependOnTheProcessLocale) {
    // Kept as a named local so that it lives until the end of the test; a temporary would be
    // destroyed before the first expectation ran.
    pdvtest::CommaLocale locale;
    // Stores the locale name in the test result, so a report shows which locale the run really
    // used.
    RecordProperty("locale", locale.Name());
    // Searching backwards from position 0 is a starts-with test. A name beginning with "C", such
    // as the plain C locale, has no decimal comma to demand, so the check is skipped and the
    // expectations below still run.
    if (locale.Name().rfind("C", 0) != 0) {
        ASSERT_TRUE(locale.HasCommaDecimal());
    }
    for (const auto& c : kFloatParaTexto)
        EXPECT_EQ(FloatParaTexto(c.value, c.decimal, c.mask), c.want) << c.value << " '" << c.mask << "'";
    EXPECT_EQ(FormatarFloatBR(1234.5), "1.234,50");
    EXPECT_EQ(FormatarFloatBR(-0.001), "0,00");
    EXPECT_EQ(TextoParaFloat("1.5"), 1.5);
    EXPECT_EQ(TextoParaFloat("1,5"), 1.5);
    EXPECT_THROW(TextoParaFloat("1.234,5"), core::EConvertError);
    EXPECT_EQ(FormatarDataHoraBR(EncodeDateTime(2017, 11, 19, 10, 15, 0)), "19/11/2017 10:15:00");
    EXPECT_EQ(CriarFormatSettings().DecimalSeparator, ',');
}

// ---- padding and cutting ----

TEST(FscFuncoesGerais, PaddingAndCuttingCountCharacters) {
    // Selects which of the three functions a row exercises, so that they share one table and can
    // be compared row by row.
    enum Fn { Right, Left, Center };
    struct Case { Fn fn; const char* text; int len; char32_t fill; const char* want; };
    // "ação" has four characters but six bytes in UTF-8, so byte counting would pad too little or
    // cut inside a letter. Text that is too long keeps its first characters in all three
    // functions, even when padding goes on the left: "12345" at 3 gives "123". When centering
    // leaves an odd remainder, the right side gets the extra character: "AB" at 7 has 5 to fill, 2
    // left and 3 right.
    const Case cases[] = {
        {Right, "AB", 4, U'*', "AB**"},     {Left, "AB", 4, U'*', "**AB"},     {Center, "AB", 7, U'-', "--AB---"},
        {Right, "", 3, U'*', "***"},        {Left, "", 3, U'*', "***"},        {Center, "", 3, U'-', "---"},
        {Right, "ABC", 3, U'*', "ABC"},     {Left, "ABC", 3, U'*', "ABC"},     {Center, "ABC", 3, U'-', "ABC"},
        {Right, "ABCDE", 3, U'*', "ABC"},   {Left, "12345", 3, U'0', "123"},   {Center, "ABCDE", 3, U'-', "ABC"},
        {Right, "ação", 6, U'.', "ação.."}, {Left, "ação", 6, U'.', "..ação"}, {Center, "ação", 8, U'*', "**ação**"},
        {Right, "ação", 4, U'.', "ação"},   {Left, "ação", 4, U'.', "ação"},   {Center, "ação", 4, U'*', "ação"},
        {Right, "ação", 3, U'.', "açã"},    {Left, "ação", 2, U'.', "aç"},     {Center, "ação", 3, U'*', "açã"},
        {Right, "a", 3, U'ç', "açç"},       {Left, "a", 3, U'ã', "ããa"},       {Center, "ç", 4, U'ã', "ãçãã"},
        {Right, "AB", 0, U'*', ""},         {Left, "AB", 0, U'*', ""},         {Center, "AB", 0, U'-', ""},
        {Right, "AB", -2, U'*', ""},        {Left, "AB", -2, U'*', ""},        {Center, "AB", -2, U'-', ""},
    };
    for (const auto& c : cases) {
        std::string got = c.fn == Right  ? PreencherADireita(c.text, c.len, c.fill)
                          : c.fn == Left ? PreencherAEsquerda(c.text, c.len, c.fill)
                                         : Centralizar(c.text, c.len, c.fill);
        EXPECT_EQ(got, c.want) << "fn " << c.fn << " '" << c.text << "' " << c.len;
        // A negative length yields an empty string, whose size is 0 and not the requested length,
        // so the size check applies only from zero up.
        if (c.len >= 0) {
            EXPECT_EQ(TamanhoTexto(got), c.len) << c.text;
        }
    }
    // Without a fill argument, blanks are used.
    EXPECT_EQ(PreencherADireita("AB", 4), "AB  ");
    EXPECT_EQ(TamanhoTexto("ação"), 4);
    EXPECT_EQ(TamanhoTexto(""), 0);
}

TEST(FscFuncoesGerais, ZeroPadding) {
    struct TextCase { const char* text; int len; const char* want; };
    // The text is trimmed before padding, so " 42 " becomes "00042" and not zeros in front of a
    // blank. Text over the width loses its last characters.
    const TextCase texts[] = {
        {" 42 ", 5, "00042"}, {"", 3, "000"}, {"123", 3, "123"}, {"123456", 3, "123"},
        {"ção", 5, "00ção"},  {"7", 0, ""},   {"7", -1, ""},
    };
    for (const auto& c : texts) EXPECT_EQ(PreencherComZeros(c.text, c.len), c.want) << c.text << " " << c.len;

    struct IntCase { int64_t value; int len; const char* want; };
    // The number is turned into text first and then padded or cut like any other text. The
    // smallest int64_t has 20 characters with its sign, so width 21 adds exactly one zero in
    // front; code that negated the value to drop the sign would overflow here.
    const IntCase ints[] = {
        {42, 5, "00042"}, {0, 2, "00"}, {35, 2, "35"}, {12345, 5, "12345"},
        // A number longer than the width keeps its first digits, and a
        // negative number gets its zeros in front of the sign.
        {12345, 3, "123"}, {-5, 4, "00-5"},
        {std::numeric_limits<int64_t>::max(), 20, "09223372036854775807"},
        {std::numeric_limits<int64_t>::min(), 21, "0-9223372036854775808"},
        {7, 0, ""},
    };
    for (const auto& c : ints) {
        // The two functions must agree on each row, so a change to one has to be made to the
        // other.
        EXPECT_EQ(InteiroComZerosAEsquerda(c.value, c.len), c.want) << c.value << " " << c.len;
        EXPECT_EQ(InteiroParaTextoComZeros(c.value, c.len), c.want) << c.value << " " << c.len;
    }

    struct StripCase { const char* text; const char* want; };
    // At least one digit survives: "000" becomes "0", not an empty string. Nothing is trimmed, so
    // the leading blank in " 01" shields its zero, unlike in PreencherComZeros.
    const StripCase strips[] = {
        {"000", "0"}, {"0012", "12"}, {"", ""}, {"0", "0"}, {"100", "100"}, {"00a", "a"}, {" 01", " 01"}, {"00ção", "ção"},
    };
    for (const auto& c : strips) EXPECT_EQ(RemoverZerosAEsquerda(c.text), c.want) << c.text;
}

// Stretches text to a width by replacing its separators with runs of the fill character. The text
// is trimmed and cut to the width first, and the separators count toward that cut.
TEST(FscFuncoesGerais, PreencherNosSeparadores) {
    struct Case { const char* text; int width; const char* sep; char32_t fill; const char* want; };
    // The fill to share out is the width less the characters that are not separators. "A|B|C" at
    // 10 leaves 7 for two gaps, giving 3 and 4. "A|B|C|D" at 12 leaves 8 for three gaps and
    // expects 2, 3 and 3, not 2, 2 and 4, so the remainder is not simply piled onto the last gap.
    const Case cases[] = {
        {"A|B|C", 9, "|", U' ', "A   B   C"},
        {"A|B|C", 10, "|", U' ', "A   B    C"},       // the last gap takes the remainder
        {"A|B|C|D", 12, "|", U'.', "A..B...C...D"},
        {"Total|R$ 10,00", 20, "|", U' ', "Total       R$ 10,00"},
        {"Ação|R$", 10, "|", U' ', "Ação    R$"},
        {"ABC", 5, "|", U' ', "ABC  "},                 // no separator: padded on the right
        {"", 3, "|", U'-', "---"},
        {"ABCDEFGHIJ|K", 5, "|", U' ', "ABCDE"},       // cut first: the separator is gone
        {"ABC|DE", 5, "|", U' ', "ABC D"},             // no room beyond the cut text
        {"AB|CD", 4, "|", U' ', "AB C"},
        {"  A|B  ", 6, "|", U' ', "A    B"},            // trimmed before filling
        {"A B C", 9, " ", U' ', "A   B   C"},           // separator equal to the fill
        {" A B", 6, " ", U' ', "  A  B"},               // ... where blanks at the ends are separators too
        {"ÿ B", 5, " ", U' ', "ÿ   B"},                 // a real ÿ is never taken for a separator
        {"AÿB|C", 7, "|", U'ÿ', "AÿBÿÿÿC"},
        {"A||B", 6, "||", U'.', "A....B"},              // separators longer than one character
        {"A|B", 0, "|", U' ', ""},
        {"A|B", 5, "", U' ', "A|B  "},
    };
    for (const auto& c : cases) {
        std::string got = PreencherNosSeparadores(c.text, c.width, c.sep, c.fill);
        EXPECT_EQ(got, c.want) << "'" << c.text << "' " << c.width;
    }
}

// Wraps at a given break character and joins the lines with CR LF, whichever kind of line break
// the input had.
TEST(FscFuncoesGerais, QuebrarLinhas) {
    struct Case { const char* text; int width; char32_t brk; const char* want; };
    // A break character that fits stays at the end of its line: at width 6 "abc def ghi" gives
    // "abc " with its blank, while at width 7 "abc def" is already full and the blank is dropped.
    // Leading blanks survive at the start of the text but not after an existing line break. A
    // width of zero or less turns wrapping off, yet line breaks are still converted.
    const Case cases[] = {
        // A break that falls just past the width is dropped, so the line
        // stays within the width.
        {"abc def ghi", 7, U' ', "abc def\r\nghi"},
        {"abc def ghi", 6, U' ', "abc \r\ndef \r\nghi"},
        {"abc def ghi", 11, U' ', "abc def ghi"},
        {"abcdefghij", 4, U' ', "abcd\r\nefgh\r\nij"},            // no break point: hard cut
        {"abc   def", 4, U' ', "abc \r\ndef"},                     // several breaks in a row are skipped
        {"a;b;c", 2, U';', "a;\r\nb;\r\nc"},
        {"abc\r\ndef", 10, U' ', "abc\r\ndef"},                     // existing breaks stay
        {"abc\ndef", 10, U' ', "abc\r\ndef"},
        {"abc\n\ndef", 10, U' ', "abc\r\n\r\ndef"},                 // blank lines stay
        {"abc\n  def", 10, U' ', "abc\r\ndef"},
        {"  abc", 10, U' ', "  abc"},
        {"abc\n", 10, U' ', "abc\r\n"},
        {"abcdefg\nhij", 7, U' ', "abcdefg\r\nhij"},
        {"", 5, U' ', ""},
        {"ação ação", 4, U' ', "ação\r\nação"},                    // characters, not bytes
        {"a中b", 5, U' ', "a?b"},                                   // through ANSI
        {"a\nb", 0, U' ', "a\r\nb"},
        {"a b", -1, U' ', "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuebrarLinhas(c.text, c.width, c.brk), c.want) << "'" << c.text << "' " << c.width;

    // The longest words here have nine characters, so narrower widths force hard cuts and wider
    // ones break at blanks.
    const std::string text = "Produto com descrição longa e palavras de tamanhos variados: açúcar cristal refinado 1kg";
    // Checks the one rule that must hold at any width, that no line is longer than the width,
    // without fixing where the breaks fall. The accented letters make byte counting show up as a
    // wrong length.
    for (int width = 1; width <= 20; ++width)
        for (const std::string& line : core::SplitLines(QuebrarLinhas(text, width, U' ')))
            EXPECT_LE(core::Length(line), width) << "width " << width << " line '" << line << "'";
}

TEST(FscFuncoesGerais, TrocarQuebrasDeLinha) {
    struct Case { const char* text; const char* sep; const char* want; };
    // CR LF counts as one break, so the first row gets three separators and not four. The rows
    // whose separator is itself a line break fail if the replacements run one after another over
    // their own output. Text made only of blanks and breaks is returned as it came.
    const Case cases[] = {
        {"a\r\nb\nc\rd", ";", "a;b;c;d"},
        {"a\r\nb\nc\rd", "\n", "a\nb\nc\nd"},
        {"a\r\nb\nc\rd", "\r", "a\rb\rc\rd"},
        {"a\nb", "\r\n", "a\r\nb"},                // the separator is not replaced again
        {"a\r\nb", "", "ab"},
        {" a\n", "|", " a|"},                      // not trimmed
        {" \r\n ", "|", " \r\n "},                 // blank text unchanged
        {"", "|", ""},
        {"ação\nfim", " - ", "ação - fim"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrocarQuebrasDeLinha(c.text, c.sep), c.want) << "'" << c.text << "'";
}

// ---- dates ----

TEST(FscFuncoesGerais, DateFormatting) {
    const TDateTime dt = EncodeDateTime(2017, 11, 19, 10, 15, 0);
    // The same moment built by adding fractions of a day, which cannot be held exactly in binary.
    // The formatter has to absorb that tiny error, or the output could read 10:14:59.
    const TDateTime fromFractions(EncodeDate(2017, 11, 19).Value + 10.0 / 24 + 15.0 / 1440);
    EXPECT_EQ(FormatarDataHoraBR(dt), "19/11/2017 10:15:00");
    EXPECT_EQ(FormatarDataHoraBR(fromFractions), "19/11/2017 10:15:00");
    // In these masks "nn" stands for minutes, leaving "mm" for the month.
    EXPECT_EQ(FormatarDataHoraBR(dt, "yyyy-mm-dd hh:nn"), "2017-11-19 10:15");
    // The overload with the mask first must behave like the one with the date first.
    EXPECT_EQ(FormatarDataHoraBR("dd/mm/yy", dt), "19/11/17");
    EXPECT_EQ(FormatarDataBR(dt), "19/11/2017");
    EXPECT_EQ(FormatarDataBR(dt, "DD/MM/YYYY hh:nn"), "19/11/2017 00:00");  // the time is dropped
    EXPECT_EQ(FormatarDataBR("yyyymm", dt), "201711");

    // 23:59:59.9996 is midnight of the next day as a date-time; the date
    // alone drops the fraction first.
    const TDateTime late(EncodeDate(2017, 11, 19).Value + 86399.9996 / 86400);
    EXPECT_EQ(FormatarDataHoraBR(late), "20/11/2017 00:00:00");
    EXPECT_EQ(FormatarDataBR(late), "19/11/2017");
}

// Reads year, month, day, hour, minute and second from fixed positions. Input that forms no valid
// date gives a default TDateTime rather than an exception, so callers have to check for that
// value.
TEST(FscFuncoesGerais, TextoParaDataHora) {
    struct Case { const char* text; TDateTime want; };
    // Missing time digits count as 0, which is valid, so "20171119" is midnight. A missing month
    // or day also counts as 0, but no such month or day exists, so "2017" and "201711" fail.
    // February 29 passes for 2000 and fails for 2017, and hour 25 or minute 60 rejects the whole
    // value.
    const Case cases[] = {
        {"20171119153045", EncodeDateTime(2017, 11, 19, 15, 30, 45)},
        {" 20171119153045\r\n", EncodeDateTime(2017, 11, 19, 15, 30, 45)},
        {"20171119", EncodeDate(2017, 11, 19)},
        {"201711191530", EncodeDateTime(2017, 11, 19, 15, 30, 0)},
        {"20171119xx3045", EncodeDateTime(2017, 11, 19, 0, 30, 45)},  // a non-numeric part counts as 0
        {"20000229235959", EncodeDateTime(2000, 2, 29, 23, 59, 59)},
        {"2017", TDateTime()},                                        // month 0
        {"201711", TDateTime()},
        {"20171332000000", TDateTime()},
        {"20170229120000", TDateTime()},
        {"20171119250000", TDateTime()},
        {"20171119126000", TDateTime()},
        {"abcdefghijklmn", TDateTime()},
        {"", TDateTime()},
    };
    for (const auto& c : cases) EXPECT_EQ(TextoParaDataHora(c.text).Value, c.want.Value) << "'" << c.text << "'";
}

TEST(FscFuncoesGerais, FormatSettingsAreAFixedBrazilianRecord) {
    TFormatSettings fs;
    // A wrong value set beforehand shows that the call overwrites the record instead of filling
    // only empty fields.
    fs.DecimalSeparator = 'x';
    CriarFormatSettings(fs);
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ThousandSeparator, '.');
    EXPECT_EQ(fs.DateSeparator, '/');
    EXPECT_EQ(fs.TimeSeparator, ':');
    EXPECT_EQ(fs.CurrencyString, "R$");
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    EXPECT_EQ(fs.ShortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(fs.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(fs.ListSeparator, ';');
    // A copy changed locally leaves the process-wide record alone.
    TFormatSettings local = CriarFormatSettings();
    local.DecimalSeparator = '.';
    // Both ways of reading the settings are checked, since the change to the local copy must not
    // reach either.
    EXPECT_EQ(FormatSettingsDoProcesso().DecimalSeparator, ',');
    EXPECT_EQ(CriarFormatSettings().DecimalSeparator, ',');
    // The time format writes minutes as "mm", which elsewhere means month. Right after the hours
    // it has to be read as minutes: with January and minute 4, the expected 03:04:05 would turn
    // into 03:01:05 if it were taken as the month.
    EXPECT_EQ(core::FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, EncodeDateTime(2017, 1, 2, 3, 4, 5)),
              "02/01/2017 03:04:05");
}

// ---- characters ----

TEST(FscFuncoesGerais, CharacterTests) {
    struct Case { char32_t c; bool digit, letter; };
    // The punctuation rows are the direct ASCII neighbours of the ranges 0-9, A-Z and a-z, so an
    // off-by-one bound is caught. Accented letters and the Arabic digit belong to no class,
    // because only ASCII counts.
    const Case cases[] = {
        {U'0', true, false}, {U'9', true, false}, {U'a', false, true}, {U'Z', false, true},
        {U'ç', false, false}, {U'É', false, false}, {U' ', false, false}, {U'/', false, false},
        {U':', false, false}, {U'@', false, false}, {U'[', false, false}, {U'`', false, false},
        {U'{', false, false}, {U'٣', false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EhDigito(c.c), c.digit) << static_cast<uint32_t>(c.c);
        EXPECT_EQ(EhLetra(c.c), c.letter) << static_cast<uint32_t>(c.c);
        EXPECT_EQ(EhLetraOuDigito(c.c), c.digit || c.letter) << static_cast<uint32_t>(c.c);
    }
    EXPECT_TRUE(TodosDigitos("0123456789"));
    // Empty text is not "all digits", although a plain loop looking for a non-digit would say so.
    EXPECT_FALSE(TodosDigitos(""));
    EXPECT_FALSE(TodosDigitos("12a"));
    EXPECT_FALSE(TodosDigitos("12 "));
    EXPECT_FALSE(TodosDigitos("١٢"));
    EXPECT_EQ(SomenteDigitos("(11) 9.8765-4321"), "11987654321");
    EXPECT_EQ(SomenteDigitos("ação"), "");
    // Accented letters are dropped, not folded: "Ação" becomes "Ao". To keep the base letters,
    // RemoverAcentos has to run first.
    EXPECT_EQ(SomenteLetrasEDigitos("Ação-123 ok!"), "Ao123ok");
    EXPECT_TRUE(TextoVazio(""));
    // No trimming takes place, so a single blank counts as filled text.
    EXPECT_FALSE(TextoVazio(" "));
    EXPECT_TRUE(TextoPreenchido(" "));
    EXPECT_FALSE(TextoPreenchido(""));
    EXPECT_EQ(TextoNativo("Ação inválida"), "Ação inválida");
}

TEST(FscFuncoesGerais, SomenteCaracteresDoConjunto) {
    // The set is indexed by Windows-1252 byte, one bit per character, so the euro sign sits at
    // 0x80. The question mark is included on purpose, for the check on unmappable characters
    // below.
    const TConjuntoCaracteres set = ConjuntoDeCaracteres("abcç€?");
    EXPECT_TRUE(set.test(0xE7));  // ç in Windows-1252
    EXPECT_TRUE(set.test(0x80));  // €
    EXPECT_EQ(set.count(), 6u);
    // The blank, "d" and "x" are dropped because they are not in the set, and the Chinese
    // character because it has no Windows-1252 byte. The question mark kept at the end is the one
    // really present in the input.
    EXPECT_EQ(SomenteCaracteresDoConjunto("abc çd€中?x", set), "abcç€?");
    // A character ANSI lacks never passes for the '?' it would become.
    EXPECT_EQ(SomenteCaracteresDoConjunto("中", set), "");
    EXPECT_EQ(SomenteCaracteresDoConjunto("", set), "");
    TConjuntoCaracteres digits;
    // The cast gives an unsigned index; plain char may be signed, and a character above 127 would
    // then turn into a huge position.
    for (char c = '0'; c <= '9'; ++c) digits.set(static_cast<unsigned char>(c));
    EXPECT_EQ(SomenteCaracteresDoConjunto("R$ 1.234,56", digits), "123456");
    // An empty set keeps nothing; it does not mean "no filter".
    EXPECT_EQ(SomenteCaracteresDoConjunto("abc", TConjuntoCaracteres()), "");
}

TEST(FscFuncoesGerais, RemoverAcentos) {
    struct Case { const char* text; const char* want; };
    // Each character yields exactly one character, so positions in the text do not shift. A
    // character that exists in Windows-1252 but has no folding becomes a blank, while one missing
    // from it becomes a question mark, which is plain ASCII and passes through.
    const Case cases[] = {
        {"ação", "acao"},
        {"ÀÁÂÃÄ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ", "AAAAA C EEEE IIII N OOOOO UUUU"},
        {"àáâãä ç èéêë ìíîï ñ òóôõö ùúûü", "aaaaa c eeee iiii n ooooo uuuu"},
        {"a\tb", "a b"},                   // TAB becomes a blank
        {"a\r\nb\bc", "a\r\nb\bc"},        // CR, LF and backspace stay
        {"x\x01y\x7Fz", "x y z"},          // other control characters and DEL
        {"€ º ª ÿ Å Æ Ø ý", "               "},  // not in the letter table: blanks
        {"中文", "??"},                    // unmappable: '?' survives
        {"", ""},
        {"~!@#$%^&*()_+{}|:\"<>?", "~!@#$%^&*()_+{}|:\"<>?"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoverAcentos(c.text), c.want) << c.text;
}

// Works on single bytes and returns unfolded ones unchanged, so Å stays 0xC5 here although
// RemoverAcentos turns it into a blank. The expected string is split into pieces because a hex
// escape takes in as many hex digits as follow: "\xC6" directly before "C" would be read as one
// longer escape.
TEST(FscFuncoesGerais, LetraSemAcentoTable) {
    // Every Windows-1252 byte from 192 up, as the letter table folds it.
    const char* folded = "AAAAA" "\xC5\xC6" "C" "EEEE" "IIII" "\xD0" "N" "OOOOO" "\xD7\xD8" "UUUU" "\xDD\xDE\xDF"
                         "aaaaa" "\xE5\xE6" "c" "eeee" "iiii" "\xF0" "n" "ooooo" "\xF7\xF8" "uuuu" "\xFD\xFE\xFF";
    // The counter is an int because a signed char could not reach 255. Entry b - 192 of the table
    // belongs to byte b, 64 entries in all.
    for (int b = 192; b <= 255; ++b)
        EXPECT_EQ(static_cast<unsigned char>(LetraSemAcento(static_cast<char>(b))),
                  static_cast<unsigned char>(folded[b - 192]))
            << b;
    for (int b = 0; b < 192; ++b) EXPECT_EQ(LetraSemAcento(static_cast<char>(b)), static_cast<char>(b)) << b;
}

TEST(FscFuncoesGerais, NormalizarParaAnsi) {
    struct Case { const char* text; const char* want; };
    // Curly quotes, the euro sign and the dash have Windows-1252 codes and survive. There is no
    // fallback to a similar letter, so "ā" becomes a question mark and not "a". The emoji lies
    // outside the 16-bit range but still gives one question mark, not one per surrogate or byte.
    const Case cases[] = {
        {"ação € “x” – ÿ", "ação € “x” – ÿ"},  // all in Windows-1252
        {"中", "?"},
        {"ā", "?"},
        {"a😀b", "a?b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizarParaAnsi(c.text), c.want) << c.text;
}
