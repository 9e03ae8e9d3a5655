/*
 * Keeps, per book key, which notification channels have delivered, as a map from a 64-digit
 * lowercase hex key to a bitmask of NotifyKind values. Load rebuilds the map from the file and
 * counts the lines it cannot use. SetDelivered, Forget and KeepOnly set changed_ only on a real
 * change. Save writes only then, removing the file when the map is empty. A failed read or write
 * raises ENotifyError with CP932 text.
 */
#include "notify/NotifyRecord.h"

#include "notify/CalendarFiles.h"
#include "notify/ICalText.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"
#include "settings/LockedFileUpdate.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace kurofel {

namespace {

constexpr const char* kUnreadableText = "通知の記録を読めません: ";
constexpr const char* kUnwritableText = "通知の記録を書けません: ";
// Their books are notified again through every channel.
constexpr const char* kDroppedLinesText = "通知の記録の読めない行を無視しました: ";
// Far more than the favourite matches of any book file.
constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;
constexpr std::size_t kKeyLength = 64;
constexpr unsigned kFileMode = 0644;

// Uppercase digits or a key of another length make the line count as dropped.
bool IsHexKey(std::string_view key) {
    if (key.size() != kKeyLength) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Kind 3 gives 8 (binary 1000), the bit that Load sets for the digit '3' and that Save writes back
// as '3'.
unsigned Bit(NotifyKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

[[noreturn]] void Fail(const char* text, const std::filesystem::path& file,
                       std::string_view reason) {
    throw ENotifyError(text + cp932::FromUtf8(file.string()) + ": " + std::string(reason));
}

} // namespace

std::string NotifyRecordKey(const BookInfo& book) {
    return BookDigest("book", CalendarBookKey(book), book.ReleaseDate);
}

NotifyRecord::NotifyRecord(std::filesystem::path file, FileOps& ops)
    : file_(std::move(file)), ops_(ops) {}

void NotifyRecord::Load() {
    books_.clear();
    changed_ = false;
    droppedLines_ = 0;
    std::string error;
    // No text with an empty error is an absent file, which leaves the record empty. A non-empty
    // error raises after the map was already cleared.
    const std::optional<std::string> text = ReadSmallFile(file_, kMaxRecordBytes, &error);
    if (!text) {
        if (!error.empty()) {
            Fail(kUnreadableText, file_, error);
        }
        return;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // When no newline remains, the whole rest is taken, so the loop ends after the last line.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || !IsHexKey(line.substr(0, blank))) {
            ++droppedLines_;
            continue;
        }
        unsigned kinds = 0;
        // Other characters and out-of-range digits are skipped. With four kinds, "03x9" sets bits
        // 0 and 3 (mask 9), and a repeated digit is harmless.
        for (const char c : line.substr(blank + 1)) {
            if (c >= '0' && c < static_cast<char>('0' + kNotifyKindCount)) {
                kinds |= 1u << static_cast<unsigned>(c - '0');
            }
        }
        if (kinds != 0) {
            // A key on several lines gets the union of their kinds.
            books_[std::string(line.substr(0, blank))] |= kinds;
        } else {
            ++droppedLines_;
        }
    }
}

std::string NotifyRecord::DroppedLinesWarning() const {
    if (droppedLines_ == 0) {
        return {};
    }
    return kDroppedLinesText + std::to_string(droppedLines_) + "行 (" +
           cp932::FromUtf8(file_.string()) + ")";
}

bool NotifyRecord::Delivered(const std::string& key, NotifyKind kind) const {
    const auto found = books_.find(key);
    return found != books_.end() && (found->second & Bit(kind)) != 0;
}

void NotifyRecord::SetDelivered(const std::string& key, NotifyKind kind) {
    // A new key enters the map with 0, so its first kind always counts as a change.
    unsigned& kinds = books_[key];
    if ((kinds & Bit(kind)) == 0) {
        kinds |= Bit(kind);
        changed_ = true;
    }
}

void NotifyRecord::Forget(const std::string& key) {
    // erase runs before the || test, so it happens even when changed_ is already true.
    changed_ = books_.erase(key) != 0 || changed_;
}

void NotifyRecord::KeepOnly(const std::set<std::string>& keys) {
    std::erase_if(books_, [&](const auto& book) {
        const bool gone = keys.count(book.first) == 0;
        changed_ = changed_ || gone;
        return gone;
    });
}

void NotifyRecord::Save() {
    if (!changed_) {
        return;
    }
    if (books_.empty()) {
        // ENOENT means the file is already gone, which counts as saved.
        const int error = ops_.Unlink(file_.string());
        if (error != 0 && error != ENOENT) {
            Fail(kUnwritableText, file_, cp932::FromUtf8(std::strerror(error)));
        }
        changed_ = false;
        return;
    }
    std::string text;
    text.reserve(books_.size() * (kKeyLength + 8));
    for (const auto& [key, kinds] : books_) {
        text += key;
        text += ' ';
        // Digits come out ascending, so mask 9 is written as "03" and reads back the same.
        for (int kind = 0; kind < kNotifyKindCount; ++kind) {
            if ((kinds & (1u << static_cast<unsigned>(kind))) != 0) {
                text += static_cast<char>('0' + kind);
            }
        }
        text += "\r\n";
    }
    const ReplaceResult result = ReplaceFile(file_, text, kFileMode, ops_);
    if (!result.Ok()) {
        Fail(kUnwritableText, file_, cp932::FromUtf8(std::strerror(result.error)));
    }
    // This is reached only after a successful replace. When Fail throws, changed_ stays set, so
    // the next Save writes the change again.
    changed_ = false;
}

} // namespace kurofel
