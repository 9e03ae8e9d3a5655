// The first store's download run: the five page families in order (next month's
// paperbacks and comics, the weekly new books by genre, this month's paperbacks and
// comics), each skipped when its first page is unchanged since the last run.
#pragma once

#include "common/Clock.h"
#include "plugins/core/HTMLPars.h"
#include "plugins/core/PlugInEngine.h"
#include "plugins/tomoriva/TomorivaGenres.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace kurofel {

// The tokenizer's items of a page file; none when the file is missing.
std::vector<THTMLItem> LoadPageItems(const std::filesystem::path& file);

// The release month a list page names (the "coming books, on sale in December" heading,
// with full-width digits, gives 12), as written; 0 when it names none. `processMessages` runs after
// every text examined.
int GetReleaseMonth(const std::vector<THTMLItem>& items,
                    const std::function<void()>& processMessages = {});
// The same for a page file; 0 when the file is missing.
int GetReleaseMonth(const std::filesystem::path& file,
                    const std::function<void()>& processMessages = {});

// The run, called by the engine's ExecDownload; `clock` gives the release years.
void DownloadAll(TPlugInEngine& engine, const TTomorivaGenreChecks& genres,
                 const Clock& clock = SystemClock());

} // namespace kurofel
