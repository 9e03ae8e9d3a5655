// What a program file says about itself (product name, version, author): read from the
// version note that kurofel_version_info() puts into our programs, or, for a script
// plug-in, from its header lines. The file is only read, never run.
#pragma once

#include "common/ByteSource.h"

#include <filesystem>
#include <string>

namespace kurofel {

// Field names are the note's key names; "LeagalTradeMarks" and "Comment" are spelt as
// the programs have always asked for them. Texts are CP932.
struct TVersionInfoRec {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LeagalTradeMarks;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comment;
    std::string SCRNSAVE;

    bool operator==(const TVersionInfoRec&) const = default;
};

// Empties `rec`, then fills it from the version note when the file is an ELF program
// and from its script header lines otherwise. Always true.
bool GetVersionInfo(const std::filesystem::path& file, TVersionInfoRec& rec);

// Sets each field whose key the file's version note holds (cut to 256 bytes, never
// inside a double-byte character); the other fields keep their values. A file without
// a well-formed note changes nothing.
void ReadVersionResource(const std::filesystem::path& file, TVersionInfoRec& rec);
void ReadVersionResource(const ByteSource& image, TVersionInfoRec& rec);

} // namespace kurofel
