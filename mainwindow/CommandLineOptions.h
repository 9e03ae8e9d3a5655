// Kurofel's command line. No argument starts the window; an argument that begins with "-" is
// an option, answered on the terminal without starting anything (no lock, no hand-over, no
// log); any other non-empty first argument ("/auto" by convention) starts an automatic run,
// whatever its text.
#pragma once

#include <optional>

namespace kurofel {

extern const char* const kUsageText;
extern const char* const kUnknownOptionText;
extern const char* const kUsageHintText;
extern const char* const kNoVersionText;
extern const char* const kOutputFailedText;

// Whether the first argument asks for an automatic run.
bool StartsAutomaticRun(int argc, const char* const* argv);

// When the first argument is an option: prints its answer and gives the exit status.
// "--help" and "-h" print kUsageText to stdout (0); "--version" prints "Kurofel " and the
// version of the running program's version information to stdout (0, or 1 with
// kNoVersionText on stderr when it has none); either ends with 1 and kOutputFailedText and the
// reason on stderr when stdout cannot take its answer. Any other option is named on one line
// of stderr, its control characters written as \xHH, between kUnknownOptionText and
// kUsageHintText (2). nullopt when the first argument is no option.
std::optional<int> AnswerOption(int argc, const char* const* argv);

} // namespace kurofel
