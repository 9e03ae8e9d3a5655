// The single-instance step of Kurofel's start: take the instance lock and open the hand-over
// socket, or hand this start over to the instance that runs already.
#pragma once

#include "platform/HandOver.h"

namespace kurofel {

struct InstanceStart {
    // This process goes on as the program.
    bool runHere = false;
    // The process's exit code when it does not.
    int exitCode = 0;
};

// The error lines a second start writes to the log (CP932).
extern const char kHandOverRefusedText[];
extern const char kNoInstanceAnswerText[];
extern const char kInstanceEndedText[];
extern const char kWindowAwaitsAnswerText[];
// What a second start prints on stderr when the update it handed over failed (CP932).
extern const char kHandedOverIncompleteText[];
extern const char kHandedOverUnnotifiedText[];

// How long a start's update may stay held by a running window whose start-up waits for its
// user's answer. A daily run that meets a question nobody answers ends after it; a user at
// the desktop answers well within it.
inline constexpr double kHeldUpdateWaitSeconds = 10 * 60;

// Variables through which tests shorten, never lengthen, the wait for the lock (in ms) and a
// sender's wait for the running instance to take its request (kHandOverReceiptSeconds).
inline constexpr const char* kInstanceWaitVariable = "KUROFEL_INSTANCE_WAIT_MS";
inline constexpr const char* kReceiptWaitVariable = "KUROFEL_RECEIPT_WAIT_MS";

// Takes the instance lock (after a random pause of up to pauseRangeMs) and then listens on
// `server` before anything else is made; when another process holds the lock, goes on as
// StartAsSecondInstance.
InstanceStart StartSingleInstance(bool hasArgument, HandOverServer& server, int pauseRangeMs = 1000,
                                  double lockWaitSeconds = 30,
                                  double heldWaitSeconds = kHeldUpdateWaitSeconds);

// For a start that found the lock held: asks the running instance to run an update (with an
// argument) or to bring its window back (without), and waits for its answer. Ends with 0, or
// with 1 when the update it asked for did not complete (the running instance logs why), or
// with 3 when it completed but left a book unnotified, or with 1 and an error line in the
// log when the running instance refused because it was busy or ended without answering (its
// window died during the update).
// An update held because the running window's start-up waits for an answer is given up after
// heldWaitSeconds: the start ends with 1 and an error line that says so.
// When nobody answers, or the running instance does not take the request within the
// receipt limit (stopped, hung), or ignores it because its window has closed, or has no
// window to bring back (an automatic run, which ends by itself), waits for the lock, asking
// again meanwhile: with the lock this process runs, listening on `server`, and a start
// without an argument opens its own window; after lockWaitSeconds without any answer (and at
// most one receipt limit more), it ends with 1 and an error line, so that two instances never
// share one program folder. A lock that cannot be had at all (no folder for it, a lock file
// that cannot be opened) cannot keep two starts apart: an error line that names each place
// tried and why, and the start ends with 1, with or without an argument.
InstanceStart StartAsSecondInstance(bool hasArgument, HandOverServer& server,
                                    double lockWaitSeconds = 30,
                                    double heldWaitSeconds = kHeldUpdateWaitSeconds);

// At the end of an automatic run, or of a start that could not run here, with exit status 1 or
// 3: the error lines this process logged (LoggedErrors), one a line on stderr and each text
// once, so that a scheduler which mails a job's output, or the terminal, tells its user why.
// Nothing for any other status.
void WriteRunErrors(int exitCode);

} // namespace kurofel
