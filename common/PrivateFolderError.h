// The messages of a private folder that cannot be had (platform/PrivateFolder), for the log
// and the error lines: which folder, and why.
#pragma once

#include "platform/PrivateFolder.h"

#include <filesystem>
#include <string>

namespace kurofel {

// The folder and the reason, in CP932; empty for a result without a fault.
std::string PrivateFolderErrorText(const PrivateFolderResult& result);

// MakePrivateFolder, raising EInOutError with PrivateFolderErrorText when it fails.
void RequirePrivateFolder(const std::filesystem::path& folder);

} // namespace kurofel
