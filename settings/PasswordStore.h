// The POP3 password, kept out of Kurofel.ini: in the Secret Service when one is reachable,
// otherwise in a file of its own that only the user can read. Kurofel.ini keeps
// "POP3Password_Hint" only as a marker; a scrambled password found there (a file from an
// older installation) is moved into the store the first time it is read.
#pragma once

#include "settings/SecretServiceBackend.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kurofel {

class SetupConfig;

// $XDG_CONFIG_HOME/Dorncrest/Kurofel/pop3-password; empty when no home folder can be found.
std::filesystem::path DefaultPasswordFile();

class PasswordStore {
public:
    // `secrets` may be null: then only the file is used.
    PasswordStore(std::unique_ptr<SecretBackend> secrets, std::filesystem::path fallbackFile);
    // The Secret Service and DefaultPasswordFile().
    static PasswordStore Default();

    // The stored password (CP932); empty when there is none.
    std::string Load();
    // Stores the password; an empty one removes it. With the Secret Service the file is
    // removed, so that no readable copy stays behind; without it (or when it refuses) the file
    // is written with mode 0600. Raises EInOutError when the file cannot be written.
    void Save(std::string_view password);

private:
    bool SecretsAvailable();
    void RemoveFile();

    std::unique_ptr<SecretBackend> secrets_;
    std::filesystem::path file_;
};

// The value of POP3Password_Hint while a password is stored; empty while there is none.
inline constexpr std::string_view kPasswordHintMarker = "stored";

// Whether a POP3Password_Hint value is the scrambled password itself: 32 hexadecimal digits.
bool IsScrambledPassword(std::string_view hint);

// The password of the settings. A scrambled password in the settings' hint is decoded, moved
// into the store, and replaced by the marker both in `setup` and in its file at once.
std::string LoadPop3Password(SetupConfig& setup, PasswordStore& store);

// Stores the password and sets the hint of `setup` to the marker (empty for no password),
// then saves the settings section.
void SavePop3Password(SetupConfig& setup, PasswordStore& store, std::string_view password);

} // namespace kurofel
