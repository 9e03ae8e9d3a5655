/*
 * The three public routines share one loop that makes up to retries + 1 attempts through OpenOnce,
 * waiting between attempts but never after the last. Each attempt closes the stream and clears its
 * state flags first, so a failure from an earlier attempt or an earlier use does not carry over.
 */
#include "common/RetryOpen.h"

#include "common/Waits.h"

#include <system_error>

namespace kurofel {

namespace {

enum class OpenMode { Append, Read, Create };

bool OpenOnce(std::fstream& file, const std::filesystem::path& name, OpenMode mode) {
    if (file.is_open()) {
        file.close();
    }
    file.clear();
    // The error_code forms keep the checks from throwing; a failed check reads as false, so Append
    // gives up while Read goes on to open.
    std::error_code ec;
    switch (mode) {
    case OpenMode::Append:
        // Append mode of the stream would create the file; an append is to an existing one.
        if (!std::filesystem::exists(name, ec) || std::filesystem::is_directory(name, ec)) {
            return false;
        }
        file.open(name, std::ios::out | std::ios::app | std::ios::binary);
        break;
    case OpenMode::Read:
        // A folder can be opened for reading here, yet not read as a text file.
        if (std::filesystem::is_directory(name, ec)) {
            return false;
        }
        file.open(name, std::ios::in | std::ios::binary);
        break;
    case OpenMode::Create:
        file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
        break;
    }
    return file.is_open();
}

bool OpenWithRetries(std::fstream& file, const std::filesystem::path& name, int retries,
                     const RetryWait& wait, OpenMode mode) {
    // A long long counter lets retries equal INT_MAX without overflow. Example: retries of 2 makes
    // attempts 0, 1 and 2 with two waits; a negative value makes none.
    for (long long attempt = 0; attempt <= retries; ++attempt) {
        if (OpenOnce(file, name, mode)) {
            return true;
        }
        if (attempt < retries) {
            if (wait) {
                wait();
            } else {
                WaitMinutes(1);
            }
        }
    }
    return false;
}

} // namespace

bool AppendRetry(std::fstream& file, const std::filesystem::path& name, int retries,
                 const RetryWait& wait) {
    return OpenWithRetries(file, name, retries, wait, OpenMode::Append);
}

bool ResetRetry(std::fstream& file, const std::filesystem::path& name, int retries,
                const RetryWait& wait) {
    return OpenWithRetries(file, name, retries, wait, OpenMode::Read);
}

bool RewriteRetry(std::fstream& file, const std::filesystem::path& name, int retries,
                  const RetryWait& wait) {
    return OpenWithRetries(file, name, retries, wait, OpenMode::Create);
}

} // namespace kurofel
