// The per-user store that stands in for the registry key "software\Dorncrest\Kurofel":
// window placements, counters, "Execute Date" and the previous version's values. A typed
// ini file, one section per subkey, names compared without regard to ASCII case; the main
// program and both plug-ins share it.
#pragma once

#include "common/DateTime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

enum class RegDataType { String, Integer, Binary };

// $XDG_CONFIG_HOME/Dorncrest/Kurofel/registry.ini; empty when no home folder can be found.
std::filesystem::path DefaultRegistryFile();

// Changes that RegistryStore::Apply writes in one replace of the file.
class RegistryChanges {
public:
    // Texts are CP932 bytes and may hold any byte. Names follow the rules of ProfileFile (no
    // CR, LF, NUL or "="); Apply refuses the whole set with kurofel::Exception otherwise.
    void WriteString(std::string_view subkey, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view subkey, std::string_view name, int value);
    void WriteBinaryData(std::string_view subkey, std::string_view name, std::string_view bytes);
    // An 8-byte binary value: the day count as a little-endian IEEE double.
    void WriteDateTime(std::string_view subkey, std::string_view name, TDateTime value);
    // Removes the subkey with all its values.
    void DeleteKey(std::string_view subkey);

    bool Empty() const { return changes_.empty(); }

private:
    friend class RegistryStore;
    struct Change {
        bool erase = false;
        std::string subkey;
        std::string name;
        std::string stored;
    };
    std::vector<Change> changes_;
};

// Every read reads the file as it is at that moment; every write is a read-modify-write of the
// file under an exclusive lock, replaced through a temporary file and rename, so that the
// programs never lose each other's values. The file and its folders are made private (0600,
// 0700) when missing.
class RegistryStore {
public:
    explicit RegistryStore(std::filesystem::path file = DefaultRegistryFile());

    const std::filesystem::path& FileName() const { return file_; }

    bool KeyExists(std::string_view subkey) const;
    bool ValueExists(std::string_view subkey, std::string_view name) const;
    // Subkeys in file order.
    std::vector<std::string> GetKeyNames() const;
    // Value names of a subkey in file order.
    std::vector<std::string> GetValueNames(std::string_view subkey) const;
    // nullopt when the value is missing or its stored form is not understood.
    std::optional<RegDataType> GetDataType(std::string_view subkey, std::string_view name) const;

    // Each reading gives nullopt when the value is missing or of another type.
    std::optional<std::string> ReadString(std::string_view subkey, std::string_view name) const;
    std::optional<int> ReadInteger(std::string_view subkey, std::string_view name) const;
    std::optional<std::string> ReadBinaryData(std::string_view subkey, std::string_view name) const;
    // An 8-byte binary value read as a date; nullopt for any other size or type.
    std::optional<TDateTime> ReadDateTime(std::string_view subkey, std::string_view name) const;

    // One change each; see RegistryChanges. Raise EInOutError when the file cannot be written.
    void WriteString(std::string_view subkey, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view subkey, std::string_view name, int value);
    void WriteBinaryData(std::string_view subkey, std::string_view name, std::string_view bytes);
    void WriteDateTime(std::string_view subkey, std::string_view name, TDateTime value);
    void DeleteKey(std::string_view subkey);

    // Writes all the changes in one replace of the file.
    void Apply(const RegistryChanges& changes);

private:
    std::filesystem::path file_;
};

} // namespace kurofel
