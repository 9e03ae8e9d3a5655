// The notification mail cut into numbered parts under the size limit of one mail: a book's
// lines stay together unless the book alone reaches the limit, and books gather into one part
// while the part stays below it.
#pragma once

#include <string>
#include <vector>

namespace kurofel {

struct MailPart {
    // 0 for the mail that is sent whole, else from 1.
    int number = 0;
    std::vector<std::string> lines;
    // How many lines of the mail text this part and the ones before it have taken: once they
    // are sent, every book whose lines stand before this point has been mailed.
    std::size_t sourceEnd = 0;
};

// `mailSize` below 1: one part numbered 0 holding every line, entry markers included.
// Otherwise parts numbered from 1 without the markers; sizes count the bytes of each line plus
// 2 for its line end. A line that reaches the limit on its own forms a part of its own, and
// the last block of lines always joins the last part.
std::vector<MailPart> SplitMailBody(const std::vector<std::string>& mailBody, int mailSize);

} // namespace kurofel
