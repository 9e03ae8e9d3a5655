// The genres of the first store's weekly new-book lists and the user's choice of which to
// read, kept in "Tomoriva.ini" of the main program's folder.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

namespace kurofel {

struct TomorivaGenre {
    int Number; // the number the store's address carries (the store has no genre 8)
    std::string_view Name;
};

// The 22 genres in list order.
const std::array<TomorivaGenre, 22>& TomorivaGenres();

// The ticks of the genre list. The window changes them while the run reads them.
class TTomorivaGenreChecks {
public:
    // Every genre of the list, ticked.
    TTomorivaGenreChecks();

    std::size_t Count() const;
    // False for a position beyond the list.
    bool Checked(std::size_t index) const;
    // Ignored for a position beyond the list.
    void SetChecked(std::size_t index, bool checked);

private:
    mutable std::mutex mutex_;
    std::vector<bool> checked_;
};

// Applies "Tomoriva.ini" of `baseDir`: a genre stays ticked unless its stored value is
// other than "True"; a missing or unreadable file leaves every genre ticked.
void LoadGenreChecks(TTomorivaGenreChecks& checks, const std::filesystem::path& baseDir);
// Stores the list's ticks in "Tomoriva.ini" of `baseDir`.
void SaveGenreChecks(const TTomorivaGenreChecks& checks, const std::filesystem::path& baseDir);

} // namespace kurofel
