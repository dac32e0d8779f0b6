#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Some things happen once per process: GTK opens its display once, Mesa reads
// its extension override once, SDL's video system starts once while anyone
// holds it. Tests of what happens at that moment need a process of their own.

// Whether a test's own process starts with the hold the test programs keep on
// the video system, or without it, as a player starts.
enum class mivoVideoHold
{
    kHeld,
    kNone,
};

// A test that needs a process of its own begins with
//     if (mivoRunInOwnProcess(mivoVideoHold::kNone))
//         return;
// In the test program this runs the test again, alone, in a new process of
// the program, reports that run's failures (and sanitizer reports) as its
// own and returns true. In that new process it returns false: the test goes on.
bool mivoRunInOwnProcess(mivoVideoHold hold);

// What a test's own process did.
struct mivoOwnProcessRun
{
    // Its exit status; -1 when it did not exit (or could not start).
    int status = -1;
    // Its standard output and error, together.
    std::string output;
};

// As mivoRunInOwnProcess, with the environment changed by `variables`
// besides ("NAME=value" sets one, "NAME" alone leaves the test's own out;
// tests/support/mivoProgramRun.h), but the run is handed back for the test
// to judge (it may be meant to fail). In that new process: no run, and the
// test goes on.
std::optional<mivoOwnProcessRun> mivoRunAgainInOwnProcess(mivoVideoHold hold,
                                                          const std::vector<std::string>& variables);

// Runs the tests that `filter` names (as --gtest_filter), all of them, again
// in a new process of the program, started through `wrapper` when given (a
// command the program and its arguments follow, e.g. {"xvfb-run", "-a"}),
// the environment changed by `variables` besides; a run ended after ten
// minutes. The run is handed back for the test to judge. Its files are in
// the folder "again" of the working folder.
mivoOwnProcessRun mivoRunTestsAgain(const std::string& filter, const std::vector<std::string>& wrapper,
                                    const std::vector<std::string>& variables);

// For a table whose rows each need a process of their own (a row's state is
// the process's, as a shortage of memory is): in the test program this runs
// the test again once per row, alone, each in a new process told its row,
// reports each run's failures (and sanitizer reports) as that row's and
// returns nothing. In such a process it returns the row to run:
//     const std::optional<std::string> row = mivoRunRowsInOwnProcesses(hold, names);
//     if (!row)
//         return;
std::optional<std::string> mivoRunRowsInOwnProcesses(mivoVideoHold hold, const std::vector<std::string>& rows);

// The same for a table of rows with a `name`: in such a process, the row to
// run; else null.
//     const Row* row = mivoRunRowsInOwnProcesses(hold, rows);
//     if (!row)
//         return;
template <typename Row, size_t Count> const Row* mivoRunRowsInOwnProcesses(mivoVideoHold hold, const Row (&rows)[Count])
{
    std::vector<std::string> names;
    for (const Row& row : rows)
        names.push_back(row.name);
    const std::optional<std::string> name = mivoRunRowsInOwnProcesses(hold, names);
    for (const Row& row : rows)
    {
        if (name && row.name == *name)
            return &row;
    }
    return nullptr;
}

// Called once by the test main: takes the test programs' hold on the video
// system, except in an own process started without it. The display
// connection, and with it the graphics driver, then stays open while windows
// come and go.
void mivoHoldVideoForTheRun();

// Called by the test main when the tests have run: gives the hold back, which
// closes the display connection and ends the graphics driver's threads before
// the leak check. The driver, closed with the display, stays loaded to the
// end, as every library a program of the sanitized build closes
// (tools/mivoResidentLibraries.cpp): what it kept for the process is still
// reachable and named when leaks are checked.
void mivoReleaseVideoForTheRun();
