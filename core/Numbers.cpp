#include "core/Numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace core {

namespace {

// A finite double written out exactly in decimal: sign, integer digits and
// fraction digits. Every double is a finite binary fraction, so a long
// enough fixed expansion has no rounding in it at all.
struct Decimal {
    bool Negative = false;
    std::string Int;   // no leading zeros; empty for a zero integer part
    std::string Frac;  // may be longer or shorter than any wanted number of decimals
};

Decimal ExactDecimal(double value) {
    Decimal d;
    d.Negative = std::signbit(value);
    double a = std::fabs(value);
    int exp2 = 0;
    std::frexp(a, &exp2);
    // value = mantissa(53 bits) * 2^(exp2 - 53): that many fraction bits need
    // the same number of decimal places to be written exactly.
    int places = 53 - exp2;
    if (places < 0) places = 0;
    if (places > 1074) places = 1074;
    std::array<char, 1500> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, places);
    std::string_view text(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
    size_t dot = text.find('.');
    std::string_view intPart = text.substr(0, dot);
    if (dot != std::string_view::npos) d.Frac = std::string(text.substr(dot + 1));
    size_t nz = intPart.find_first_not_of('0');
    if (nz != std::string_view::npos) d.Int = std::string(intPart.substr(nz));
    return d;
}

// Adds one unit in the last place of a digit string; true when it carried
// out of the first digit ("999" becomes "000" and returns true).
bool IncrementDigits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

// Rounds half away from zero to the given number of decimals (>= 0). The
// result has exactly `decimals` fraction digits.
void RoundDecimal(Decimal& d, int decimals) {
    bool up = static_cast<int>(d.Frac.size()) > decimals && d.Frac[static_cast<size_t>(decimals)] >= '5';
    d.Frac.resize(static_cast<size_t>(decimals), '0');
    if (!up) return;
    std::string all = d.Int + d.Frac;
    bool carry = IncrementDigits(all);
    if (carry) all.insert(all.begin(), '1');
    d.Int = all.substr(0, all.size() - d.Frac.size());
    d.Frac = all.substr(d.Int.size());
}

bool IsZeroDecimal(const Decimal& d) {
    return d.Int.empty() && d.Frac.find_first_not_of('0') == std::string::npos;
}

double ParseDecimal(const Decimal& d) {
    std::string text = d.Int.empty() ? std::string("0") : d.Int;
    if (!d.Frac.empty()) text += "." + d.Frac;
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::fixed);
    return d.Negative ? -out : out;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// ---- masks ----

enum class ElemKind { Zero, Hash, Point, Literal };

struct Elem {
    ElemKind Kind;
    std::string Text;  // literal text
};

struct Section {
    std::vector<Elem> Elems;
    bool Grouping = false;
    int IntPlaces = 0;        // digit placeholders before the point
    int FracPlaces = 0;       // digit placeholders after the point
    int FirstZeroPos = 0;     // place (from the point, 1-based) of the leftmost integer '0'
    int LastFracZero = 0;     // index (1-based) of the last '0' after the point
    bool HasPoint = false;
    bool Empty = true;
};

// Splits the mask at ';' outside quotes.
std::vector<std::string_view> SplitSections(std::string_view mask) {
    std::vector<std::string_view> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(mask.substr(start));
    return out;
}

Section ParseSection(std::string_view text) {
    Section s;
    s.Empty = text.empty();
    auto addLiteral = [&](std::string_view lit) {
        if (lit.empty()) return;
        if (!s.Elems.empty() && s.Elems.back().Kind == ElemKind::Literal)
            s.Elems.back().Text += lit;
        else
            s.Elems.push_back({ElemKind::Literal, std::string(lit)});
    };
    int intIndex = 0;  // placeholders seen before the point, from the left
    int firstZeroIndex = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t end = text.find(c, i + 1);
            if (end == std::string_view::npos) end = text.size();
            addLiteral(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '0' || c == '#') {
            s.Elems.push_back({c == '0' ? ElemKind::Zero : ElemKind::Hash, {}});
            if (!s.HasPoint) {
                ++intIndex;
                if (c == '0' && firstZeroIndex == 0) firstZeroIndex = intIndex;
            } else {
                ++s.FracPlaces;
                if (c == '0') s.LastFracZero = s.FracPlaces;
            }
        } else if (c == '.') {
            if (!s.HasPoint) {
                s.HasPoint = true;
                s.Elems.push_back({ElemKind::Point, {}});
            }
        } else if (c == ',') {
            if (!s.HasPoint) s.Grouping = true;
        } else {
            addLiteral(text.substr(i, 1));
        }
    }
    s.IntPlaces = intIndex;
    s.FirstZeroPos = firstZeroIndex == 0 ? 0 : intIndex - firstZeroIndex + 1;
    return s;
}

