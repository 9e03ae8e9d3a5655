/*
 * Gives the text of each message the header declares; the %s slots are filled by FormatMessage:
 * SFCreateError and SFOpenError take a path, SSaveStepFailed a step name and the system's reason,
 * SFolderFlushFailed a file and a reason, SWriteBackRefused a file, SInvalidDefinition one detail.
 */
#include "memtable/files/PersistentMessages.h"

namespace kurofel::msg {

const char* const SInvalidImage = "不正なイメージ リスト";
const char* const SInvalidPropertyValue = "不正なプロパティの値です";
const char* const SReadError = "ストリームからの読み込みエラー";
const char* const SWriteError = "ストリームへの書き込みエラー";
const char* const SFCreateError = "ファイル %s を作成できません";
const char* const SFOpenError = "ファイル %s は開けません";
const char* const SSaveStepFailed = "保存できませんでした (%s): %s";
const char* const SStepRemoveKeptCopy = "控えのファイルの削除";
const char* const SStepCopyToKeptCopy = "控えのファイルへのコピー";
const char* const SStepRenameKeptCopy = "控えのファイルの名前の変更";
const char* const SStepRenameNewFile = "新しいファイルの名前の変更";
const char* const SFolderFlushFailed =
    "%s は保存しましたが, フォルダーをディスクに書き出せませんでした: %s";
const char* const SWriteBackRefused = "%s は最後まで読み込めなかったので, 書き戻しません.";
const char* const SInvalidDefinition = "フィールドの定義が正しくありません (%s)";

} // namespace kurofel::msg
