// The requests that a second start of Kurofel hands to the instance already running, and how
// the running instance reads and answers them.
#pragma once

#include "database/UpdateResult.h"
#include "platform/HandOver.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

// The name of Kurofel's instance lock and hand-over socket.
inline constexpr std::string_view kInstanceName = "kurofel";

// "download": run an update in the running instance.
inline constexpr std::uint32_t CopyDataId = 273;
// Bring the running instance's window back; carries no text.
inline constexpr std::uint32_t kRestoreId = 274;

enum class HandOverRequest { None, Download, Restore };

// CopyDataId with the nine bytes "download" and its zero byte.
HandOverMessage DownloadMessage();
HandOverMessage RestoreMessage();

// The text of a message as a buffer of its length would hold it with its terminating zero:
// the bytes up to the first zero byte, at most length - 1 of them.
std::string HandOverText(const HandOverMessage& message);

// What a received message asks for: Download only for CopyDataId with exactly "download".
HandOverRequest ReadHandOverRequest(const HandOverMessage& message);

// The answer to a download request once the update it asked for has ended (or was refused),
// from which the second start takes its exit status.
HandOverReply DownloadReply(UpdateResult result);

// The exit status of an automatic run by how its update ended: 0 when it completed and
// notified every book due, 3 when it completed but left a book unnotified, 1 otherwise.
int AutomaticRunExitCode(UpdateResult result);

} // namespace kurofel
