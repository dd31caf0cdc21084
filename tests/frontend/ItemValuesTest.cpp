// The model-02 items' money: value = quantity × unit price and ICMS =
// base × rate / 100, computed from the decimal values and rounded once to
// the cent, half away from zero; and the typed numbers they come from.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "frontend/Decimal.h"
#include "frontend/FormatSettings.h"
#include "frontend/U_NotaD.h"

using namespace frontend;

namespace {

struct Product {
    double a, b;
    double expected;
};

} // namespace

TEST(ItemValues, ValueIsQuantityTimesPriceRoundedOnceHalfAwayFromZero) {
    const Product cases[] = {
        {0.5, 2.01, 1.01},        // 1,005: a binary product gives 1,00
        {3, 15.90, 47.70},
        {2.5, 7.25, 18.13},       // 18,125
        {1.5, 0.01, 0.02},        // 0,015
        {0.333, 3, 1.00},         // 0,999
        {1.005, 1, 1.01},         // the quantity's own third decimal
        {0.001, 4.99, 0.00},      // 0,00499
        {0.001, 5, 0.01},         // 0,005
        {2, 1.115, 2.23},         // a price with three decimals
        {1000, 1234.567, 1234567.00},
        {0, 15.90, 0},
    };
    for (const Product& c : cases)
        EXPECT_DOUBLE_EQ(ItemValue(c.a, c.b), c.expected) << c.a << " x " << c.b;
}

TEST(ItemValues, IcmsIsBaseTimesRateOverAHundredRoundedOnceHalfAwayFromZero) {
    const Product cases[] = {
        {100.50, 1, 1.01},        // 1,005: a binary product gives 1,00
        {100, 18, 18.00},
        {47.70, 18, 8.59},        // 8,586
        {18.13, 12, 2.18},        // 2,1756
        {10.05, 5, 0.50},         // 0,5025
        {0.10, 5, 0.01},          // 0,005
        {0.09, 5, 0.00},          // 0,0045
        {1.15, 7, 0.08},          // 0,0805
        {33.33, 18.5, 6.17},      // 6,16605
        {9.58, 7, 0.67},
        {100, 0, 0},
        {0, 18, 0},
        {999999999.99, 25, 250000000.00},   // 249.999.999,9975
    };
    for (const Product& c : cases)
        EXPECT_DOUBLE_EQ(IcmsValue(c.a, c.b), c.expected) << c.a << " at " << c.b << " %";
}

TEST(ItemValues, DecimalsRoundHalfAwayFromZeroOnBothSides) {
    struct Case {
        int64_t units;
        int scale;
        int64_t rounded;   // to two decimals
    };
    const Case cases[] = {
        {1005, 3, 101},  {-1005, 3, -101}, {1004, 3, 100},   {-1004, 3, -100},
        {15, 3, 2},      {-15, 3, -2},     {14999, 4, 150},  {-14999, 4, -150},
        {12, 2, 12},     {12, 1, 120},     {0, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ((TDecimal{c.units, c.scale}.Rounded(2).Units), c.rounded) << c.units << "e-" << c.scale;
    // Beyond 18 digits is an error, never a wrapped number.
    EXPECT_THROW(TDecimal::Of(9e12, 3) * TDecimal::Of(9e12, 3), core::EConvertError);
    EXPECT_THROW(TDecimal::Of(1e300, 2), core::EConvertError);
}

TEST(ItemValues, TypedNumbersTakeThousandPointsOnlyBetweenGroupsOfThree) {
    struct Case {
        const char* typed;
        double value;
    };
    const Case good[] = {{"1.234,56", 1234.56}, {"0,5", 0.5},     {"18,5", 18.5},           {"1.234", 1234},
                         {"1234,5", 1234.5},    {"-1.000,00", -1000}, {"1.000.000,01", 1000000.01}, {" 7 ", 7}};
    for (const Case& c : good)
        EXPECT_DOUBLE_EQ(ValorDigitado(c.typed), c.value) << c.typed;
    for (const char* bad : {"1.5", "1.23,4", "12.34", "1000.000", ".123", "1,2,3", "1,234.5", "abc", ""})
        EXPECT_THROW(ValorDigitado(bad), core::EConvertError) << bad;
}
