#include "frontend/FormatSettings.h"

namespace frontend {

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

} // namespace frontend
