// How an update run ended: what an automatic run's exit status and the answer to a second
// start's update request are made of.
#pragma once

namespace kurofel {

enum class UpdateResult {
    // Not run: refused, or No to the question before connecting.
    Refused,
    // Every ticked plug-in was started and ended with status 0 (or was opened through the
    // opener), what they appended was imported and written (or there was nothing to
    // import), and nothing cancelled the run.
    Completed,
    // A plug-in could not be started or failed, the new-release file could not be imported or the
    // book file not written, or the run was cancelled (by the disk guard among others).
    Incomplete,
    // Completed, but a book could not be notified through every ticked channel; it stays
    // unnotified and the next run tries it again.
    Unnotified,
};

} // namespace kurofel
