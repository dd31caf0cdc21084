/*
 * Checks how core turns numbers into text, text into numbers, and rounds them. The two tables of
 * formatting cases are run by CheckFormatTable twice, once in the locale the process already has
 * and once under CommaLocale, and must give the same text both times. Another test draws values
 * from a generator with a fixed seed and compares two masks that should agree. The remaining tests
 * cover separators, values that are not finite, parsing, and the two rounding rules: half to even,
 * and half away from zero on the exact binary value.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <limits>
#include <string>

#include "core/Numbers.h"
#include "tests/common/CommaLocale.h"

using namespace core;

namespace {

// The mask is written with '.' for the decimal point and ',' for grouping, and the expected text
// uses the default separators, which are the same two characters.
struct FormatCase {
    const char* mask;
    double value;
    const char* want;
};

// Cases that must come out the same whatever the process locale says.
const FormatCase kFormatCases[] = {
    // Ties on the exact binary value: 10.125 and 0.125 are exact, so they
    // round away from zero; 2.675, 1.005 and 1.115 are just below the tie.
    {"0.00", 10.125, "10.13"},
    {"0.00", 0.125, "0.13"},
    {"0.00", -10.125, "-10.13"},
    {"0.00", 2.675, "2.67"},
    {"0.00", 1.005, "1.00"},
    {"0.00", 1.115, "1.11"},
    {"0.00", 1.125, "1.13"},
    {"0", 0.5, "1"},
    {"0", 1.5, "2"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0.0000", 0.00005, "0.0001"},
    {"0.00", 0.995, "0.99"},   // 0.99499999...
    {"0.00", 9.995, "9.99"},   // 9.99499999...
    {"0.00", 99.995, "100.00"},  // 99.995000000000004...: carries into a new digit
    // Negative values that round to zero never show a sign.
    {"0.00", -0.001, "0.00"},
    {"0.00", -0.004999, "0.00"},
    {"0.00", -0.0, "0.00"},
    {"0", -0.4, "0"},
    {"0.00", -0.005, "-0.01"},  // -0.005000000000000000104...
    // Thousands grouping, anywhere before the point.
    {"#,##0.00", 1234567.891, "1,234,567.89"},
    {"#,##0.00", 999.999, "1,000.00"},
    {"#,##0.00", 0.5, "0.50"},
    {"#,##0.00", -1234.5, "-1,234.50"},
    {",0.00", 1234.5, "1,234.50"},
    {",0.00", 123.0, "123.00"},
    {"0,000", 5, "0,005"},
    {"#,##0", 1e18, "1,000,000,000,000,000,000"},
    // '#' writes only significant digits; '0' always writes.
    {"#0.00", 1234.5, "1234.50"},
    {"0.##", 1.5, "1.5"},
    {"0.##", 1.0, "1"},
    {"0.0#", 1.0, "1.0"},
    {"0.0#", 1.256, "1.26"},
    {"#.00", 0.5, ".50"},
    {"#", 0.0, ""},
    {"#0", 0.0, "0"},
    {"0#", 5, "05"},
    {"000", 7, "007"},
    {"00", 12345, "12345"},
    {"0", 123456789012.0, "123456789012"},
    // Literals, quoted or not, stay where the mask puts them.
    {"\"R$ \"#,##0.00", 1234.5, "R$ 1,234.50"},
    {"'R$ '0.00", -5, "-R$ 5.00"},
    {"0.00 'kg'", 2.5, "2.50 kg"},
    {"00-00", 1234, "12-34"},
    {"x0.00", 1, "x1.00"},
    // Sections: positive; negative; zero.
    {"0.00;(0.00)", -5, "(5.00)"},
    {"0.00;(0.00)", 5, "5.00"},
    {"0.00;(0.00)", -0.001, "0.00"},
    {"0.00;(0.00);zero", 0, "zero"},
    {"0.00;(0.00);zero", -0.001, "zero"},
    {"0.00;;zero", -5, "-5.00"},
    {"#,##0.00;(#,##0.00)", -1234.5, "(1,234.50)"},
    {"0.00;(0)", -0.4, "0.00"},  // zero as the negative section rounds it
    {"0.0;\"a;b\"0", -1, "a;b1"},
    // Big values are written in full, from the exact binary value.
    {"0.00", 1e15, "1000000000000000.00"},
    {"0.00", 123456789012345.67, "123456789012345.67"},
    {"0", 9007199254740993.0, "9007199254740992"},
    // An empty mask is the 15-digit general format.
    {"", 0.1 + 0.2, "0.3"},
    {"", 1234.5, "1234.5"},
};

struct GeneralCase {
    double value;
    const char* want;
};

// Fifteen significant digits with trailing zeros dropped. The exponent form starts at 1E15 on the
// large side and below 0.0001 on the small side. 9999999999999999 has no double of its own and is
// stored as 1e16, hence 1E16.
const GeneralCase kGeneralCases[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {1.0, "1"},
    {-1.5, "-1.5"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {123456789012345.0, "123456789012345"},
    {999999999999999.0, "999999999999999"},
    {1e15, "1E15"},
    {1234567890123456.0, "1.23456789012346E15"},
    {9999999999999999.0, "1E16"},
    {0.0001, "0.0001"},
    {0.00001, "1E-5"},
    {-0.000012345, "-1.2345E-5"},
    {100.0, "100"},
    {1e300, "1E300"},
    {4.9e-324, "4.94065645841247E-324"},
};

// Uses EXPECT, so a wrong row is reported and the rows after it still run. The mask and value go
// into the message because all rows share one line of code.
void CheckFormatTable() {
    for (const auto& c : kFormatCases)
        EXPECT_EQ(FormatFloat(c.mask, c.value), c.want) << "mask '" << c.mask << "' value " << c.value;
    for (const auto& c : kGeneralCases) EXPECT_EQ(FloatToStrGeneral(c.value), c.want) << c.value;
}

}  // namespace

TEST(Numbers, FormatFloatTable) { CheckFormatTable(); }

// The plain masks "0", "0.0" ... "0.0000000000" are applied on the value's
// binary form without its decimal expansion; "#0.00" and the like take the
// general way. Both must give the same text, ties and signs included.
TEST(Numbers, PlainFixedMasksAgreeWithTheGeneralWay) {
    // The fixed seed gives the same draws on the next run, so a failure can be repeated.
    std::mt19937_64 gerador(20240601);
    // ASSERT inside the lambda leaves just the lambda: the first mask that differs ends the work
    // on that value, and the loops below go on with the next.
    auto confere = [](double v) {
        for (int casas = 0; casas <= 10; ++casas) {
            // With casas at 3 this is "0.000", compared with "#0.000". The leading '#' adds no
            // digit to the result but sends the mask down the general way.
            const std::string mascara = casas == 0 ? "0" : "0." + std::string(static_cast<size_t>(casas), '0');
            ASSERT_EQ(FormatFloat(mascara, v, ','), FormatFloat("#" + mascara, v, ',')) << v << " " << mascara;
        }
    };
    for (double v : {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.125, -0.125, 10.125, 0.005, 0.015, 1.005, 2.675, 0.045,
                     4.5e-7, 1e-20, 1e15, 9.2e18, 1e20, 123456789.125, 99999.995})
        confere(v);
    for (int i = 0; i < 3000; ++i) {
        // Random bits read as a double reach the whole range of exponents, tiny and huge. Some
        // patterns are NaN or infinity, which are skipped here because they have a test of their
        // own.
        const uint64_t bits = gerador();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) confere(v);
        // A whole number from -1000000 to 1000000 divided by a power of two up to 2048 is exact in
        // binary, so true ties turn up often; 1/8 = 0.125 is one at two places.
        confere(std::ldexp(static_cast<double>(gerador() % 2000001) - 1000000.0, -static_cast<int>(gerador() % 12)));
        // Short decimals such as 2.675 mostly lie a hair above or below the tie they seem to be,
        // which is where two ways of rounding would part.
        confere(static_cast<double>(gerador() % 100000000) / std::pow(10.0, static_cast<double>(gerador() % 8)));
    }
}

// The third argument is the decimal separator and the fourth the thousands one; the mask itself
// keeps '.' and ','. A '\0' for thousands turns grouping off even when the mask asks for it.
TEST(Numbers, FormatFloatWritesGivenSeparators) {
    EXPECT_EQ(FormatFloat(",0.00", 1234567.5, ',', '.'), "1.234.567,50");
    EXPECT_EQ(FormatFloat("0.00", 1234.5, ',', '.'), "1234,50");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, '.', '\0'), "1234567.50");
    EXPECT_EQ(FloatToStrGeneral(1.5, ','), "1,5");
    EXPECT_EQ(FloatToStrGeneral(1.5e-7, ','), "1,5E-7");
}

// The mask and the number of decimals have no say here: the result is a fixed word, with a sign
// for minus infinity.
TEST(Numbers, NonFiniteValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FormatFloat("0.00", std::nan("")), "NAN");
    EXPECT_EQ(FormatFloat("0.00", inf), "INF");
    EXPECT_EQ(FormatFloat("0.00", -inf), "-INF");
    EXPECT_EQ(FloatToStrGeneral(-inf), "-INF");
    EXPECT_EQ(FloatToFixed(inf, 2), "INF");
}

// Rounds like the "0.00" masks: ties go away from zero and a result of zero shows no sign. A
// negative number of decimals counts as 0, and 1e20 is written out in full with no exponent.
TEST(Numbers, FloatToFixed) {
    struct Case { double value; int decimals; const char* want; };
    const Case cases[] = {
        {1234.5, 2, "1234.50"}, {10.125, 2, "10.13"}, {2.675, 2, "2.67"}, {-0.001, 2, "0.00"},
        {-1.5, 0, "-2"},        {0.0, 3, "0.000"},    {7.0, -1, "7"},     {1e20, 1, "100000000000000000000.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToFixed(c.value, c.decimals), c.want) << c.value;
    EXPECT_EQ(FloatToFixed(4.0, 2, ','), "4,00");
}

// Only an exact tie goes to the even neighbour. The doubles just below and above 2.5 go to 2 and
// 3, and 1e16 + 2 is already whole. The -0.0 row does not check the sign, since -0.0 equals 0.0.
TEST(Numbers, RoundHalfEven) {
    struct Case { double x, want; };
    const Case cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, -0.0}, {-1.5, -2}, {-2.5, -2},
        {2.4999999999999996, 2}, {2.5000000000000004, 3}, {-7.2, -7}, {1e16 + 2, 1e16 + 2},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.want) << c.x;
    EXPECT_EQ(RoundHalfEvenToInt(2.5), 2);
    EXPECT_EQ(RoundHalfEvenToInt(-3.5), -4);
    EXPECT_EQ(RoundHalfEvenToInt(123456789012.5), 123456789012);
    // A result too big for int64_t stops at the largest one, and NaN gives 0, so the conversion
    // has a defined result for both.
    EXPECT_EQ(RoundHalfEvenToInt(1e30), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(RoundHalfEvenToInt(std::nan("")), 0);
}

// Negative decimals round to the left of the point: with -2 the unit is 100, so 1250 is a tie and
// goes to 1300, while 40 goes to 0 and -50 to -100. 2.675 is stored just below the tie and goes
// down.
TEST(Numbers, RoundHalfAwayFromZeroOnExactValue) {
    struct Case { double x; int decimals; double want; };
    const Case cases[] = {
        {10.125, 2, 10.13}, {2.675, 2, 2.67},   {1.005, 2, 1.0},   {-10.125, 2, -10.13},
        {0.0000000015, 9, 0.000000001}, {0.01 - 0.0000000001, 9, 0.01}, {0.01 - 0.000000001, 9, 0.009999999},
        {2.5, 0, 3},        {-2.5, 0, -3},      {1250, -2, 1300},  {1249.9, -2, 1200},
        {40, -2, 0},        {-50, -2, -100},    {0.0, 3, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfAwayFromZero(c.x, c.decimals), c.want) << c.x << " " << c.decimals;
}

// Stricter than strtod: hexadecimal, inf, nan, a bare exponent and text after the number are
// refused. Blanks and line ends around the number are accepted, inside it they are not, and 1e999
// fails because it overflows.
TEST(Numbers, TryTextToFloat) {
    struct Case { const char* s; char dec; bool ok; double want; };
    const Case cases[] = {
        {"1.5", '.', true, 1.5},     {" -1.5 ", '.', true, -1.5},  {"+2", '.', true, 2},
        {"1,5", ',', true, 1.5},     {"1,5", '.', false, 0},       {"1.5", ',', false, 0},
        {".5", '.', true, 0.5},      {"5.", '.', true, 5},         {"1e3", '.', true, 1000},
        {"1.5E-2", '.', true, 0.015}, {"\t7\r\n", '.', true, 7},   {"", '.', false, 0},
        {"   ", '.', false, 0},      {"-", '.', false, 0},         {".", '.', false, 0},
        {"1.2.3", '.', false, 0},    {"1,234.5", '.', false, 0},   {"1 000", '.', false, 0},
        {"0x10", '.', false, 0},     {"1e", '.', false, 0},        {"inf", '.', false, 0},
        {"nan", '.', false, 0},      {"1e999", '.', false, 0},     {"12abc", '.', false, 0},
        {"--1", '.', false, 0},
    };
    for (const auto& c : cases) {
        // No row parses to -99, so finding it afterwards shows that a failed call wrote nothing.
        double out = -99;
        EXPECT_EQ(TryTextToFloat(c.s, out, c.dec), c.ok) << "'" << c.s << "'";
        if (c.ok) {
            EXPECT_EQ(out, c.want) << c.s;
        } else {
            EXPECT_EQ(out, -99) << "output touched on failure: " << c.s;
        }
    }
}

TEST(Numbers, ResultsDoNotDependOnTheProcessLocale) {
    pdvtest::CommaLocale guard;
    // Puts the locale's name in the test report, which tells whether this run really had one that
    // writes commas.
    RecordProperty("locale", guard.Name());
    // rfind with position 0 looks at the start of the name alone. A name that begins with C, such
    // as the plain C locale, has no decimal comma, so the two checks inside would fail for no good
    // reason; the rest of the test still runs.
    if (guard.Name().rfind("C", 0) != 0) {
        // The locale really is in force: the C library now writes commas.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        ASSERT_EQ(std::to_string(1.5), "1,500000");
    }
    CheckFormatTable();
    EXPECT_EQ(FloatToFixed(1234.5, 2), "1234.50");
    double out = 0;
    EXPECT_TRUE(TryTextToFloat("1.5", out));
    EXPECT_EQ(out, 1.5);
    // Refused even where the locale itself would write 1,5: the separator comes from the argument,
    // by default '.'.
    EXPECT_FALSE(TryTextToFloat("1,5", out));
}
