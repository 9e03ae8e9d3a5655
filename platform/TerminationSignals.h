// How the programs end when they are told to stop (SIGTERM from a service manager or
// `timeout`, SIGINT from Ctrl-C, SIGHUP when the terminal goes): the programs they started in
// process groups of their own (sendmail, the plug-ins) are ended with them, since no signal
// sent to this process or its group reaches those.
#pragma once

namespace kurofel {

// From now on SIGTERM, SIGINT and SIGHUP end the process groups of the started children
// (SignalStartedGroups: SIGTERM, and SIGKILL for what is left once their leaders have ended
// or a grace of two seconds has passed) and
// then the process with status 128 + the signal's number. Files are not touched on the way:
// what the programs write replaces its file in one rename, so an end at any moment leaves
// nothing half written. The signals are blocked in the calling thread, and so in every
// thread it starts later, and taken by a thread of their own; call at the start of main,
// before any other thread is started. Started children get the signals unblocked.
void EndStartedGroupsOnSignal();

// For the end of main: once such a signal has come, the process ends only by it, with its
// status, however the interrupted work came to an end meanwhile (a child it killed makes a
// run fail). Returns at once when none has come.
void AwaitEndBySignal();

} // namespace kurofel
