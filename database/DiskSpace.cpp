#include "database/DiskSpace.h"

#include "common/FileUtils.h"
#include "common/Waits.h"
#include "database/MainData.h"

namespace kurofel {

const char* const kDiskFullText = "ディスクがいっぱいです.";

bool CheckDiskSpace(MainData& data) {
    const std::filesystem::path file = data.tables.TableMas.PersistentFile();
    const double size = FileSizeOf(file.string());
    if (size < 0) {
        return true;
    }
    // Free space that cannot be told is not taken for a full disk: the writes report their
    // own failures.
    const auto free = data.FreeSpace(file.parent_path());
    if (!free || static_cast<double>(*free) >= 2.5 * size) {
        return true;
    }
    data.LogError(kDiskFullText);
    data.ShowStatus(kDiskFullText);
    if (!data.state.autoMode) {
        data.ui.ShowMessage(kDiskFullText);
    }
    YieldMessages();
    data.state.cancelRequested = true;
    data.state.allowCloseWhileBusy = true;
    data.ui.RequestClose();
    return false;
}

} // namespace kurofel
