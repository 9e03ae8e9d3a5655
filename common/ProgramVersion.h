// The version of the running program, as its log and About box show it.
#pragma once

#include <string>

namespace kurofel {

// The running program's file version, e.g. "0.1.0".
std::string RunningProgramVersion();

} // namespace kurofel
