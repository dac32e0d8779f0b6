// The scripts between a user and the programs they run (./test, the build,
// the fuzzing, the goldens' update, and tools/lib/pass-signals.sh which they
// share) take SIGINT, SIGTERM and SIGHUP sent to the script alone or, as a
// terminal sends Ctrl-C and its hang-up, to its whole process group: they
// pass the signal on to the step that runs, wait until it and everything it
// started have ended, begin no further step, and end with its status. Each
// runs in a copy of the tree whose steps are small stand-ins: a program
// that notes its start, and its end once a signal came, after half a second
// of closing in order.

#include "tests/support/mivoCoreLoad.h"
#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoScriptTree.h"
#include "tests/support/mivoSignalledJob.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class ScriptSignals : public mivoTestFixture
{
protected:
    struct Case
    {
        int signal;
        mivoSignalSent sent;
        // The status the script ends with: 128 plus the signal's number
        // when 0.
        int status = 0;
    };
    // What a run did.
    struct Run
    {
        int status = -1;
        // The stand-ins' notes: "NAME started", "NAME ended by SIGNAL".
        std::string notes;
        std::vector<std::string> left;
        std::string output;
    };

    static std::string here() { return std::filesystem::current_path().string(); }

    // The stand-in for a step: notes its start in the file $MIVO_NOTES, and
    // at SIGINT, SIGTERM or SIGHUP closes for half a second, notes its end
    // (and when its X display no longer answers, that it has gone) and ends
    // with $MIVO_STAND_IN_STATUS, or else by that signal's status. A minute
    // at most. It writes nothing else: its standard output and error may be
    // pipes to a reader the signal has ended.
    static void writeStandIn(const std::string& path)
    {
        writeProgram(path, "#!/bin/bash\n"
                           "exec >/dev/null 2>&1\n"
                           "name=${0##*/}\n"
                           "close() {\n"
                           "  sleep 0.5\n"
                           "  gone=\"\"\n"
                           "  [ -z \"${DISPLAY:-}\" ] || xdpyinfo >/dev/null 2>&1 || gone=\" after its screen went\"\n"
                           "  echo \"$name ended by $1$gone\" >>\"$MIVO_NOTES\"\n"
                           "  exit ${MIVO_STAND_IN_STATUS:-$((128 + $(kill -l $1)))}\n"
                           "}\n"
                           "for signal in INT TERM HUP; do trap \"close $signal\" $signal; done\n"
                           "echo \"$name started\" >>\"$MIVO_NOTES\"\n"
                           "while [ $SECONDS -lt 60 ]; do sleep 0.1; done\n"
                           "exit 99\n");
    }

    // Waits until the file `notes` holds the line `note`, or the run has
    // ended, `seconds` at most.
    static void waitForNote(const std::string& notes, const std::string& note, const mivoProgramGroup& run,
                            int seconds = 60)
    {
        for (int waited = 0; waited < seconds * 50 && !run.ended(); ++waited)
        {
            if (readFile(notes).find(note + "\n") != std::string::npos)
                return;
            usleep(20000);
        }
    }

    // Runs the command in `tree` as a terminal's job until the stand-in
    // `step` has started, sends the signal and waits for the end.
    static Run runAndSignal(const std::string& tree, std::vector<std::string> command, const std::string& step,
                            const Case& test, std::vector<std::string> variables = {})
    {
        Run run;
        const std::string notes = here() + "/" + tree + "/notes.txt";
        variables.push_back("MIVO_NOTES=" + notes);
        mivoSignalledJob job({std::move(command), std::move(variables), tree}, test.sent);
        const mivoProgramGroup& script = job.run();
        if (script.pid() <= 0)
            return run;
        waitForNote(notes, step + " started", script);
        const mivoSignalledJob::End end = job.signalAndWait(test.signal);
        run.status = end.status;
        run.left = end.left;
        run.notes = readFile(notes);
        run.output = readFile(tree + "/stdout.txt") + readFile(tree + "/stderr.txt");
        return run;
    }

    static std::string signalName(int signal) { return signal == SIGINT ? "INT" : signal == SIGTERM ? "TERM" : "HUP"; }

    // The checks every row makes: the status, the step ended by the signal
    // before the script did, and nothing of the run left running.
    static void expectEndedInOrder(const Run& run, const Case& test, const std::string& step)
    {
        EXPECT_EQ(run.status, test.status != 0 ? test.status : 128 + test.signal) << run.output;
        EXPECT_EQ(run.notes, step + " started\n" + step + " ended by " + signalName(test.signal) + "\n") << run.output;
        EXPECT_EQ(run.left, std::vector<std::string>()) << "left running after the script's end";
    }

    // The stand-in for a step that works: notes its start in $MIVO_NOTES,
    // then spins and writes a line on its standard output and in
    // $MIVO_PROGRESS, again and again, until the file $MIVO_GO is there (then
    // it notes its end and ends with 0) or SIGINT, SIGTERM or SIGHUP comes
    // (then it notes that and ends by the signal's status). Two minutes at
    // most. `preface` is run first.
    static void writeWorker(const std::string& path, const std::string& preface = "")
    {
        writeProgram(path, "#!/bin/bash\nname=${0##*/}\n" + preface + R"script(for signal in INT TERM HUP; do
  trap "echo \"\$name ended by $signal\" >>\"\$MIVO_NOTES\"; exit $((128 + $(kill -l $signal)))" $signal
done
echo "$name started" >>"$MIVO_NOTES"
n=0
until [ -e "$MIVO_GO" ] || [ $SECONDS -ge 120 ]; do
  for ((i = 0; i < 2000; ++i)); do :; done
  n=$((n + 1))
  echo "$name $n"
  echo "$name $n" >>"$MIVO_PROGRESS"
done
echo "$name ended" >>"$MIVO_NOTES"
)script");
    }

    // Waits for the job's leader to stop, as the shell waiting for it sees,
    // and expects every process of the run to have stopped by then: for a
    // while none of them gets processor time, and nothing more is written in
    // the files named.
    static void expectStopped(const mivoProgramGroup& script, const std::vector<std::string>& files)
    {
        const auto written = [&]
        {
            size_t size = 0;
            for (const std::string& file : files)
                size += readFile(file).size();
            return size;
        };
        const auto described = [](const std::vector<mivoProgramGroup::Process>& processes)
        {
            std::vector<std::string> descriptions;
            for (const mivoProgramGroup::Process& process : processes)
                descriptions.push_back(process.name + ": state " + process.state + ", " +
                                       std::to_string(process.ticks) + " ticks");
            return descriptions;
        };
        const bool stopped = script.waitForStop(60);
        const std::vector<mivoProgramGroup::Process> atStop = script.processes();
        const size_t writtenAtStop = written();
        // A while, not a measure: a process left running would spin and
        // write in it.
        usleep(500000);
        const std::vector<mivoProgramGroup::Process> later = script.processes();

        EXPECT_TRUE(stopped) << "the job's leader did not stop\n" << ::testing::PrintToString(described(later));
        std::vector<std::string> running;
        for (const mivoProgramGroup::Process& process : atStop)
            if (process.state != 'T' && process.state != 't')
                running.push_back(process.name + ": state " + process.state);
        EXPECT_EQ(running, std::vector<std::string>()) << "running as the job's leader stopped";
        EXPECT_EQ(described(later), described(atStop)) << "running while the job was stopped";
        EXPECT_EQ(written(), writtenAtStop) << "written while the job was stopped";
    }

    // Runs the command in `tree` as a terminal's job until the worker `step`
    // has started, and stops the whole job with `signal` as a terminal does
    // (Ctrl+Z's SIGTSTP, or SIGTTIN or SIGTTOU for a background job that
    // reads or writes it), or as `kill -TSTP` sends it to the job's leader
    // alone (`sent`): it stops (expectStopped), the worker has started and
    // not ended, nothing is written on the terminal. Then the worker is let
    // end (unless the script ends it) and SIGCONT continues the job (as `fg`
    // does), which runs on to its own end.
    static Run stopAndContinue(const std::string& tree, const std::vector<std::string>& command,
                               const std::string& step, int signal, std::vector<std::string> variables, bool letEnd,
                               mivoSignalSent sent)
    {
        Run run;
        const std::string folder = here() + "/" + tree;
        const std::string notes = folder + "/notes.txt";
        variables.insert(variables.end(), {"MIVO_NOTES=" + notes, "MIVO_PROGRESS=" + folder + "/progress.txt",
                                           "MIVO_GO=" + folder + "/go"});
        mivoProgramGroup script({command, variables, tree});
        if (script.pid() <= 0)
            return run;
        waitForNote(notes, step + " started", script, 120);

        if (sent == mivoSignalSent::toGroup)
            script.signalGroup(signal);
        else
            script.signalLeader(signal);
        expectStopped(script, {tree + "/stdout.txt", tree + "/stderr.txt", tree + "/progress.txt", notes});
        const std::string notesAtStop = readFile(notes);
        EXPECT_NE(notesAtStop.find(step + " started\n"), std::string::npos) << notesAtStop;
        EXPECT_EQ(notesAtStop.find(step + " ended"), std::string::npos) << notesAtStop;

        if (letEnd)
            writeFile(tree + "/go", "");
        script.signalGroup(SIGCONT);
        run.status = script.waitForEnd(60);
        run.left = script.processesLeft();
        run.notes = readFile(notes);
        run.output = readFile(tree + "/stdout.txt") + readFile(tree + "/stderr.txt");
        return run;
    }

    // A CMake project in `folder`, its commands `body`.
    static void writeProject(const std::string& folder, const std::string& body)
    {
        writeFile(folder + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(standIns NONE)\n" + body);
    }
};

TEST_F(ScriptSignals, AWaitCutShortIsNotTakenForTheCommandsEnd)
{
    // Bash's wait, cut short by a trapped signal, returns 128 plus its
    // number; a second signal that comes just as it returns, before its trap
    // has run (a terminal's and the same passed on by the script above), is
    // left over and cuts the next wait short at once, when no trap runs for
    // it any more. The second wait here is cut short so.
    const std::string tree = "cut-short";
    writeStandIn(tree + "/step");
    writeFile(tree + "/script.sh", ". \"" MIVO_SCRIPTS_DIR "/tools/lib/pass-signals.sh\"\n"
                                   "calls=0\n"
                                   "wait() {\n"
                                   "  calls=$((calls + 1))\n"
                                   "  [ \"$calls\" != 2 ] || return 130\n"
                                   "  builtin wait \"$@\"\n"
                                   "}\n"
                                   "run_passing_signals ./step\n");
    const Case test{SIGINT, mivoSignalSent::toLeader};
    expectEndedInOrder(runAndSignal(tree, {"bash", "script.sh"}, "step", test), test, "step");
}

// The shared wait ends once nothing it waits for runs, whatever the system
// leaves of it: a command whose session holds only a zombie after the
// signal (its process, orphaned, is reaped by no one here: the test program
// takes the orphans and keeps them unreaped); a process that is not the
// script's child at all, which it cannot wait for; and a command that ends
// as the signal comes (it sends the signal itself, then ends), while another
// runs. Bash may reap such a command just as the trap cuts the wait short,
// and lose its status: it then counts it as running, and a wait for it would
// last as long as the other. That is a race, which a run on one core meets
// about one time in three: it is run twenty times.
TEST_F(ScriptSignals, TheSharedWaitEndsOnceNothingItWaitsForRuns)
{
    // The test program made the orphans' reaper for the row, which reaps
    // them only once the row is over.
    struct OrphansHeld
    {
        OrphansHeld() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
        ~OrphansHeld()
        {
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
            for (const auto& entry : std::filesystem::directory_iterator("/proc"))
            {
                std::istringstream stat(readFile(entry.path().string() + "/stat"));
                std::string pid, name, state;
                pid_t parent = 0;
                if (stat >> pid >> name >> state >> parent && parent == ::getpid() && state == "Z")
                    ::waitpid(std::stoi(pid), nullptr, 0);
            }
        }
    };
    struct WaitCase
    {
        std::string tree;
        // What the script does after sourcing the shared piece.
        std::string script;
        // The signal sent once the step has started; none when 0.
        int signal;
        int status;
        std::string notes;
        std::string output;
    };
    for (const WaitCase& test : {
             WaitCase{"zombie", "run_passing_signals --group sh -c '\"$0\" & wait' ./step\n", SIGTERM, 128 + SIGTERM,
                      "step started\nstep ended by TERM\n", ""},
             WaitCase{"not-a-child", "pass_signals_wait \"$PPID\" 2>/dev/null\necho \"waited: $?\"\n", 0, 0, "",
                      "waited: 127\n"},
             WaitCase{"ended-at-the-signal",
                      "sleep 60 &\n"
                      "other=$!\n"
                      "for attempt in $(seq 20); do\n"
                      "  pass_signals_received=\"\"\n"
                      "  run_passing_signals sh -c 'kill -s INT $PPID' || true\n"
                      "  echo -n .\n"
                      "done\n"
                      "kill $other\n"
                      "wait $other || true\n",
                      0, 0, "", "...................."},
         })
    {
        SCOPED_TRACE(test.tree);
        const OrphansHeld held;
        writeStandIn(test.tree + "/step");
        writeFile(test.tree + "/script.sh", ". \"" MIVO_SCRIPTS_DIR "/tools/lib/pass-signals.sh\"\n" + test.script);
        const std::string notes = here() + "/" + test.tree + "/notes.txt";
        mivoProgramGroup run({mivoOnOneCore({"bash", "script.sh"}), {"MIVO_NOTES=" + notes}, test.tree});
        ASSERT_GT(run.pid(), 0);
        if (test.signal != 0)
        {
            waitForNote(notes, "step started", run);
            run.signalLeader(test.signal);
        }
        EXPECT_EQ(run.waitForEnd(30), test.status) << readFile(test.tree + "/stderr.txt");
        EXPECT_EQ(readFile(notes), test.notes);
        EXPECT_EQ(readFile(test.tree + "/stdout.txt"), test.output);
        EXPECT_EQ(run.processesLeft(), std::vector<std::string>());
    }
}

// A terminal's Ctrl+C reaches the display wrapper twice: from the terminal
// and from the script above. When the second comes as the wrapper stops its
// screen, once its command has ended, the wrapper still ends only after its
// server: a server stopped through a wait that the signal cut short would
// live on after it. The server, a stand-in that runs Xvfb, takes half a
// second to close.
TEST_F(ScriptSignals, ASecondSignalLeavesNoScreenBehindTheWrapper)
{
    const std::string tree = "second-signal";
    mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {});
    writeStandIn(tree + "/step");
    writeProgram(tree + "/fake/Xvfb",
                 "#!/bin/bash\n"
                 "trap 'echo \"server closing\" >>\"$MIVO_NOTES\"; sleep 0.5; kill $server; wait $server; "
                 "echo \"server ended\" >>\"$MIVO_NOTES\"; exit 0' TERM\n"
                 "PATH=${PATH#*:} Xvfb \"$@\" &\n"
                 "server=$!\n"
                 "wait $server\n");
    const std::string notes = here() + "/" + tree + "/notes.txt";
    mivoSignalledJob job(
        {{"bash", here() + "/" + tree + "/tools/with-display.sh", here() + "/" + tree + "/step"},
         {"DISPLAY", "MIVO_NOTES=" + notes, "PATH=" + here() + "/" + tree + "/fake:" + std::getenv("PATH")},
         tree},
        mivoSignalSent::toLeader);
    ASSERT_GT(job.run().pid(), 0);
    waitForNote(notes, "step started", job.run());
    job.run().signalGroup(SIGINT);
    waitForNote(notes, "server closing", job.run());
    const mivoSignalledJob::End end = job.signalAndWait(SIGINT);

    EXPECT_EQ(end.status, 128 + SIGINT) << readFile(tree + "/stderr.txt");
    EXPECT_EQ(readFile(notes), "step started\nstep ended by INT\nserver closing\nserver ended\n");
    EXPECT_EQ(end.left, std::vector<std::string>()) << "left running after the wrapper's end";
}

