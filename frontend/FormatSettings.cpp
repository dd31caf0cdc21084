/*
 * Holds the one shared set of format settings and turns typed text into a number by it.
 * ValorDigitado first checks where the thousand separators stand, then strips them and converts
 * the rest, so misplaced separators are refused rather than silently dropped.
 */
#include "frontend/FormatSettings.h"

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "core/Numbers.h"
#include "core/Text.h"

namespace frontend {

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

// Thousand separators stand only between groups of three digits of the
// whole part: "1.000,00", "12.345", never "1.5" or "1000.000".
bool ThousandsWellPlaced(const std::string& text, char decimal, char thousands) {
    const std::string t = core::Trim(text);
    size_t begin = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // Without a decimal separator find gives npos, and min brings the end back to the text's
    // length.
    const size_t end = std::min(t.find(decimal), t.size());
    size_t group = 0;
    bool separated = false;
    for (size_t i = begin; i < end; ++i) {
        if (t[i] == thousands) {
            // The first group may have one to three characters, later ones exactly three.
            // "1000.000" fails here with a group of 4; "1.5" fails at the final return with a last
            // group of 1.
            if (group == 0 || (separated && group != 3) || group > 3)
                return false;
            separated = true;
            group = 0;
        } else {
            ++group;
        }
    }
    if (t.find(thousands, end) != std::string::npos)
        return false;
    return !separated || group == 3;
}

} // namespace

std::string InvalidFloatMessage(const std::string& text) {
    return "'" + text + "' não é um valor de ponto flutuante válido";
}

double ValorDigitado(const std::string& text) {
    const TFormatSettings& fs = FormatSettings();
    std::string plain = text;
    if (text.find(fs.ThousandSeparator) != std::string::npos) {
        if (!ThousandsWellPlaced(text, fs.DecimalSeparator, fs.ThousandSeparator))
            throw core::EConvertError(InvalidFloatMessage(text));
        plain = core::StringReplaceAll(text, std::string(1, fs.ThousandSeparator), "");
    }
    double v = 0;
    if (!core::TryTextToFloat(plain, v, fs.DecimalSeparator) || !std::isfinite(v))
        throw core::EConvertError(InvalidFloatMessage(text));
    return v;
}

} // namespace frontend
