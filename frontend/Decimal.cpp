/*
 * Converts between doubles and whole units of a power of ten, multiplies and rounds. Intermediate
 * values are held in 128 bits, and Checked refuses results that no longer fit the 64-bit Units.
 */
#include "frontend/Decimal.h"

#include <cmath>
#include <limits>

#include "core/Exceptions.h"

namespace frontend {

namespace {

__int128 Pow10(int n) {
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int64_t Checked(__int128 v) {
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw core::EConvertError("Valor fora do intervalo");
    return static_cast<int64_t>(v);
}

} // namespace

TDecimal TDecimal::Of(double value, int scale) {
    const double scaled = value * static_cast<double>(Pow10(scale));
    // The bound stays just under the int64_t limit, about 9.22e18, so llround cannot overflow; NaN
    // and infinity are refused too.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
        throw core::EConvertError("Valor fora do intervalo");
    return {std::llround(scaled), scale};
}

TDecimal TDecimal::operator*(const TDecimal& other) const {
    return {Checked(static_cast<__int128>(Units) * other.Units), Scale + other.Scale};
}

// 12.345 to two decimals: Units 12345, divisor 10, q 1234, r 5; 2 * 5 reaches 10, so q becomes
// 1235, that is 12.35.
TDecimal TDecimal::Rounded(int scale) const {
    if (scale >= Scale)
        return {Checked(static_cast<__int128>(Units) * Pow10(scale - Scale)), scale};
    const __int128 divisor = Pow10(Scale - scale);
    __int128 q = Units / divisor;
    const __int128 r = Units % divisor;
    // Half away from zero: a remainder of at least half the divisor, on
    // either side, moves away from zero.
    if (2 * (r < 0 ? -r : r) >= divisor)
        q += Units < 0 ? -1 : 1;
    return {Checked(q), scale};
}

double TDecimal::ToDouble() const {
    return static_cast<double>(Units) / static_cast<double>(Pow10(Scale));
}

} // namespace frontend