// ./play and ./test in a copy of the tree whose steps are stand-ins,
// signalled in their installation, or in ./play's build, which closes at the
// signal and ends with 0 all the same: no later step is started (./test's
// configure would make build-test). It runs on one core, where a signal
// passed to a step just started would meet the shell that becomes the step
// while it still ignores SIGINT, as a shell's background command does, and
// be lost.
TEST_F(ScriptSignals, PlayAndTestBeginNoFurtherStepAfterASignal)
{
    struct StepCase
    {
        std::string script;
        std::string step;
        Case signal;
        std::vector<std::string> variables;
    };
    for (const StepCase& test :
         {StepCase{"play", "install-deps.sh", {SIGTERM, mivoSignalSent::toLeader}, {}},
          StepCase{"play", "install-deps.sh", {SIGINT, mivoSignalSent::toLeader}, {"MIVO_STAND_IN_STATUS=0"}},
          StepCase{"play", "build.sh", {SIGINT, mivoSignalSent::toLeader}, {"MIVO_STAND_IN_STATUS=0"}},
          StepCase{"play", "build.sh", {SIGINT, mivoSignalSent::toGroup}, {"MIVO_STAND_IN_STATUS=0"}},
          StepCase{"test", "install-deps.sh", {SIGTERM, mivoSignalSent::toLeader}, {}},
          StepCase{"test", "install-deps.sh", {SIGHUP, mivoSignalSent::toGroup}, {"MIVO_STAND_IN_STATUS=0"}}})
    {
        const std::string tree = test.script + "-" + test.step + "-" + signalName(test.signal.signal) +
                                 mivoSentSuffix(test.signal.sent) + (test.variables.empty() ? "" : "-closing-with-0");
        SCOPED_TRACE(tree);
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {test.script});
        writeStandIn(tree + "/tools/install-deps.sh");
        writeStandIn(tree + "/tools/build.sh");
        if (test.step != "install-deps.sh")
            writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeStandIn(tree + "/build/tools/mivopack");
        writeStandIn(tree + "/build/app/glass-harbour");
        std::filesystem::create_directories(tree + "/data");
        const Run run = runAndSignal(tree, mivoOnOneCore({"bash", here() + "/" + tree + "/" + test.script}), test.step,
                                     test.signal, test.variables);
        expectEndedInOrder(run, test.signal, test.step);
        EXPECT_FALSE(std::filesystem::exists(tree + "/build-test"));
    }
}

