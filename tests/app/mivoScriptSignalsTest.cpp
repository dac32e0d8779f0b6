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
#include "tests/support/mivoSignalledJob.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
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
        writeFile(path, "#!/bin/bash\n"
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
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // A copy of the tree in `tree`: the scripts named are copied (each finds
    // the tree from its own place), the rest of tools/ is linked.
    static void copyTree(const std::string& tree, const std::vector<std::string>& scripts)
    {
        const std::string source = MIVO_SCRIPTS_DIR;
        std::filesystem::create_directories(tree + "/tools");
        for (const std::string& script : scripts)
            std::filesystem::copy_file(source + "/" + script, tree + "/" + script);
        for (const char* tool : {"with-display.sh", "lib"})
            if (!std::filesystem::exists(tree + "/tools/" + tool))
                std::filesystem::create_symlink(source + "/tools/" + tool, tree + "/tools/" + tool);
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
        for (int waited = 0; waited < 3000 && !script.ended(); ++waited)
        {
            if (readFile(notes).find(step + " started\n") != std::string::npos)
                break;
            usleep(20000);
        }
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

    // A tree whose CMakeLists.txt makes `targets` and runs `tests`.
    static void writeProject(const std::string& tree, const std::string& body)
    {
        writeFile(tree + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(standIns NONE)\n" + body);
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

// ./play in a copy of the tree whose steps are stand-ins, signalled in its
// installation, or in its build, which closes at the signal and ends with 0
// all the same: no later step is started. It runs on one core, where a
// signal passed to a step just started would meet the shell that becomes
// the step while it still ignores SIGINT, as a shell's background command
// does, and be lost.
TEST_F(ScriptSignals, PlayBeginsNoFurtherStepAfterASignal)
{
    struct PlayCase
    {
        std::string step;
        Case signal;
        std::vector<std::string> variables;
    };
    for (const PlayCase& test :
         {PlayCase{"install-deps.sh", {SIGTERM, mivoSignalSent::toLeader}, {}},
          PlayCase{"install-deps.sh", {SIGINT, mivoSignalSent::toLeader}, {"MIVO_STAND_IN_STATUS=0"}},
          PlayCase{"build.sh", {SIGINT, mivoSignalSent::toLeader}, {"MIVO_STAND_IN_STATUS=0"}},
          PlayCase{"build.sh", {SIGINT, mivoSignalSent::toGroup}, {"MIVO_STAND_IN_STATUS=0"}}})
    {
        const std::string tree = "play-" + test.step + "-" + signalName(test.signal.signal) +
                                 mivoSentSuffix(test.signal.sent) + (test.variables.empty() ? "" : "-closing-with-0");
        SCOPED_TRACE(tree);
        copyTree(tree, {"play"});
        writeStandIn(tree + "/tools/install-deps.sh");
        writeStandIn(tree + "/tools/build.sh");
        if (test.step != "install-deps.sh")
            writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeStandIn(tree + "/build/tools/mivopack");
        writeStandIn(tree + "/build/app/glass-harbour");
        std::filesystem::create_directories(tree + "/data");
        const Run run = runAndSignal(tree, mivoOnOneCore({"bash", here() + "/" + tree + "/play"}), test.step,
                                     test.signal, test.variables);
        expectEndedInOrder(run, test.signal, test.step);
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
        copyTree(tree, {"test"});
        writeFile(tree + "/tools/install-deps.sh", "exit 0\n");
        writeFile(tree + "/tools/sanitize-threads.sh", "exit 0\n");
        writeStandIn(tree + "/stand-in/test_app");
        writeProject(tree, "enable_testing()\nadd_custom_target(test-programs)\n"
                           "add_test(NAME test_app COMMAND timeout 600 ${CMAKE_SOURCE_DIR}/stand-in/test_app)\n");
        const Run run = runAndSignal(tree, {"bash", here() + "/" + tree + "/test"}, "test_app", test, {"DISPLAY"});
        expectEndedInOrder(run, test, "test_app");
    }
}

// tools/build.sh runs Ninja itself, which stops the command it runs and ends
// with 2; `cmake --build` would die of a signal sent to the script alone and
// leave Ninja building.
TEST_F(ScriptSignals, TheBuildStopsItsCommands)
{
    for (const Case& test : {Case{SIGTERM, mivoSignalSent::toLeader, 2}, Case{SIGINT, mivoSignalSent::toLeader, 2},
                             Case{SIGINT, mivoSignalSent::toGroup, 2}, Case{SIGHUP, mivoSignalSent::toGroup, 2}})
    {
        const std::string tree = "build-" + signalName(test.signal) + mivoSentSuffix(test.sent);
        SCOPED_TRACE(tree);
        copyTree(tree, {"tools/build.sh"});
        writeStandIn(tree + "/stand-in/compiler");
        writeProject(tree, "add_custom_target(slow COMMAND ${CMAKE_SOURCE_DIR}/stand-in/compiler)\n");
        const Run run =
            runAndSignal(tree, {"bash", here() + "/" + tree + "/tools/build.sh", "--target", "slow"}, "compiler", test);
        expectEndedInOrder(run, test, "compiler");
        EXPECT_NE(run.output.find("interrupted"), std::string::npos) << run.output;
    }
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
        copyTree(fuzzing, {"tools/fuzz.sh"});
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
        copyTree(goldens, {"tools/update-production-goldens.sh"});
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