struct ParsedMask {
    std::string Mask;
    Section Positive, Negative, Zero;
};

// The parsed sections of a mask. Writers format thousands of values with a
// handful of masks: the last ones parsed are kept per thread.
const ParsedMask& ParseMask(std::string_view mask) {
    constexpr size_t kKept = 16;
    thread_local std::vector<ParsedMask> kept;
    thread_local size_t next = 0;
    kept.reserve(kKept);   // references handed out stay valid
    for (const ParsedMask& p : kept)
        if (p.Mask == mask) return p;
    ParsedMask p;
    p.Mask = std::string(mask);
    std::vector<std::string_view> parts = SplitSections(mask);
    p.Positive = ParseSection(parts[0]);
    if (parts.size() > 1) p.Negative = ParseSection(parts[1]);
    if (parts.size() > 2) p.Zero = ParseSection(parts[2]);
    if (kept.size() < kKept) {
        kept.push_back(std::move(p));
        return kept.back();
    }
    next = next % kKept;
    kept[next] = std::move(p);
    return kept[next++];
}

// Writes an already rounded absolute value through a section's layout.
std::string ApplySection(const Section& s, const Decimal& d, bool minus, char decimalChar, char thousandsChar) {
    std::string out;
    if (minus) out += '-';
    const bool grouping = s.Grouping && thousandsChar != '\0';
    const int n = static_cast<int>(d.Int.size());
    int fracShown = s.LastFracZero;
    for (int j = static_cast<int>(d.Frac.size()); j > fracShown; --j) {
        if (d.Frac[static_cast<size_t>(j - 1)] != '0') {
            fracShown = j;
            break;
        }
    }
    // Writes the digit of the given integer place (1 = units) or the forced
    // zero, followed by a thousands separator where one belongs.
    auto putPlace = [&](int place, bool forced) {
        if (place <= n)
            out += d.Int[static_cast<size_t>(n - place)];
        else if (forced)
            out += '0';
        else
            return;
        if (grouping && place > 1 && (place - 1) % 3 == 0) out += thousandsChar;
    };
    auto putExcess = [&](int fromPlace) {
        for (int place = n; place >= fromPlace; --place) putPlace(place, false);
    };
    int intIndex = 0;
    int fracIndex = 0;
    bool afterPoint = false;
    for (const Elem& e : s.Elems) {
        switch (e.Kind) {
        case ElemKind::Literal:
            out += e.Text;
            break;
        case ElemKind::Zero:
        case ElemKind::Hash:
            if (!afterPoint) {
                ++intIndex;
                // Digits beyond the mask's places all go at its first place.
                if (intIndex == 1) putExcess(s.IntPlaces + 1);
                int place = s.IntPlaces - intIndex + 1;
                putPlace(place, place <= s.FirstZeroPos);
            } else {
                ++fracIndex;
                if (fracIndex <= fracShown) out += d.Frac[static_cast<size_t>(fracIndex - 1)];
            }
            break;
        case ElemKind::Point:
            if (s.IntPlaces == 0) putExcess(1);
            afterPoint = true;
            if (fracShown > 0) out += decimalChar;
            break;
        }
    }
    return out;
}

}  // namespace