// ./test in a copy of the tree whose installation and ThreadSanitizer steps
// do nothing, without a display: CMake makes the project, Ninja builds
// nothing, and CTest runs one test on the private screen, a stand-in under
// `timeout`, which keeps a process group of its own. CTest dies of the
// signal and leaves its test running: the signal reaches the test all the
// same, and the screen is stopped and ./test ends after it.
TEST_F(ScriptSignals, TheTestCommandEndsAfterEveryTestOfItsSession)
{
    for (const Case& test : {Case{SIGTERM, mivoSignalSent::toLeader}, Case{SIGINT, mivoSignalSent::toLeader},
                             Case{SIGHUP, mivoSignalSent::toLeader}, Case{SIGINT, mivoSignalSent::toGroup},
                             Case{SIGHUP, mivoSignalSent::toGroup}, Case{SIGTERM, mivoSignalSent::toGroup}})
    {
        const std::string tree = "test-" + signalName(test.signal) + mivoSentSuffix(test.sent);
        SCOPED_TRACE(tree);
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"test"});
        writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeFile(tree + "/tools/sanitize-threads.sh", "exit 0\n");
        writeStandIn(tree + "/stand-in/test_app");
        writeProject(tree, "enable_testing()\nadd_custom_target(test-programs)\n"
                           "add_test(NAME test_app COMMAND timeout 600 ${CMAKE_SOURCE_DIR}/stand-in/test_app)\n");
        const Run run = runAndSignal(tree, {"bash", here() + "/" + tree + "/test"}, "test_app", test, {"DISPLAY"});
        expectEndedInOrder(run, test, "test_app");
    }
}

