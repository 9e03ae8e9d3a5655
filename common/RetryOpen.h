// Opening a text file with retries, for files another program may hold for a while:
// at most N + 1 attempts with a wait of one minute between two attempts.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>

namespace kurofel {

// What happens between two attempts; empty means WaitMinutes(1).
using RetryWait = std::function<void()>;

// Each routine closes `file` when it is open, opens `name` into it in binary mode (the
// bytes pass unchanged) and tells whether an attempt succeeded; the caller closes it.
// A negative `retries` makes no attempt at all.

// Opens an existing file for appending; a missing file is not created.
bool AppendRetry(std::fstream& file, const std::filesystem::path& name, int retries,
                 const RetryWait& wait = {});

// Opens an existing file for reading.
bool ResetRetry(std::fstream& file, const std::filesystem::path& name, int retries,
                const RetryWait& wait = {});

// Creates the file, or empties it when it exists, for writing.
bool RewriteRetry(std::fstream& file, const std::filesystem::path& name, int retries,
                  const RetryWait& wait = {});

} // namespace kurofel