double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    double r = std::round(x);  // half away from zero
    if (std::fabs(r - x) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

int64_t RoundHalfEvenToInt(double x) {
    if (std::isnan(x)) return 0;
    double r = RoundHalfEven(x);
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

double RoundHalfAwayFromZero(double x, int decimals) {
    if (!std::isfinite(x) || x == 0.0) return x;
    Decimal d = ExactDecimal(x);
    if (decimals >= 0) {
        RoundDecimal(d, decimals);
        return ParseDecimal(d);
    }
    // Rounding to tens, hundreds...: shift the point to the left.
    const size_t shift = static_cast<size_t>(-decimals);
    std::string intDigits = d.Int;
    if (intDigits.size() < shift) intDigits.insert(0, shift - intDigits.size(), '0');
    Decimal shifted;
    shifted.Negative = d.Negative;
    shifted.Int = intDigits.substr(0, intDigits.size() - shift);
    shifted.Frac = intDigits.substr(intDigits.size() - shift) + d.Frac;
    RoundDecimal(shifted, 0);
    if (shifted.Int.empty()) return d.Negative ? -0.0 : 0.0;
    shifted.Int.append(shift, '0');
    return ParseDecimal(shifted);
}

std::string FloatToStrGeneral(double value, char decimalChar) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0.0) return "0";
    Decimal d = ExactDecimal(value);
    // value = 0.digits * 10^exponent, digits without leading zeros.
    std::string digits = d.Int + d.Frac;
    int exponent = static_cast<int>(d.Int.size());
    if (d.Int.empty()) {
        size_t nz = digits.find_first_not_of('0');
        digits.erase(0, nz);
        exponent = -static_cast<int>(nz);
    }
    constexpr size_t precision = 15;
    if (digits.size() > precision) {
        bool up = digits[precision] >= '5';
        digits.resize(precision);
        if (up && IncrementDigits(digits)) {
            digits.insert(digits.begin(), '1');
            digits.resize(precision);
            ++exponent;
        }
    }
    size_t last = digits.find_last_not_of('0');
    digits.resize(last + 1);

    std::string out;
    if (d.Negative) out += '-';
    if (exponent > static_cast<int>(precision) || exponent < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalChar;
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent - 1);
    } else if (exponent <= 0) {
        out += '0';
        out += decimalChar;
        out.append(static_cast<size_t>(-exponent), '0');
        out += digits;
    } else {
        const size_t intLen = static_cast<size_t>(exponent);
        if (digits.size() <= intLen) {
            out += digits;
            out.append(intLen - digits.size(), '0');
        } else {
            out.append(digits, 0, intLen);
            out += decimalChar;
            out.append(digits, intLen, std::string::npos);
        }
    }
    return out;
}

namespace {

// The plain fixed masks "0", "0.0", "0.00" ... up to ten decimals: the
// number of decimals, or -1 for any other mask.
int PlainFixedMask(std::string_view mask) {
    if (mask == "0") return 0;
    if (mask.size() < 3 || mask.size() > 12 || mask.compare(0, 2, "0.") != 0) return -1;
    for (size_t i = 2; i < mask.size(); ++i)
        if (mask[i] != '0') return -1;
    return static_cast<int>(mask.size() - 2);
}

// A plain fixed mask applied on the exact binary value without expanding it
// in decimal: value = m * 2^e, so value * 10^decimals is m * 10^decimals
// shifted by e, rounded half away from zero. False when the numbers would
// not fit 128 bits (the general way then serves).
bool FormatPlainFixed(double value, int decimals, char decimalChar, std::string& out) {
    // |value| = m * 2^e with m the 53-bit significand, read from the bits.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int expoente = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t m = 0;
    int e = -53;   // zero: m = 0
    if (expoente != 0) {
        m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
        e = expoente - 1075;
    } else if ((bits << 1) != 0) {
        return false;   // subnormal: far below 2^-17, the general way
    }
    uint64_t pow10 = 1;
    for (int i = 0; i < decimals; ++i) pow10 *= 10;
    unsigned __int128 q = 0;
    if (e >= 0) {
        if (e > 30) return false;   // m * 2^e * 10^10 stays below 2^127
        q = (static_cast<unsigned __int128>(m) << e) * pow10;
    } else {
        const int k = -e;
        if (k > 70) return false;   // below about 2^-17: the general way
        const unsigned __int128 product = static_cast<unsigned __int128>(m) * pow10;   // below 2^87
        q = product >> k;
        const unsigned __int128 rest = product & ((static_cast<unsigned __int128>(1) << k) - 1);
        if (rest >= (static_cast<unsigned __int128>(1) << (k - 1))) ++q;   // half away from zero
    }
    char digits[48];
    char* end = digits + sizeof digits;
    char* p = end;
    // The digits of q: in 64 bits once it fits there (the usual case, and
    // far cheaper than 128-bit division).
    while (q > std::numeric_limits<uint64_t>::max()) {
        *--p = static_cast<char>('0' + static_cast<int>(q % 10));
        q /= 10;
    }
    uint64_t q64 = static_cast<uint64_t>(q);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(q64 % 10));
        q64 /= 10;
    } while (q64 > 0);
    while (end - p < decimals + 1) *--p = '0';   // at least one integer digit
    const bool zero = std::all_of(p, end, [](char c) { return c == '0'; });
    out.clear();
    if (value < 0 && !zero) out += '-';
    out.append(p, static_cast<size_t>(end - p - decimals));
    if (decimals > 0) {
        out += decimalChar;
        out.append(end - decimals, static_cast<size_t>(decimals));
    }
    return true;
}

} // namespace

