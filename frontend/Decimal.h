#pragma once
// Exact decimal arithmetic for the registers' money: a whole number of
// units of 10^-Scale. A value typed in a field or read from a NUMERIC
// column has no more decimals than its column, so it comes in exactly;
// products are exact, and a result is rounded once, half away from zero.
#include <cstdint>

namespace frontend {

struct TDecimal {
    int64_t Units = 0;   // the value × 10^Scale
    int Scale = 0;

    // The value with the given decimals, the nearest to the floating one.
    static TDecimal Of(double value, int scale);
    // Exact product; raises core::EConvertError beyond 18 digits.
    TDecimal operator*(const TDecimal& other) const;
    // The value divided by 10^places, exactly.
    TDecimal Shifted(int places) const { return {Units, Scale + places}; }
    // Rounded half away from zero to the given decimals.
    TDecimal Rounded(int scale) const;
    double ToDouble() const;
};

} // namespace frontend
