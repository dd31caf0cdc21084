#include "core/Currency.h"

#include <cmath>
#include <cstdlib>

namespace core {

Currency Currency::FromDouble(double d) {
    // nearbyint follows the default rounding mode: half to even.
    return FromRaw(static_cast<int64_t>(std::nearbyint(d * 10000.0)));
}

std::string Currency::ToString() const {
    int64_t a = v_ < 0 ? -v_ : v_;
    std::string frac = std::to_string(a % 10000);
    frac.insert(0, 4 - frac.size(), '0');
    std::string r = v_ < 0 ? "-" : "";
    r += std::to_string(a / 10000);
    r += '.';
    r += frac;
    return r;
}

} // namespace core
