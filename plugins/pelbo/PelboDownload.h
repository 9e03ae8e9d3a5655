// The download run of the second store: its three lists, each skipped while its page has
// not changed since the last run, and one item document read per title.
#pragma once

#include "plugins/core/PlugInEngine.h"

namespace kurofel {

namespace pelbo {
// The run that the plug-in program hands to its window.
void DownloadAll(TPlugInEngine& engine);
} // namespace pelbo

} // namespace kurofel
