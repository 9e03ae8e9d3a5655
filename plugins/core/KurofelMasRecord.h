// The new-release record the plug-ins hand to the import: one line of 16 fields in
// "KurofelMas.csv" of the program folder, CP932, ending in CR LF.
#pragma once

#include "common/DateTime.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {

// A field that the writers fill in more than one way: text in double quotes, a bare
// number, or nothing at all.
struct TMasField {
    bool Quoted = false;
    std::string Value;

    static TMasField Text(std::string text) { return {true, std::move(text)}; }
    static TMasField Number(int value) { return {false, std::to_string(value)}; }
    static TMasField Empty() { return {}; }
};

// Texts are CP932.
struct KurofelMasRecord {
    std::string ISBN;
    std::string Title;
    std::string Author;
    std::string Series;
    std::string Publisher;
    int Price = 0;                                 // 0 when none
    int CategoryCode = 0;                          // 0 book, 79 comic, 193 paperback
    TMasField Genre = TMasField::Number(0);        // field 10
    TMasField LibraryClass = TMasField::Number(0); // field 11
    TDateTime ReleaseDate;                         // 0 when not announced
    std::string Memo;
    std::string SourceURL;
};

// The record's line with CR LF; empty when the record is not written. The ISBN is kept
// only with 10 characters beginning "4", and a record left with neither ISBN nor title is
// not written. SplitCSVLine gives the line's 16 fields back, each exactly as the record
// held it after these changes: CR and LF are dropped; of two or more double quotes right
// before a comma, the last becomes the full-width quote (no writing carries it through
// the reader); a double quote in the source URL becomes %22; and the reader trims
// characters below code 33 from both ends of every field. Text fields, and fields 10 and
// 11 when they hold a comma or a quote, are written in double quotes.
std::string FormatKurofelMasRecord(const KurofelMasRecord& record);

// Appends the lines of the records that are written to `file` (created when missing) in
// one write. Raises EInOutError when the file cannot be opened or written; a write that
// fails part-way leaves the file as it was before, so that it only ever holds whole lines.
void AppendKurofelMasRecords(const std::filesystem::path& file,
                             const std::vector<KurofelMasRecord>& records);

} // namespace kurofel
