#pragma once
// Currency: a 64-bit integer of ten-thousandths. Sums and differences are
// exact; products and quotients go through double and round half to even,
// as does the conversion from a floating value.
#include <compare>
#include <cstdint>
#include <string>

namespace core {

class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t raw) { Currency c; c.v_ = raw; return c; }
    static Currency FromDouble(double d);            // half to even at 4 decimals
    static constexpr Currency FromInt(int64_t units) { return FromRaw(units * 10000); }
    constexpr int64_t Raw() const { return v_; }
    double ToDouble() const { return static_cast<double>(v_) / 10000.0; }

    constexpr Currency operator+(Currency o) const { return FromRaw(v_ + o.v_); }
    constexpr Currency operator-(Currency o) const { return FromRaw(v_ - o.v_); }
    constexpr Currency operator-() const { return FromRaw(-v_); }
    Currency& operator+=(Currency o) { v_ += o.v_; return *this; }
    Currency& operator-=(Currency o) { v_ -= o.v_; return *this; }
    Currency operator*(double f) const { return FromDouble(ToDouble() * f); }
    Currency operator/(double f) const { return FromDouble(ToDouble() / f); }
    Currency operator*(Currency o) const { return FromDouble(ToDouble() * o.ToDouble()); }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

    // Plain decimal text with '.' and four decimals ("-12.3400").
    std::string ToString() const;

private:
    int64_t v_ = 0;
};

} // namespace core