// tools/build.sh, ./test and tools/sanitize-threads.sh run CMake and Ninja
// in sessions of their own, each signalled while a command of its configure
// (CMake's execute_process) or of its build runs. CMake and Ninja wait for
// their commands' shells alone, and die of the signal or end (Ninja, with 2)
// before the command they run has closed: the signal reaches the command all
// the same, and the script ends after it. Ninja is run itself: `cmake
// --build` would die of a signal sent to the script alone and leave Ninja
// building.
TEST_F(ScriptSignals, TheBuildsStopTheirCommands)
{
    struct BuildCase
    {
        std::string script;
        // Where the stand-in runs: "configure" or "build".
        std::string phase;
        Case signal;
    };
    for (const BuildCase& test : {
             BuildCase{"tools/build.sh", "build", {SIGTERM, mivoSignalSent::toLeader, 2}},
             BuildCase{"tools/build.sh", "build", {SIGINT, mivoSignalSent::toLeader, 2}},
             BuildCase{"tools/build.sh", "build", {SIGINT, mivoSignalSent::toGroup, 2}},
             BuildCase{"tools/build.sh", "build", {SIGHUP, mivoSignalSent::toGroup, 2}},
             BuildCase{"test", "configure", {SIGTERM, mivoSignalSent::toLeader}},
             BuildCase{"test", "build", {SIGINT, mivoSignalSent::toGroup, 2}},
             BuildCase{"tools/sanitize-threads.sh", "configure", {SIGHUP, mivoSignalSent::toLeader}},
             BuildCase{"tools/sanitize-threads.sh", "build", {SIGTERM, mivoSignalSent::toLeader, 2}},
         })
    {
        const std::string tree = "build-" + std::filesystem::path(test.script).stem().string() + "-" + test.phase +
                                 "-" + signalName(test.signal.signal) + mivoSentSuffix(test.signal.sent);
        SCOPED_TRACE(tree);
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {test.script});
        writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeStandIn(tree + "/stand-in/compiler");
        const std::string compiler = here() + "/" + tree + "/stand-in/compiler";
        std::string body;
        if (test.phase == "configure")
            body = "execute_process(COMMAND " + compiler + ")\n";
        // The target each script builds: a named one, the test programs, all.
        const std::string target = test.script == "test" ? "test-programs" : "slow";
        body += "add_custom_target(" + target + (test.script == "tools/build.sh" ? "" : " ALL") + " COMMAND " +
                compiler + ")\n";
        writeProject(test.script == "tools/sanitize-threads.sh" ? tree + "/tests/sanitize-threads" : tree, body);
        std::vector<std::string> command = {"bash", here() + "/" + tree + "/" + test.script};
        if (test.script == "tools/build.sh")
            command.insert(command.end(), {"--target", "slow"});
        const Run run = runAndSignal(tree, command, "compiler", test.signal);
        expectEndedInOrder(run, test.signal, "compiler");
        if (test.phase == "build")
        {
            EXPECT_NE(run.output.find("interrupted"), std::string::npos) << run.output;
        }
    }
}

