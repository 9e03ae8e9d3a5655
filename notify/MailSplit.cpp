/*
 * Cuts the mail text for SplitMailBody. Each book, read up to its end marker, becomes a block of
 * lines kept below the limit, and blocks join the part being filled until one would bring it to
 * the limit, which starts a new part. A larger book spills into further blocks, and a line that
 * alone reaches the limit becomes its own part.
 */
#include "notify/MailSplit.h"

#include "notify/MailEntry.h"

#include <cstddef>

namespace kurofel {

namespace {

constexpr std::size_t kLineEnd = 2;

} // namespace

std::vector<MailPart> SplitMailBody(const std::vector<std::string>& mailBody, int mailSize) {
    if (mailSize < 1) {
        return {MailPart{0, mailBody, mailBody.size()}};
    }
    const auto limit = static_cast<std::size_t>(mailSize);
    std::vector<MailPart> parts;
    std::vector<std::string> mail;
    std::size_t sent = 0;
    // Where the source lines that `mail` holds end.
    std::size_t mailEnd = 0;
    const auto flush = [&] {
        if (!mail.empty()) {
            parts.push_back(MailPart{static_cast<int>(parts.size()) + 1, std::move(mail), mailEnd});
        }
        mail.clear();
        sent = 0;
    };

    std::size_t next = 0;
    while (next < mailBody.size()) {
        std::vector<std::string> block;
        std::size_t blockSize = 0;
        bool alone = false;
        while (next < mailBody.size()) {
            const std::string& line = mailBody[next];
            if (line == kMailEntryEnd) {
                ++next;
                break;
            }
            // With limit 100, lines of 40 and 50 bytes fill a block to 94; a further 10-byte line
            // would make 106, so it starts the next block.
            if (line.size() + blockSize + kLineEnd < limit) {
                block.push_back(line);
                blockSize += line.size() + kLineEnd;
                ++next;
                continue;
            }
            // A line that fits into no block would stop the walk for good.
            if (block.empty()) {
                block.push_back(line);
                ++next;
                alone = true;
            }
            break;
        }
        if (alone) {
            flush();
            mail = std::move(block);
            mailEnd = next;
            flush();
            continue;
        }
        // E.g. 60 bytes already in the part and a 50-byte block reach 110, so the part is closed
        // before the block is added.
        if (limit <= sent + blockSize && next < mailBody.size()) {
            flush();
        }
        sent += blockSize;
        mail.insert(mail.end(), block.begin(), block.end());
        mailEnd = next;
    }
    flush();
    return parts;
}

} // namespace kurofel
