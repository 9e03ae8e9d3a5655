/*
 * Keeps the POP3 password in a SecretBackend while it reports itself available, otherwise in a
 * small file written under the file lock with mode 0600. Load and Save try the backend first and
 * the file second. LoadPop3Password and SavePop3Password tie the store to the SetupConfig hint,
 * which they set to the marker or to empty. A scrambled password found in the hint is decoded and
 * moved into the store.
 */
#include "settings/PasswordStore.h"

#include "common/Exceptions.h"
#include "common/PasswordScramble.h"
#include "common/PrivateFolderError.h"
#include "common/SystemErrorText.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/ConfigFolder.h"
#include "settings/IntegerText.h"
#include "settings/LockedFileUpdate.h"
#include "settings/ProfileFile.h"
#include "settings/SetupConfig.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kurofel {
namespace {

constexpr std::string_view kHintKey = "POP3Password_Hint";
// A password file is a few bytes; anything larger is not ours.
constexpr std::size_t kMaxPasswordBytes = 4096;

} // namespace

// An empty config folder gives an empty path: Load then finds nothing, and Save of a non-empty
// password raises EInOutError.
std::filesystem::path DefaultPasswordFile() {
    const std::filesystem::path folder = KurofelConfigDir();
    return folder.empty() ? folder : folder / "pop3-password";
}

PasswordStore::PasswordStore(std::unique_ptr<SecretBackend> secrets,
                             std::filesystem::path fallbackFile)
    : secrets_(std::move(secrets)), file_(std::move(fallbackFile)) {}

PasswordStore PasswordStore::Default() {
    return PasswordStore(MakeSecretServiceBackend(), DefaultPasswordFile());
}

bool PasswordStore::SecretsAvailable() {
    return secrets_ != nullptr && secrets_->Available();
}

std::string PasswordStore::Load() {
    if (SecretsAvailable()) {
        // A backend that is reachable but holds nothing still lets a file written earlier be read.
        if (std::optional<std::string> password = secrets_->Lookup()) {
            return *password;
        }
    }
    if (file_.empty()) {
        return {};
    }
    return ReadSmallFile(file_, kMaxPasswordBytes).value_or(std::string());
}

void PasswordStore::RemoveFile() {
    // A file that is already gone counts as removed.
    if (!file_.empty() && ::unlink(file_.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        throw EInOutError("ファイル " + cp932::FromUtf8(file_.string()) +
                          " を削除できません: " + SystemErrorText(error));
    }
}

void PasswordStore::Save(std::string_view password) {
    if (password.empty()) {
        // An empty password clears the backend, when there is one, and also removes the file, so
        // no copy stays in either place.
        if (SecretsAvailable()) {
            secrets_->Clear();
        }
        RemoveFile();
        return;
    }
    // The file is removed only when the backend accepts the password; a refusal falls through to
    // writing the file.
    if (SecretsAvailable() && secrets_->Store(password)) {
        RemoveFile();
        return;
    }
    if (file_.empty()) {
        throw EInOutError("パスワードを保存するフォルダがわかりません (HOMEが設定されていません)");
    }
    RequirePrivateFolder(file_.parent_path());
    // The change returns the password whatever the file held, and the mode is always asked as
    // 0600, so an older file with wider rights is tightened.
    UpdateLockedFile(
        file_, [&](const std::string&) { return std::string(password); }, 0600u, kMaxPasswordBytes);
}

bool IsScrambledPassword(std::string_view hint) {
    return hint.size() == 32 &&
           std::all_of(hint.begin(), hint.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

std::string LoadPop3Password(SetupConfig& setup, PasswordStore& store) {
    const std::string hint(TrimBlanks(setup.Text(kHintKey)));
    if (!IsScrambledPassword(hint)) {
        return store.Load();
    }
    std::string password = DecodePassword(hint);
    // The scramble pads the password with blanks to 16 bytes.
    while (!password.empty() && password.back() == ' ') {
        password.pop_back();
    }
    store.Save(password);
    // The marker goes into `setup` in memory and is also written straight into its section of the
    // file, so the scrambled value leaves the file even if the settings are never saved.
    const std::string_view marker = password.empty() ? std::string_view() : kPasswordHintMarker;
    setup.SetText(kHintKey, marker);
    ProfileFile ini(setup.IniFileName());
    ini.WriteString(setup.Section(), kHintKey, marker);
    ini.UpdateFile();
    return password;
}

void SavePop3Password(SetupConfig& setup, PasswordStore& store, std::string_view password) {
    store.Save(password);
    setup.SetText(kHintKey, password.empty() ? std::string_view() : kPasswordHintMarker);
    setup.Save();
}

} // namespace kurofel
