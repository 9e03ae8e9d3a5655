#include "settings/SetupConfig.h"

#include "common/NumberText.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/IntegerText.h"
#include "settings/ProfileFile.h"

#include <cstdint>

namespace kurofel {
namespace {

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

} // namespace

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
    if (prefix == 0) {
        return StrToIntDef(text, whenNoNumber);
    }
    digits.remove_prefix(prefix);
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
    return negative ? static_cast<int>(0u - static_cast<std::uint32_t>(number)) : number;
}

SetupConfig::SetupConfig(const std::filesystem::path& programDir)
    : FormStorage("TSetup", SetupProperties(programDir)) {
    SetIniFileName(SettingsFilePath(programDir));
    SetActive(true);
}

int SetupConfig::DownLordDays() const {
    return StrToIntDef(TrimBlanks(Text("DownLordDays_Text")), 10);
}

int SetupConfig::TimeOutSeconds() const {
    return StrToIntDef(TrimBlanks(Text("TimeOut_Text")), 60);
}

int SetupConfig::MailSizeBytes() const {
    return StrToIntDef(TrimBlanks(Text("MailSize_Text")), 0);
}

int SetupConfig::ShiftDays() const {
    return StrToIntDef(TrimBlanks(Text("ShiftDays_Text")), 0);
}

int SetupConfig::DataDeleteDays(int whenNoNumber) const {
    return StrToIntDef(TrimBlanks(Text("DataDeleteDays_Text")), whenNoNumber);
}

std::string SetupConfig::FontSizeText() const {
    const int index = Integer("FontSize_ItemIndex");
    if (index < 0 || index >= static_cast<int>(kFontSizes.size())) {
        return "9";
    }
    return std::string(kFontSizes[static_cast<std::size_t>(index)]);
}

int SetupConfig::FontSizePoints() const {
    return StrToIntDef(TrimBlanks(FontSizeText()), 9);
}

int SetupConfig::ReadOnStart() const {
    return Integer("ReadOnStart_ItemIndex");
}

int SetupConfig::ColorValue(int index) const {
    return Integer("Color" + std::to_string(index) + "_ColorValue");
}

int SetupConfig::OddColorValue() const {
    return ColorTextToInt(TrimBlanks(Text("OddColor_Caption")), 0xE0FFE0);
}

int SetupConfig::EveColorValue(int whenNoNumber) const {
    return ColorTextToInt(TrimBlanks(Text("EveColor_Caption")), whenNoNumber);
}

} // namespace kurofel
