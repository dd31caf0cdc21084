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

} // namespace frontend