// Ctrl+Z, or a read or write of the terminal by a background job, stops every
// script with all it started, in whichever session, and SIGCONT continues
// them: each script in a copy of the tree, stopped while its worker works.
// The build and the ThreadSanitizer build run CMake and Ninja in sessions of
// their own; ./play runs the build under it, then plays (a player that ends
// at once) on a private screen; ./test runs CTest in a session of its own on
// a private screen in a session of its own, the test under `timeout` in a
// group of its own, and the test works in a session of its own;
// tools/endurance.sh plays a worker on a private screen and
// ends it with SIGTERM after three seconds, a run that then passes. A script
// stopped outside a wait stops with the command it runs there.
TEST_F(ScriptSignals, AStopFromTheTerminalStopsTheWholeJob)
{
    struct StopCase
    {
        std::string tree;
        int signal;
        // Makes the tree; the command, run in it.
        std::vector<std::string> (*make)(const std::string& tree);
        std::string step;
        // How the worker ends.
        std::string ended = "ended";
        std::vector<std::string> variables = {};
        // Whether the worker is let end by the test, else by the script.
        bool letEnd = true;
        mivoSignalSent sent = mivoSignalSent::toGroup;
    };
    const auto buildTree = [](const std::string& tree) -> std::vector<std::string>
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"tools/build.sh"});
        writeWorker(tree + "/stand-in/compiler");
        writeProject(tree, "add_custom_target(slow COMMAND ${CMAKE_SOURCE_DIR}/stand-in/compiler)\n");
        return {"bash", here() + "/" + tree + "/tools/build.sh", "--target", "slow"};
    };
    const auto threadsTree = [](const std::string& tree) -> std::vector<std::string>
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"tools/sanitize-threads.sh"});
        writeWorker(tree + "/stand-in/compiler");
        writeProject(tree + "/tests/sanitize-threads",
                     "add_custom_target(slow ALL COMMAND " + here() + "/" + tree + "/stand-in/compiler)\n");
        return {"bash", here() + "/" + tree + "/tools/sanitize-threads.sh"};
    };
    const auto playTree = [](const std::string& tree) -> std::vector<std::string>
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"play", "tools/build.sh"});
        writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeWorker(tree + "/stand-in/compiler");
        writeProject(tree, "add_custom_target(play-programs COMMAND ${CMAKE_SOURCE_DIR}/stand-in/compiler)\n");
        writeProgram(tree + "/build/app/glass-harbour", "#!/bin/sh\nexit 0\n");
        return {"bash", here() + "/" + tree + "/play"};
    };
    // ./play in its installation, whose script runs the package manager in
    // the foreground and stops at the stop signal, leaving it running.
    const auto installationTree = [](const std::string& tree) -> std::vector<std::string>
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"play"});
        writeFile(tree + "/tools/install-deps.sh", "stand-in/apt-get\nexit 0\n");
        writeWorker(tree + "/stand-in/apt-get");
        writeFile(tree + "/tools/build.sh", "exit 0\n");
        writeProgram(tree + "/build/app/glass-harbour", "#!/bin/sh\nexit 0\n");
        return {"bash", here() + "/" + tree + "/play"};
    };
    const auto testTree = [](const std::string& tree) -> std::vector<std::string>
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"test"});
        writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeFile(tree + "/tools/sanitize-threads.sh", "exit 0\n");
        // The test works in a session of its own, as a test's private
        // screen or a script it signals does.
        writeWorker(tree + "/stand-in/session");
        writeProgram(tree + "/stand-in/test_app", "#!/bin/sh\nsetsid \"${0%/*}/session\" &\nwait\n");
        writeProject(tree, "enable_testing()\nadd_custom_target(test-programs)\n"
                           "add_test(NAME test_app COMMAND timeout 600 ${CMAKE_SOURCE_DIR}/stand-in/test_app)\n");
        return {"bash", here() + "/" + tree + "/test"};
    };
    const auto enduranceTree = [](const std::string& tree) -> std::vector<std::string>
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"tools/endurance.sh"});
        writeFile(tree + "/data/script.pss", "init\nset timeLineEnd 500\nend_init\n");
        writeProgram(tree + "/build/tools/mivopack", "#!/bin/sh\nexit 0\n");
        // The player's log says it has loaded and looped twice.
        writeWorker(tree + "/build/app/glass-harbour",
                    "printf 'Total loading time: 0 seconds\\nloop: GPU buffers 1, textures 2, shaders 3\\n"
                    "loop: GPU buffers 1, textures 2, shaders 3\\n' >mivoLog.html\n");
        return {"bash", here() + "/" + tree + "/tools/endurance.sh", "3"};
    };
    // A script that runs its worker in the foreground once it has waited
    // for a command: outside a wait it stops as the worker does, where a
    // trap would run only once the stopped worker had ended.
    const auto foregroundTree = [](const std::string& tree) -> std::vector<std::string>
    {
        writeWorker(tree + "/stand-in/worker");
        writeFile(tree + "/script.sh", ". \"" MIVO_SCRIPTS_DIR "/tools/lib/pass-signals.sh\"\n"
                                       "run_passing_signals true\n./stand-in/worker\n");
        return {"bash", "script.sh"};
    };
    for (const StopCase& test : {
             StopCase{"stop-in-the-foreground", SIGTSTP, foregroundTree, "worker"},
             StopCase{"stop-build", SIGTSTP, buildTree, "compiler"},
             StopCase{"stop-build-write", SIGTTOU, buildTree, "compiler"},
             StopCase{"stop-sanitize-threads-read", SIGTTIN, threadsTree, "compiler"},
             StopCase{"stop-play", SIGTSTP, playTree, "compiler", "ended", {"DISPLAY"}},
             StopCase{"stop-play-installation-alone",
                      SIGTSTP,
                      installationTree,
                      "apt-get",
                      "ended",
                      {"DISPLAY"},
                      true,
                      mivoSignalSent::toLeader},
             StopCase{"stop-test", SIGTSTP, testTree, "session", "ended", {"DISPLAY"}},
             StopCase{"stop-endurance", SIGTSTP, enduranceTree, "glass-harbour", "ended by TERM", {"DISPLAY"}, false},
         })
    {
        SCOPED_TRACE(test.tree);
        const Run run = stopAndContinue(test.tree, test.make(test.tree), test.step, test.signal, test.variables,
                                        test.letEnd, test.sent);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.notes, test.step + " started\n" + test.step + " " + test.ended + "\n") << run.output;
        EXPECT_EQ(run.left, std::vector<std::string>()) << "left running after the script's end";
    }
}

