#pragma once

#include <string>
#include <string_view>

// Why a start failed, for where the program was started from: a new user may never open the log (or it may not be
// written), so a program that ends before it has started says on standard error the error that set its failure off.
// The start goes in steps (opening the window, loading the production); of the step under way, the first error the
// starting thread logs is kept. Other threads' errors (a pack that is missing, so files come from the disk) and the
// errors that follow the first (each step's own summary) stay in the log.

// A step of the start begins on the calling thread: the error kept so far is forgotten, and the first one from now on
// is kept.
void mivoStartStep();
// Called by the log for each error it is given. An error the log's console echo has already shown on standard
// error is not kept.
void mivoStartErrorLogged(std::string_view message);
// The error kept so far, for a caller that says it itself (a message box whose log was never written): it is
// forgotten, so mivoStartFailed does not say it again. Empty when none was kept.
std::string mivoStartTakeCause();
// The start is over and the program runs: nothing is kept any more.
void mivoStartSucceeded();
// The program ends before it has started: the error kept is written to standard error, once, as the log's "ERROR: "
// line; nothing is kept any more.
void mivoStartFailed();
