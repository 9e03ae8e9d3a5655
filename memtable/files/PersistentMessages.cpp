#include "memtable/files/PersistentMessages.h"

namespace kurofel::msg {

const char* const SInvalidImage = "不正なイメージ リスト";
const char* const SInvalidPropertyValue = "不正なプロパティの値です";
const char* const SReadError = "ストリームからの読み込みエラー";
const char* const SWriteError = "ストリームへの書き込みエラー";
const char* const SFCreateError = "ファイル %s を作成できません";
const char* const SFOpenError = "ファイル %s は開けません";

} // namespace kurofel::msg