// A script stops only once every program it runs has stopped, so that the
// shell never sees the job stopped while a program of it runs on: Ctrl+Z sent
// to the script alone (as `kill -TSTP` sends it) reaches its program from the
// script, and the program, which takes the signal and stops only when told,
// holds the script back until then (ten seconds at most).
TEST_F(ScriptSignals, AScriptStopsOnlyOnceAllItRunsHasStopped)
{
    writeProgram("late",
                 "#!/bin/bash\n"
                 "trap 'echo stopping >>notes.txt; until [ -e stop ]; do sleep 0.05; done; kill -s STOP $$' TSTP\n"
                 "echo started >>notes.txt\n"
                 "until [ -e go ] || [ $SECONDS -ge 120 ]; do sleep 0.05; done\n"
                 "echo ended >>notes.txt\n");
    writeFile("script.sh", ". \"" MIVO_SCRIPTS_DIR "/tools/lib/pass-signals.sh\"\nrun_passing_signals ./late\n");
    mivoProgramGroup run({{"bash", "script.sh"}, {}, ""});
    ASSERT_GT(run.pid(), 0);
    waitForNote("notes.txt", "started", run);
    run.signalLeader(SIGTSTP);
    waitForNote("notes.txt", "stopping", run);

    // A while, not a measure: a script that did not wait would stop in it.
    EXPECT_FALSE(run.waitForStop(1)) << "the script stopped while its program ran";
    writeFile("stop", "");
    expectStopped(run, {"notes.txt"});
    writeFile("go", "");
    run.signalGroup(SIGCONT);
    EXPECT_EQ(run.waitForEnd(60), 0) << readFile("stderr.txt");
    EXPECT_EQ(readFile("notes.txt"), "started\nstopping\nended\n");
    EXPECT_EQ(run.processesLeft(), std::vector<std::string>());
}

