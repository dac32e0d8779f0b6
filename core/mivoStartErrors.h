#pragma once

#include <string>
#include <string_view>

class mivoPlatformSDLWindow;

// Why a start failed, for where the program was started from: a new user may never open the log (or it may not be
// written), so a program that ends before it has started says on standard error the error that set its failure off.
// The start goes in steps (opening the window, loading the production); of the step under way, the first error the
// starting thread logs is kept. Other threads' errors (a pack that is missing, so files come from the disk) and the
// errors that follow the first (each step's own summary) stay in the log.

// A step of the start begins on the calling thread: the error kept so far is forgotten, and the first one from now on
// is kept.
void mivoStartStep();
// Called by the log for each error it is given; `missingFile` for one whose cause is a file that is not there. An
// error the log's console echo has already shown on standard error is not kept.
void mivoStartErrorLogged(std::string_view message, bool missingFile = false);
// The pack the start's files come from is mounted on a thread of its own, beside the steps: called on that thread,
// its first error from now on, until the next step begins, is kept as the pack's. A step whose first error is a file
// that is not there names the pack's error in its place, as the pack would have held the file (a player started from
// the wrong folder).
void mivoStartPackStep();
// An error that is the start's cause whatever the step or the thread that met it (memory ran short): the first such
// one is said in place of the step's own; found after the start, it is kept for the program's failed end.
void mivoStartCauseFound(std::string_view message);
// The log's console has just echoed every line logged so far: the errors kept are not said again.
void mivoStartErrorsShown();
// The error kept so far, for a caller that says it itself (a message box whose log was never written): it is
// forgotten, so mivoStartFailed does not say it again. Empty when none was kept.
std::string mivoStartTakeCause();
// The start is over and the program runs: nothing is kept any more.
void mivoStartSucceeded();
// The program ends before it has started: the error kept is written to standard error, once, as the log's "ERROR: "
// line; nothing is kept any more.
void mivoStartFailed();
// The start has failed and a box says so (platform/mivoPlatformMessageBox.h): the error kept is written first, as
// mivoStartFailed writes it, so that where the program was started from the cause is there while the box waits.
void mivoStartFailedWithBox(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text);
