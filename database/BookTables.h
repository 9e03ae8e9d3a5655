// The program's data tables: the book table, the favourites table, the flag table of the
// previous format and the two previous-format tables read once by the start-up conversion;
// their fields, their data files and the meaning of the book's Flag and ISBNC values.
#pragma once

#include "memtable/records/VaskMemTable.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kurofel {

// Bits of the book's Flag; every other bit stays 0.
inline constexpr int FlagMark = 1;   // marked for purchase
inline constexpr int FlagDelete = 2; // excluded from the list
inline constexpr int FlagInfo = 4;   // already notified
inline constexpr int FlagOrder = 8;  // ordered

// The data files in the program folder.
inline constexpr std::string_view kBookFile = "KurofelMas.dat";
inline constexpr std::string_view kFavoFile = "KurofelFav.csv";
inline constexpr std::string_view kFlagFile = "KurofelFlg.dat";
inline constexpr std::string_view kOldBookFile = "KurofelMas.bin";
inline constexpr std::string_view kOldFavoFile = "KurofelFav.dat";
// The kept copy of the previous file of the book and favourites tables.
inline constexpr std::string_view kKeptCopyExt = ".old";
// The plug-ins' new-release file, and the name it is kept under after an import.
inline constexpr std::string_view kNewReleaseFile = "KurofelMas.csv";
inline constexpr std::string_view kNewReleaseBackup = "KurofelMas.bak";

// Text widths of the book table, in CP932 bytes.
inline constexpr int kIsbnWidth = 13;
inline constexpr int kTitleWidth = 80;
inline constexpr int kKanaWidth = 20;
inline constexpr int kAuthorWidth = 40;
inline constexpr int kSeriesWidth = 40;
inline constexpr int kPublisherWidth = 20;
inline constexpr int kMemoWidth = 256;
inline constexpr int kUrlWidth = 256;
inline constexpr int kGenreWidth = 20;
inline constexpr int kNdcWidth = 20;

// The category code as five digits with leading zeros ("%5.5d"): medium d1 (0 book, 1 CD,
// 2 DVD, 4 game), then the four-digit book classification.
std::string CategoryDigits(int isbnc);
enum class BookKind { Book, Bunko, Comic, CD, DVD, Game, Other };
// What the code says: a paperback when d3 is "1", a comic when d4 d5 are "79".
BookKind KindOfCategory(int isbnc);

// Each Define... gives a closed table its fields (labels and display formats included) and
// its persistence: layout, kept copy and save options. The data file is named apart
// (SetDataFileNames) so that a table can be defined before the program folder is known.
void DefineTableMas(TVaskMemTable& table);
void DefineTableFavo(TVaskMemTable& table);
void DefineFlagTable(TVaskMemTable& table);
void DefineTableMasOld(TVaskMemTable& table);
void DefineTableFavoBin(TVaskMemTable& table);

// The tables of the main window, defined, with their data files in `programDir`.
struct BookTables {
    explicit BookTables(const std::filesystem::path& programDir);
    BookTables(const BookTables&) = delete;
    BookTables& operator=(const BookTables&) = delete;

    // Names every table's data file in `programDir`; a table whose name already matches
    // keeps it.
    void SetDataFileNames(const std::filesystem::path& programDir);

    TVaskMemTable TableMas;
    TVaskMemTable TableFavo;
    TVaskMemTable VaskMemTableFlag;
    TVaskMemTable TableMasOld;
    TVaskMemTable TableFavoBin;
};

// The flag-table key of a book: its ISBN when that begins with "4", else its title.
std::string FlagKey(std::string_view isbn, std::string_view title);

} // namespace kurofel
