// A Windows-style profile ("ini") file kept as CP932 bytes: sections in brackets, one
// "key=value" line per key, CRLF line ends. Several programs share Kurofel.ini, so every
// save merges this object's changes into the file as it is on disk at that moment.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// "Kurofel.ini" in the program folder: the settings file that the main program and the
// plug-ins share.
std::filesystem::path SettingsFilePath(const std::filesystem::path& programDir);

// What a value holds that no line of the file can keep, named for a message (CP932): a line
// break (CR or LF), a NUL; empty when it holds neither.
std::string UnwritableInValue(std::string_view value);

// Reads see the file as it was when the object was made (or at its last UpdateFile),
// together with this object's own changes; nothing is written until UpdateFile. A missing
// or unreadable file reads as empty; ReadError tells the two apart.
//
// A value that holds a NUL (a hand edit) could be read but not written back: the NULs of
// every line are dropped as it is read, so that reads see the mended value and the next save
// writes the file clean; MendedValues names the keys whose lines held one and the sections
// whose names did. A section or key name that comes about only by dropping a NUL never hides a
// real one of that name: the real one counts, and the mended line is written back as it stood.
// Writing a section of N keys takes time in proportion to N.
//
// Lines may end in CR LF, LF or CR alone, and UTF-8 byte order marks in front of the first
// line are skipped (also one repeated or split by NULs); what UpdateFile writes ends every line
// in CR LF and never starts with such a mark.
// Section and key names are compared without regard to the case of ASCII letters; the
// spelling already in the file is kept. Blanks around names and values (characters below
// code 33) are not part of them. When a hand-edited file names a section or a key twice,
// the first one counts. Lines that hold no key (comments, blank lines, stray text) and
// sections and keys this object does not touch are written back as they were.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path file);
    ~ProfileFile();
    ProfileFile(ProfileFile&&) noexcept;
    ProfileFile& operator=(ProfileFile&&) noexcept;

    const std::filesystem::path& FileName() const;
    // Why the file could not be read (CP932: too large, not a regular file, a read error);
    // empty when it was read or does not exist.
    const std::string& ReadError() const;

    // The keys (of sections, in file order) whose lines were mended when the file was last
    // read, with the section and key names as spelt in the file, and the sections whose names
    // were (key empty), in front of their keys.
    struct MendedValue {
        std::string section;
        std::string key;
    };
    const std::vector<MendedValue>& MendedValues() const;

    // The value without its surrounding blanks; def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // The same; nothing when the key is missing.
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
    // The value exactly as it stands after the "=" (list lines are kept with their blanks).
    std::string ReadRawString(std::string_view section, std::string_view key,
                              std::string_view def) const;
    // The value read as a whole decimal number (StrToIntDef); def when the key is missing or
    // its value is no number.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // def when the key is missing; otherwise true exactly when the value is "True"
    // (case-sensitive), the way the plug-ins compare it. Any other value, "1" and "true"
    // included, is false.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // A new key goes to the end of its section, a new section to the end of the file.
    // A section or key name that is empty, holds CR, LF or NUL, a key that holds "=" or
    // starts with "[" or ";", a section name that holds "]", and a value that holds CR, LF
    // or NUL are refused with kurofel::Exception, whose text names what was refused; nothing
    // is changed then.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // "True" or "False".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The key names of the section in file order, as spelt in the file.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // The section names in file order.
    std::vector<std::string> ReadSections() const;

    // True when there are changes that UpdateFile has not written yet.
    bool Modified() const;

    // Writes the changes: under an exclusive lock on the file, re-reads it, applies this
    // object's changes in the order they were made and replaces the file through a temporary
    // file, fsync and rename. A new file is made with mode 0600; an existing one keeps its
    // mode. Afterwards reads see the merged file. Raises EInOutError when a step fails
    // (the file on disk is then unchanged and the changes stay pending), and without any
    // step when the file could not be read when the object was made: its changes rest on
    // defaults, not on the file.
    void UpdateFile();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kurofel
