/*
 * Starts from the requested options with the current root, then applies the rules in a fixed
 * order. "Newly added" means present now but absent from the previous options, so options kept
 * from before never trigger the rules about additions.
 */
#include "common/ui/FolderDialogOptions.h"

namespace kurofel {

TFolderDialogSettings NormalizeFolderDialogOptions(const TFolderDialogSettings& current,
                                                   TFolderDialogOptionSet requested) {
    TFolderDialogSettings result{requested, current.RootFolder};
    TFolderDialogOptionSet& options = result.Options;
    const TFolderDialogOptionSet before = current.Options;
    auto newlyAdded = [&](TFolderDialogOptions option) {
        return options.Contains(option) && !before.Contains(option);
    };

    if (options.Contains(bfScreenCenter) && options.Contains(bfParentCenter)) {
        // When neither was on before, the owner-centred default wins.
        if (before.Contains(bfParentCenter) && !before.Contains(bfScreenCenter)) {
            options.Exclude(bfParentCenter);
        } else {
            options.Exclude(bfScreenCenter);
        }
    }
    // When both browse options are newly added at once, this rule drops the printer option, so the
    // next rule no longer sees it as added and the computer option wins.
    if (newlyAdded(bfBrowseForComputer)) {
        result.RootFolder = sfoNetwork;
        options.Exclude(bfFileSysDirsOnly);
        options.Exclude(bfFileSysAncestors);
        options.Exclude(bfBrowseForPrinter);
    }
    if (newlyAdded(bfBrowseForPrinter)) {
        options.Exclude(bfFileSysDirsOnly);
        options.Exclude(bfDontGoBelowDomain);
        options.Exclude(bfFileSysAncestors);
        options.Exclude(bfBrowseForComputer);
    }
    if (newlyAdded(bfShowPathInStatusArea)) {
        options.Include(bfStatusText);
    }
    // A request that adds the path option while dropping bfStatusText gets the status line back
    // from the rule above, so this rule does not fire.
    if (before.Contains(bfStatusText) && !options.Contains(bfStatusText)) {
        options.Exclude(bfShowPathInStatusArea);
    }
    return result;
}

} // namespace kurofel
