// An X display name at which no server answers, as DISPLAY names it once its session has
// ended.
#pragma once

#include "platform/DisplayProbe.h"

#include <string>

namespace kurofel::test {

// ":n" for the first number from 4300 that no server answers at; empty when all do.
inline std::string UnansweredDisplay() {
    for (int number = 4300; number < 4400; ++number) {
        const std::string display = ":" + std::to_string(number);
        if (!XDisplayAnswers(display, 1000)) {
            return display;
        }
    }
    return "";
}

} // namespace kurofel::test