std::string FormatFloat(std::string_view mask, double value, char decimalChar, char thousandsChar) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (mask.empty()) return FloatToStrGeneral(value, decimalChar);
    // The writers' usual masks, without the decimal expansion of the value.
    if (const int decimals = PlainFixedMask(mask); decimals >= 0) {
        std::string out;
        if (FormatPlainFixed(value, decimals, decimalChar, out)) return out;
    }

    const ParsedMask& parsed = ParseMask(mask);
    const Section& positive = parsed.Positive;
    const Section& negative = parsed.Negative;
    const Section& zero = parsed.Zero;

    Decimal d = ExactDecimal(value);
    const bool isNegative = d.Negative && value != 0.0;
    const Section* chosen = (isNegative && !negative.Empty) ? &negative : &positive;
    RoundDecimal(d, chosen->FracPlaces);
    if (IsZeroDecimal(d)) {
        // Zero after rounding: never a sign, and the zero section when there is one.
        if (!zero.Empty) {
            Decimal z = ExactDecimal(0.0);
            RoundDecimal(z, zero.FracPlaces);
            return ApplySection(zero, z, false, decimalChar, thousandsChar);
        }
        if (chosen == &negative) {
            chosen = &positive;
            RoundDecimal(d, positive.FracPlaces);
        }
        return ApplySection(*chosen, d, false, decimalChar, thousandsChar);
    }
    const bool minus = isNegative && chosen == &positive;
    return ApplySection(*chosen, d, minus, decimalChar, thousandsChar);
}

void FormatFloatTo(std::string& out, std::string_view mask, double value, char decimalChar, char thousandsChar) {
    if (std::isfinite(value))
        if (const int decimals = PlainFixedMask(mask); decimals >= 0 && FormatPlainFixed(value, decimals, decimalChar, out))
            return;
    out = FormatFloat(mask, value, decimalChar, thousandsChar);
}

std::string FloatToFixed(double value, int decimals, char decimalChar) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (decimals < 0) decimals = 0;
    Decimal d = ExactDecimal(value);
    RoundDecimal(d, decimals);
    std::string out;
    if (d.Negative && !IsZeroDecimal(d)) out += '-';
    out += d.Int.empty() ? std::string("0") : d.Int;
    if (decimals > 0) {
        out += decimalChar;
        out += d.Frac;
    }
    return out;
}

bool TryTextToFloat(std::string_view s, double& out, char decimalChar) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    s = s.substr(b, e - b);
    std::string norm;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') norm += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            norm += c;
            ++mantissaDigits;
        } else if (c == decimalChar && !point) {
            norm += '.';
            point = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (s[i] == '-') norm += '-';
            ++i;
        }
        int expDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            norm += s[i];
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    double value = 0.0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size()) return false;
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
}

}  // namespace core
