#pragma once

#include <string>

// The new files that writers of whole files (platform/mivoWholeFileWriter.h)
// are writing, held where a signal handler can reach them, so that a signal
// ending the process leaves none of them behind.
//
// A process that does not watch the quit signals (a tool; the player does,
// platform/mivoPlatformQuitSignal.h) is given handlers for SIGINT, SIGTERM
// and SIGHUP when it first holds a file, each over the default handling only
// (a signal the parent ignores stays ignored, a handler of the program's own
// stays). They remove the files held, name each target on standard error and
// end the process by the signal with its default handling, so that the
// parent sees how it ended. A process that watches the quit signals ends in
// order instead, its writers finishing their files or discarding them; an
// end the watch has to force removes the files held in the same way.

// Holds `created`, the new file written in place of `target`, from before it
// is made until it is renamed or removed: a ticket for
// mivoPlatformForgetUnfinishedFile, or -1 when there is no room for it (the
// next writer of the target then removes it, as any writer's that is gone).
int mivoPlatformHoldUnfinishedFile(const std::string& created, const std::string& target);
// Lets go of a file held, once it was renamed or removed; -1 does nothing.
void mivoPlatformForgetUnfinishedFile(int ticket);
// Whether this process holds the file `created` (a path from the working
// folder or the root).
bool mivoPlatformHoldsUnfinishedFile(const std::string& created);

// Removes every file this process holds and, for each one removed, says on
// standard error that its target was not written:
// "mivopack: interrupted by SIGINT: data/demo.pack not written".
// Async-signal-safe; called right before the process ends by `signal`.
void mivoPlatformRemoveUnfinishedFiles(int signal);

// "SIGINT", "SIGTERM", "SIGHUP", else "a signal". Async-signal-safe.
const char* mivoPlatformSignalName(int signal);
// Removes the files held (mivoPlatformRemoveUnfinishedFiles), then ends the
// process by `signal` with its default handling, so that the parent sees how
// it ended. Async-signal-safe.
void mivoPlatformEndBySignal(int signal);
