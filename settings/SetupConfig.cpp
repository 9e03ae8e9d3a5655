/*
 * Describes section "TSetup" for FormStorage: the stored properties with their default texts, in
 * write order, and a table of the number settings with their rules. It also turns the stored texts
 * into checked integers. Text numbers go through TextNumber, which uses SetupNumberRule and
 * ReportedNumber. Integer properties go through IntegerInRange, which takes the property's default
 * from the list. Colour captions go through ColorTextToInt and CaptionColor. Each warning goes to
 * FormStorage's Report() when one is set.
 */
#include "settings/SetupConfig.h"

#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/IntegerText.h"
#include "settings/ProfileFile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>

namespace kurofel {
namespace {

// These helpers fill in a StoredProperty's kind and default text; booleans are stored as "True" or
// "False", and the last field stays empty.
StoredProperty Check(const char* key, bool on) {
    return {key, StoredKind::Boolean, on ? "True" : "False", {}};
}
StoredProperty Text(const char* key, std::string value = {}) {
    return {key, StoredKind::Text, std::move(value), {}};
}
StoredProperty Number(const char* key, int value) {
    return {key, StoredKind::Integer, std::to_string(value), {}};
}
StoredProperty List(const char* key) {
    return {key, StoredKind::Lines, {}, {}};
}

// The dialog's stored properties in the order the storage writes them.
std::vector<StoredProperty> SetupProperties(const std::filesystem::path& programDir) {
    // Trailing slashes are stripped but a lone "/" is kept, so "/opt/kurofel//" becomes
    // "/opt/kurofel".
    std::string dataDir = cp932::FromUtf8(programDir.string());
    while (dataDir.size() > 1 && dataDir.back() == '/') {
        dataDir.pop_back();
    }
    return {
        Check("AutoInfomation_Checked", true),
        Check("SendMail_Checked", false),
        List("MailTo_Lines"),
        Check("SaveAppoint_Checked", false),
        Check("CheckAppoint_Checked", true),
        Check("isPrivate_Checked", true),
        Check("SetAlarm_Checked", true),
        Text("AlarmTime_Text", "5"),
        Check("SaveTask_Checked", false),
        Check("CheckTask_Checked", true),
        Text("TaskCategories_Text"),
        Text("CalendarDir_Text"),
        Text("TaskDir_Text"),
        Check("SaveVCal_Checked", false),
        Check("SaveICal_Checked", false),
        Check("vCalSendMail_Checked", false),
        Check("isPrivateVCal_Checked", true),
        List("vCalMailTo_Lines"),
        Text("vCalSaveTo_Text"),
        Check("UseIEProxy_Checked", true),
        Check("UseProxy_Checked", false),
        Text("ProxyServer_Text"),
        Text("ProxyPort_Text"),
        Text("TimeOut_Text", "60"),
        Check("UseMAPI_Checked", false),
        Text("SendmailPath_Text"),
        Text("SmtpServer_Text"),
        Text("SMTPPort_Text", "25"),
        Text("MailFrom_Text"),
        Text("MailSize_Text", "0"),
        Check("QonConnect_Checked", true),
        Check("OpenHP_Checked", false),
        Text("DownLordDays_Text", "10"),
        Check("DLLBooks_Checked", true),
        Check("DLLBunko_Checked", true),
        Check("DLLCD_Checked", true),
        Check("DLLComic_Checked", true),
        Check("DLLDVD_Checked", true),
        Check("DLLGame_Checked", true),
        Check("CheckEdited_Checked", true),
        Text("FontSet_FontName"),
        Number("FontSize_ItemIndex", -1),
        Number("Color0_ColorValue", 8388608),
        Number("Color1_ColorValue", 128),
        Number("Color2_ColorValue", 0),
        Number("Color3_ColorValue", 12632256),
        Number("Color4_ColorValue", 16711680),
        Text("OddColor_Caption", "$FFE0E0"),
        Text("EveColor_Caption", "$FFFFFF"),
        Check("DrawColLines_Checked", false),
        Check("DrawRowLines_Checked", false),
        Text("DataDir_Text", dataDir),
        Check("DataDelete_Checked", true),
        Text("DataDeleteDays_Text", "30"),
        Number("ReadOnStart_ItemIndex", 1),
        Check("UseRegExp_Checked", false),
        Check("UseFuzzyDic_Checked", false),
        Check("AskAddFavo_Checked", true),
        Check("AskAutoAddFavo_Checked", false),
        Text("ShiftDays_Text", "0"),
        Text("POP3UserID_Text"),
        Text("POP3Password_Hint"),
        Text("POP3ServerAddress_Text"),
        Text("POP3ServerPort_Text", "110"),
        Check("UsePOPBeforeSMTP_Checked", false),
    };
}

// The colours are BBGGRR.
constexpr int kMaxColor = 0xFFFFFF;

// SetupNumberRule scans this table and returns the first match, so each key must appear only once.
constexpr std::array<NumberSetting, 8> kNumberSettings = {{
    {"TimeOut_Text", kTimeOutSecondsRule, "ダウンロードタイムアウト(秒)"},
    {"ProxyPort_Text", NumberRule{80, kMinPort, kMaxPort}, "プロキシサーバーのポート"},
    {"SMTPPort_Text", NumberRule{25, kMinPort, kMaxPort}, "SMTPサーバーのポート"},
    {"POP3ServerPort_Text", NumberRule{110, kMinPort, kMaxPort}, "POP3サーバーのポート"},
    // 0: one mail, however long.
    {"MailSize_Text", NumberRule{0, 0, kMaxMailSizeBytes}, "メールを区切る文字数(Bytes)"},
    // 0: no update at start.
    {"DownLordDays_Text", NumberRule{10, 0, kMaxDownLordDays}, "起動時にダウンロードする間隔(日)"},
    // Its readers take defaults of their own (kDataDeleteDaysFor...).
    {"DataDeleteDays_Text", NumberRule{kDataDeleteDaysForSearch, 0, kMaxDataDeleteDays},
     "削除するまでの日数"},
    {"ShiftDays_Text", NumberRule{0, 0, kMaxShiftDays}, "発売日を遅くする日数"},
}};

// The settings dialog's message names the range a field takes: each has a real upper end.
static_assert(std::ranges::all_of(kNumberSettings, [](const NumberSetting& setting) {
    return setting.rule.max < INT_MAX;
}));

} // namespace

std::span<const NumberSetting> SetupNumberSettings() {
    return kNumberSettings;
}

// Linear scan of the table. The one-argument TextNumber dereferences the result unchecked, so
// every key passed there must be in the table.
const NumberRule* SetupNumberRule(std::string_view key) {
    for (const NumberSetting& setting : kNumberSettings) {
        if (setting.key == key) {
            return &setting.rule;
        }
    }
    return nullptr;
}

// Example: "$FFE0E0" gives 16769248, "+$10" gives 16, and "12" goes to StrToIntDef.
int ColorTextToInt(std::string_view text, int whenNoNumber) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    std::size_t prefix = 0;
    if (!digits.empty() && digits.front() == '$') {
        prefix = 1;
    } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        prefix = 2;
    }
    // Without a prefix, the whole text, sign included, is read as decimal by StrToIntDef.
    if (prefix == 0) {
        return StrToIntDef(text, whenNoNumber);
    }
    digits.remove_prefix(prefix);
    // More than 8 hexadecimal digits could overflow 32 bits, so such a text counts as no number.
    if (digits.empty() || digits.size() > 8) {
        return whenNoNumber;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return whenNoNumber;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    // Eight digits fill the 32 bits, as a Delphi integer does.
    const auto number = static_cast<std::int32_t>(value);
    // The negation is done in unsigned arithmetic, so "-$80000000" gives INT_MIN without signed
    // overflow; "$FFFFFFFF" gives -1.
    return negative ? static_cast<int>(0u - static_cast<std::uint32_t>(number)) : number;
}

