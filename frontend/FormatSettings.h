#pragma once
// The application's date, time and number formats. The front end fixes
// them at start (dd/mm/yyyy, hh:mm:ss); nothing reads the process locale.
#include <string>

namespace frontend {

struct TFormatSettings {
    std::string ShortDateFormat = "dd/mm/yyyy";
    char DateSeparator = '/';
    std::string LongTimeFormat = "hh:mm:ss";
    char TimeSeparator = ':';
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
};

TFormatSettings& FormatSettings();

// The message of a value text that is not a number.
std::string InvalidFloatMessage(const std::string& text);

// A value as the user types it, with the decimal separator of the format
// settings and, optionally, thousand separators between groups of three
// digits ("1.000,00"). Raises core::EConvertError (InvalidFloatMessage)
// otherwise.
double ValorDigitado(const std::string& text);

} // namespace frontend