// Ctrl+Z while the script waits for what a signal's command left running
// in its session, as CTest dies of SIGTERM while its tests close. The command
// here leaves a program that closes for as long as it is let, spinning and
// writing; its parent gone, it is found in the command's session, and stopped
// with the script until SIGCONT. The stop comes as the script naps between
// two looks at the session.
TEST_F(ScriptSignals, AStopAfterASignalStopsWhatTheCommandLeftClosing)
{
    writeProgram("closer", "#!/bin/bash\n"
                           "trap 'echo closing >>notes.txt; closing=1' TERM\n"
                           "echo started >>notes.txt\n"
                           "until [ -n \"${closing:-}\" ] && [ -e go ] || [ $SECONDS -ge 120 ]; do\n"
                           "  for ((i = 0; i < 2000; ++i)); do :; done\n"
                           "  echo . >>progress.txt\n"
                           "done\n"
                           "echo ended >>notes.txt\n");
    writeFile("script.sh", ". \"" MIVO_SCRIPTS_DIR "/tools/lib/pass-signals.sh\"\n"
                           "run_passing_signals --group sh -c './closer & wait'\n");
    mivoProgramGroup run({{"bash", "script.sh"}, {}, ""});
    ASSERT_GT(run.pid(), 0);
    waitForNote("notes.txt", "started", run);
    run.signalLeader(SIGTERM);
    waitForNote("notes.txt", "closing", run);
    // Once the script naps between two looks at the session.
    const auto napping = [&]
    {
        for (const mivoProgramGroup::Process& process : run.processes())
            if (process.name.find(" sleep 0.1") != std::string::npos)
                return true;
        return false;
    };
    for (int waited = 0; waited < 3000 && !napping(); ++waited)
        usleep(20000);
    run.signalLeader(SIGTSTP);

    expectStopped(run, {"notes.txt", "progress.txt"});
    writeFile("go", "");
    run.signalGroup(SIGCONT);
    EXPECT_EQ(run.waitForEnd(60), 128 + SIGTERM) << readFile("stderr.txt");
    EXPECT_EQ(readFile("notes.txt"), "started\nclosing\nended\n");
    EXPECT_EQ(run.processesLeft(), std::vector<std::string>());
}