SetupConfig::SetupConfig(const std::filesystem::path& programDir)
    : FormStorage("TSetup", SetupProperties(programDir)) {
    // The storage is pointed at the file before SetActive switches it on.
    SetIniFileName(SettingsFilePath(programDir));
    SetActive(true);
}

int SetupConfig::TextNumber(std::string_view key, const NumberRule& rule) const {
    return ReportedNumber(Report(), Section(), key, Text(key), rule);
}

int SetupConfig::TextNumber(std::string_view key) const {
    // The key must be in kNumberSettings: a nullptr result is dereferenced here.
    return TextNumber(key, *SetupNumberRule(key));
}

// The default comes from the property list, and is 0 when the key is not in it. The stored integer
// is turned back into decimal text so that it gets the same check and warning line. Example:
// ReadOnStart_ItemIndex stored as 5 is outside 0..2 and gives 1.
int SetupConfig::IntegerInRange(std::string_view key, int min, int max) const {
    int def = 0;
    for (const StoredProperty& property : Properties()) {
        if (property.key == key) {
            def = StrToIntDef(property.defaultValue, 0);
        }
    }
    return ReportedNumber(Report(), Section(), key, std::to_string(Integer(key)),
                          NumberRule{def, min, max});
}

int SetupConfig::CaptionColor(std::string_view key, int whenNoNumber) const {
    const std::string_view text = TrimBlanks(Text(key));
    // ColorTextToInt gives its fallback for a text that is no number; two fallbacks that
    // differ tell that apart from a text that names the fallback's value.
    const int number = ColorTextToInt(text, 0);
    // "abc" gives 0 and then 1, so it is no number; "$0" gives 0 both times, so it is the number
    // 0.
    const bool isNumber = number != 0 || ColorTextToInt(text, 1) == 0;
    CheckedNumber checked =
        CheckSettingNumber(Section(), key, text, isNumber ? std::optional(number) : std::nullopt,
                           NumberRule{whenNoNumber, 0, kMaxColor});
    // Report() may be null; the warning is then dropped and the checked value still returned.
    if (Report() != nullptr) {
        Report()->Warning(checked.warning);
    }
    return checked.value;
}

