#pragma once
// Fixed-decimal formatting and tolerant parsing that never depend on the
// process locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Round half to even (the rounding of the design's Round).
double RoundHalfEven(double x);
int64_t RoundHalfEvenToInt(double x);
// Round half away from zero at the given number of decimals, on the exact
// decimal value of the binary number (2.675 is 2.67499999... and gives 2.67).
double RoundHalfAwayFromZero(double x, int decimals);

// Formats value with a mask of '0' (digit always written), '#' (digit when
// significant), '.' (decimal point of the mask), ',' (thousands grouping
// anywhere before the decimal point), and literal text (quoted with ' or "
// or not a mask character), with up to three sections separated by ';'
// (positive; negative; zero). Rounding is half away from zero on the exact
// decimal value of the binary number: 10.125 with "0.00" gives "10.13". A
// negative value that rounds to zero prints without a sign. decimalChar and
// thousandsChar are the characters written for '.' and ','; a thousandsChar
// of '\0' writes no grouping at all. An empty mask gives FloatToStrGeneral.
// Not a number and infinities give "NAN", "INF" and "-INF".
std::string FormatFloat(std::string_view mask, double value, char decimalChar = '.', char thousandsChar = ',');
// The same text written into out (its content replaced, its storage kept).
void FormatFloatTo(std::string& out, std::string_view mask, double value, char decimalChar = '.',
                   char thousandsChar = ',');

// General format: up to 15 significant digits, no trailing zeros, exponent
// form ("1E15", "1E-5") beyond the range where fixed form is exact.
std::string FloatToStrGeneral(double value, char decimalChar = '.');

// Fixed number of decimals with '.' and no grouping ("1234.50").
std::string FloatToFixed(double value, int decimals, char decimalChar = '.');

// Strict parse: optional blanks around, optional sign, digits with at most
// one decimal point (given character), optional exponent. false when the
// text is not such a number.
bool TryTextToFloat(std::string_view s, double& out, char decimalChar = '.');

} // namespace core
