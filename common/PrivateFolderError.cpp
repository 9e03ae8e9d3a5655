/*
 * Builds the CP932 message for a failed private folder, naming the folder and the fault. The
 * system error text is added only for faults that come from a failed call. RequirePrivateFolder
 * raises this message as EInOutError.
 */
#include "common/PrivateFolderError.h"

#include "common/Exceptions.h"
#include "common/SystemErrorText.h"
#include "platform/cp932.h"

namespace kurofel {

std::string PrivateFolderErrorText(const PrivateFolderResult& result) {
    const std::string folder = "フォルダ " + cp932::FromUtf8(result.where.string());
    const std::string reason = ": " + SystemErrorText(result.error);
    switch (result.fault) {
    case PrivateFolderFault::None:
        return "";
    case PrivateFolderFault::CannotMake:
        return folder + " を作成できません" + reason;
    case PrivateFolderFault::CannotOpen:
        return folder + " を開けません" + reason;
    case PrivateFolderFault::NotAFolder:
        // Here the path is not a folder, so the folder prefix is left off and the path stands
        // alone.
        return cp932::FromUtf8(result.where.string()) + " はフォルダではありません";
    case PrivateFolderFault::Link:
        return folder + " はシンボリックリンクです";
    case PrivateFolderFault::NotOurs:
        return folder + " は他のユーザーのものです";
    case PrivateFolderFault::NotPrivate:
        return folder + " は自分だけが使えるフォルダではありません";
    case PrivateFolderFault::CannotNarrow:
        return folder + " を自分だけが使えるフォルダにできません" + reason;
    }
    // Reached only for a fault value outside the listed cases, which yields just the folder part.
    return folder;
}

void RequirePrivateFolder(const std::filesystem::path& folder) {
    const PrivateFolderResult result = MakePrivateFolder(folder);
    if (!result.Ok()) {
        throw EInOutError(PrivateFolderErrorText(result));
    }
}

} // namespace kurofel
