// The copies of list pages that the folder "old" keeps for the next run's unchanged-page
// test. A copy stands for a list that was read to its end, so it must never be cut: it is
// replaced only through a temporary file and a rename, and a page that arrived cut never
// becomes one.
#pragma once

#include "platform/FileOps.h"

#include <filesystem>
#include <string_view>

namespace kurofel {

// Replaces `copy` by the bytes of `page`, written to a temporary file beside `copy`,
// flushed and renamed over it. On failure no copy is left, the older one included (a run
// without a copy reads the list again), nor any temporary file; the errno value is
// returned, 0 on success.
int ReplacePageCopy(const std::filesystem::path& page, const std::filesystem::path& copy,
                    FileOps& ops = SystemFileOps());

// True when `text`, white space at its end aside, ends with the closing tag of element
// `name` ("</name>", ASCII case ignored, white space allowed before the ">").
bool EndsWithClosingTag(std::string_view text, std::string_view name);

// Whether an HTML page file ends with its closing </html>. A connection that closes
// halfway through a page sent without a Content-Length looks like a whole transfer; only
// the missing end of the page tells.
bool PageEndsWithHtmlClose(const std::filesystem::path& page);

} // namespace kurofel
