/*
 * Gives the one default settings object, made on the first call and shared by every caller.
 */
#include "memtable/FormatSettings.h"

namespace kurofel {

const TFormatSettings& DefaultFormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

} // namespace kurofel