int SetupConfig::DownLordDays() const {
    // A negative number turned the update at start off, as 0 does, before the range was
    // checked; a file that holds one keeps it off rather than getting the default back.
    if (StrToIntDef(TrimBlanks(Text("DownLordDays_Text")), 0) < 0) {
        // Example: "-5" gives 0 with no warning. "abc" also parses to 0 here, so it falls through
        // to TextNumber and gives 10 with a warning.
        return 0;
    }
    return TextNumber("DownLordDays_Text");
}

int SetupConfig::TimeOutSeconds() const {
    return TextNumber("TimeOut_Text");
}

int SetupConfig::MailSizeBytes() const {
    return TextNumber("MailSize_Text");
}

int SetupConfig::ShiftDays() const {
    return TextNumber("ShiftDays_Text");
}

int SetupConfig::DataDeleteDays(int whenNoNumber) const {
    // The rule is copied, so changing its default here leaves the table unchanged.
    NumberRule rule = *SetupNumberRule("DataDeleteDays_Text");
    // The default would delete books that such a number meant to keep.
    if (const std::optional<int> stored = TryStrToInt(TrimBlanks(Text("DataDeleteDays_Text")));
        stored && *stored > rule.max) {
        // Example: a stored 50000 returns 36500 with no warning. A stored "-1" is not above the
        // maximum, falls through, fails the minimum of 0 and gives whenNoNumber with a warning.
        return rule.max;
    }
    rule.def = whenNoNumber;
    return TextNumber("DataDeleteDays_Text", rule);
}

int SetupConfig::SmtpPort() const {
    return TextNumber("SMTPPort_Text");
}

int SetupConfig::Pop3ServerPort() const {
    return TextNumber("POP3ServerPort_Text");
}

std::string SetupConfig::FontSizeText() const {
    // The range starts at -1, which means no selection. Example: index 2 gives "10", and an index
    // of 30 falls back to the property default -1 and so to "9".
    const int index =
        IntegerInRange("FontSize_ItemIndex", -1, static_cast<int>(kFontSizes.size()) - 1);
    if (index < 0) {
        return "9";
    }
    return std::string(kFontSizes[static_cast<std::size_t>(index)]);
}

int SetupConfig::FontSizePoints() const {
    return StrToIntDef(TrimBlanks(FontSizeText()), 9);
}

int SetupConfig::ReadOnStart() const {
    return IntegerInRange("ReadOnStart_ItemIndex", 0, 2);
}

int SetupConfig::ColorValue(int index) const {
    // Example: index 3 reads "Color3_ColorValue", whose listed default is 12632256.
    return IntegerInRange("Color" + std::to_string(index) + "_ColorValue", 0, kMaxColor);
}

int SetupConfig::OddColorValue() const {
    // 0xE0FFE0 is used when the caption holds no number or one outside $000000..$FFFFFF.
    return CaptionColor("OddColor_Caption", 0xE0FFE0);
}

int SetupConfig::EveColorValue(int whenNoNumber) const {
    return CaptionColor("EveColor_Caption", whenNoNumber);
}

} // namespace kurofel
