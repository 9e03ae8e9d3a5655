/*
 * Builds the CP932 warning and error lines for problems found in the settings and carries them to
 * the log. CheckSettingNumber accepts a number only inside its NumberRule and otherwise returns
 * the rule's default together with a warning line; ReportedNumber passes that warning on.
 * SettingsReport keeps every line ever given in seen_, so each one is queued only once, in
 * pending_. It then hands queued lines to the writer in order for as long as the writer accepts
 * them. All of this state is guarded by mutex_, and the writer is called while mutex_ is held.
 */
#include "settings/SettingsReport.h"

#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/IntegerText.h"

namespace kurofel {
namespace {

// A hand-edited value may be a whole page long; the log line shows its start.
constexpr std::size_t kShownValueBytes = 64;

std::string ShownValue(std::string_view value) {
    if (value.size() <= kShownValueBytes) {
        return std::string(value);
    }
    // A value of up to 64 bytes is shown whole. A longer one is cut at kShownValueBytes by
    // cp932::CutBytes and marked with "...".
    return cp932::CutBytes(value, kShownValueBytes) + "...";
}

std::string FileText(const std::filesystem::path& file) {
    // The path text is taken as UTF-8 and converted, so the whole log line stays CP932.
    return cp932::FromUtf8(file.string());
}

} // namespace

std::string BadSettingLine(std::string_view section, std::string_view key, std::string_view value,
                           std::string_view used) {
    return "設定の値が正しくないので既定値を使います: [" + std::string(section) + "] " +
           std::string(key) + "=" + ShownValue(value) + " (既定値 " + std::string(used) + ")";
}

CheckedNumber CheckSettingNumber(std::string_view section, std::string_view key,
                                 std::string_view text, std::optional<int> number,
                                 const NumberRule& rule) {
    // Takes the number only when it was parsed and lies inside the rule. Example: TimeOut_Text "0"
    // with kTimeOutSecondsRule {60, 1, 86400} yields 60 and the line "... [TSetup] TimeOut_Text=0
    // (既定値 60)".
    if (number && rule.Admits(*number)) {
        return {*number, {}};
    }
    return {rule.def, BadSettingLine(section, key, TrimBlanks(text), std::to_string(rule.def))};
}

CheckedNumber CheckSettingNumber(std::string_view section, std::string_view key,
                                 std::optional<std::string_view> text, const NumberRule& rule) {
    // A missing key gives the default with an empty warning, which Add then drops.
    if (!text) {
        return {rule.def, {}};
    }
    // The text is trimmed before it is parsed, so " 25 " reads as 25.
    return CheckSettingNumber(section, key, *text, TryStrToInt(TrimBlanks(*text)), rule);
}

std::string ListWithoutCountLine(std::string_view section, std::optional<std::string_view> count,
                                 std::size_t lines) {
    return "設定の一覧の件数が正しくないので最後の項目まで読み込みます: [" + std::string(section) +
           "] " + (count ? "Count=" + ShownValue(TrimBlanks(*count)) : std::string("Countなし")) +
           " (" + std::to_string(lines) + "行)";
}

std::string MendedSettingLine(std::string_view section, std::string_view key) {
    if (key.empty()) {
        return "設定のセクション名にあったNUL文字を取り除きました: [" + std::string(section) + "]";
    }
    return "設定の値にあったNUL文字を取り除きました: [" + std::string(section) + "] " +
           std::string(key);
}

std::string UnreadableSettingsLine(const std::filesystem::path& file, std::string_view reason) {
    return "設定ファイルを読み込めないので既定値を使います. ファイルは書き換えません: " +
           FileText(file) + " (" + std::string(reason) + ")";
}

std::string UnsavedSettingsLine(const std::filesystem::path& file) {
    return "設定ファイルを読み込めなかったので保存しません: " + FileText(file);
}

void SettingsReport::SetWriter(Writer writer) {
    std::lock_guard lock(mutex_);
    // Setting a writer does not flush; queued lines wait for the next Add or Flush.
    writer_ = std::move(writer);
}

void SettingsReport::Warning(std::string_view line) {
    Add(line, false);
}

void SettingsReport::Error(std::string_view line) {
    Add(line, true);
}

void SettingsReport::Flush() {
    std::lock_guard lock(mutex_);
    FlushLocked();
}

void SettingsReport::Add(std::string_view line, bool isError) {
    // Returns before taking the lock, so the empty warnings of valid or missing values cost
    // nothing.
    if (line.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // seen_ records a line even before it is written, and it grows for the life of the report.
    if (!seen_.emplace(line).second) {
        return;
    }
    pending_.push_back({std::string(line), isError});
    FlushLocked();
}

void SettingsReport::FlushLocked() {
    // Stops at the first line the writer refuses and leaves it at the front, so order is kept. The
    // writer runs under mutex_ and must not call back into this report.
    while (writer_ && !pending_.empty() &&
           writer_(pending_.front().line, pending_.front().isError)) {
        pending_.pop_front();
    }
}

int ReportedNumber(SettingsReport* report, std::string_view section, std::string_view key,
                   std::optional<std::string_view> text, const NumberRule& rule) {
    CheckedNumber checked = CheckSettingNumber(section, key, text, rule);
    // With no report the value is still checked and the default still applied; only the warning is
    // lost.
    if (report != nullptr) {
        report->Warning(checked.warning);
    }
    return checked.value;
}

} // namespace kurofel
