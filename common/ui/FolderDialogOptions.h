// The option set and root folders of the folder-selection dialog, and the rules that keep
// the option set consistent whenever it is assigned.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kurofel {

enum TFolderDialogOptions : std::uint8_t {
    bfFileSysDirsOnly,
    bfDontGoBelowDomain,
    bfStatusText,
    bfFileSysAncestors,
    bfBrowseForComputer,
    bfBrowseForPrinter,
    bfBrowseIncludeFiles,
    bfShowPathInStatusArea,
    bfSyncCustomButton,
    bfAlignCustomButton,
    bfScreenCenter,
    bfParentCenter,
    bfResizeCustomButton,
};

// The root of the folder tree; sfoDesktopExpanded means no root at all.
enum TShellFolder : std::uint8_t {
    sfoDesktopExpanded,
    sfoDesktop,
    sfoPrograms,
    sfoControlPanel,
    sfoPrinters,
    sfoPersonal,
    sfoFavorites,
    sfoStartup,
    sfoRecent,
    sfoSendto,
    sfoRecycleBin,
    sfoStartMenu,
    sfoDesktopDirectory,
    sfoMyComputer,
    sfoNetwork,
    sfoNetworkNeighborhood,
    sfoFonts,
    sfoTemplates,
    sfoCommonStartMenu,
    sfoCommonPrograms,
    sfoCommonStartup,
    sfoCommonDesktopDirectory,
    sfoAppData,
    sfoPrintHood,
};

// A set of TFolderDialogOptions.
class TFolderDialogOptionSet {
public:
    constexpr TFolderDialogOptionSet() = default;
    constexpr TFolderDialogOptionSet(std::initializer_list<TFolderDialogOptions> options) {
        for (TFolderDialogOptions option : options) {
            Include(option);
        }
    }

    constexpr bool Contains(TFolderDialogOptions option) const {
        return (bits_ & Bit(option)) != 0;
    }
    constexpr void Include(TFolderDialogOptions option) { bits_ |= Bit(option); }
    constexpr void Exclude(TFolderDialogOptions option) {
        bits_ &= static_cast<std::uint16_t>(~Bit(option));
    }

    friend constexpr bool operator==(TFolderDialogOptionSet, TFolderDialogOptionSet) = default;

private:
    static constexpr std::uint16_t Bit(TFolderDialogOptions option) {
        return static_cast<std::uint16_t>(1U << option);
    }

    std::uint16_t bits_ = 0;
};

inline constexpr TFolderDialogOptionSet kDefaultFolderDialogOptions = {
    bfFileSysDirsOnly,  bfStatusText,        bfShowPathInStatusArea,
    bfSyncCustomButton, bfAlignCustomButton, bfParentCenter,
};

struct TFolderDialogSettings {
    TFolderDialogOptionSet Options;
    TShellFolder RootFolder;

    friend bool operator==(const TFolderDialogSettings&, const TFolderDialogSettings&) = default;
};

// The options and root that result from assigning `requested` to a dialog whose options
// and root are `current`. The rules look at what the assignment adds or drops, each on
// the set the previous rules left: of the two centring options only the newly added one
// stays; newly adding bfBrowseForComputer roots the tree at sfoNetwork and drops the
// options it contradicts, as newly adding bfBrowseForPrinter drops its own; the path in
// the status area needs the status line, and dropping the status line drops the path.
TFolderDialogSettings NormalizeFolderDialogOptions(const TFolderDialogSettings& current,
                                                   TFolderDialogOptionSet requested);

} // namespace kurofel