// tools/fuzz.sh and tools/update-production-goldens.sh in a copy of the
// tree, signalled while their first program runs: the next one is never
// started, and the fuzzing reports nothing.
TEST_F(ScriptSignals, TheFuzzingAndTheGoldensBeginNoFurtherStep)
{
    for (const Case& test : {Case{SIGTERM, mivoSignalSent::toLeader}, Case{SIGINT, mivoSignalSent::toGroup}})
    {
        const std::string suffix = signalName(test.signal) + mivoSentSuffix(test.sent);
        SCOPED_TRACE(suffix);
        const std::string fuzzing = "fuzz-" + suffix;
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, fuzzing, {"tools/fuzz.sh"});
        writeProject(fuzzing, "add_custom_target(mivoFirstFuzz)\nadd_custom_target(mivoSecondFuzz)\n");
        for (const char* target : {"mivoFirstFuzz", "mivoSecondFuzz"})
        {
            writeFile(fuzzing + "/fuzz/" + target + ".cpp", "");
            writeStandIn(fuzzing + "/build-fuzz/fuzz/" + target);
        }
        const Run fuzz =
            runAndSignal(fuzzing, {"bash", here() + "/" + fuzzing + "/tools/fuzz.sh", "600"}, "mivoFirstFuzz", test);
        expectEndedInOrder(fuzz, test, "mivoFirstFuzz");
        EXPECT_EQ(fuzz.output.find("fuzzing mivoSecondFuzz"), std::string::npos) << fuzz.output;
        EXPECT_EQ(fuzz.output.find("found"), std::string::npos) << fuzz.output;

        const std::string goldens = "goldens-" + suffix;
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, goldens, {"tools/update-production-goldens.sh"});
        writeFile(goldens + "/build/build.ninja",
                  "build test_app: phony\nbuild test_nodes_materials: phony\nbuild test_nodes_geometry: phony\n");
        for (const char* program : {"test_app", "test_nodes_materials", "test_nodes_geometry"})
            writeStandIn(goldens + "/build/tests/" + program);
        const Run update = runAndSignal(
            goldens, {"bash", here() + "/" + goldens + "/tools/update-production-goldens.sh"}, "test_app", test);
        expectEndedInOrder(update, test, "test_app");
    }
}
} // namespace
