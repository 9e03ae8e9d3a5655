/*
 * Builds and reads the messages passed between two starts of the program. A download request
 * carries its text with a trailing zero, and a restore request carries none. ReadHandOverRequest
 * maps a received message to a request, and DownloadReply and AutomaticRunExitCode turn an
 * update's result into the reply sent back and the exit status.
 */
#include "mainwindow/HandOverRequest.h"

#include <algorithm>

namespace kurofel {
namespace {

constexpr std::string_view kDownloadText = "download";

} // namespace

HandOverMessage DownloadMessage() {
    HandOverMessage message;
    message.id = CopyDataId;
    message.data.assign(kDownloadText);
    // The trailing zero byte lets HandOverText keep all eight letters.
    message.data.push_back('\0');
    return message;
}

HandOverMessage RestoreMessage() {
    HandOverMessage message;
    message.id = kRestoreId;
    return message;
}

std::string HandOverText(const HandOverMessage& message) {
    const std::string& data = message.data;
    // "download\0" has size 9, so room is 8 and the zero found at 8 ends the text at "download".
    // "abc" without a zero gives "ab", and empty data gives "".
    const std::size_t room = data.empty() ? 0 : data.size() - 1;
    const std::size_t end = std::min(data.find('\0'), room);
    return data.substr(0, end);
}

HandOverRequest ReadHandOverRequest(const HandOverMessage& message) {
    if (message.id == kRestoreId) {
        return HandOverRequest::Restore;
    }
    // Text after an embedded zero byte is ignored when comparing.
    if (message.id == CopyDataId && HandOverText(message) == kDownloadText) {
        return HandOverRequest::Download;
    }
    return HandOverRequest::None;
}

HandOverReply DownloadReply(UpdateResult result) {
    switch (result) {
    case UpdateResult::Refused:
        return HandOverReply::Refused;
    case UpdateResult::Completed:
        return HandOverReply::Accepted;
    case UpdateResult::Unnotified:
        return HandOverReply::Unnotified;
    case UpdateResult::Incomplete:
        break;
    }
    // Incomplete, and any value outside the cases, fall through to this reply.
    return HandOverReply::Incomplete;
}

int AutomaticRunExitCode(UpdateResult result) {
    switch (result) {
    case UpdateResult::Completed:
        return 0;
    case UpdateResult::Unnotified:
        return 3;
    case UpdateResult::Refused:
    case UpdateResult::Incomplete:
        break;
    }
    // A refused update counts as failed, the same as an incomplete one.
    return 1;
}

} // namespace kurofel
