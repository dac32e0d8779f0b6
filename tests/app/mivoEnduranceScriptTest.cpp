// tools/endurance.sh in a copy of the tree whose production is the smallest
// one, looping every half second: it reads its arguments before it makes
// anything, says why a run failed, and passes SIGINT, SIGTERM and SIGHUP on
// to the player, whose folder it removes only once the player has ended.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoScriptTree.h"
#include "tests/support/mivoSignalledJob.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class EnduranceScript : public mivoPlayerRunFixture
{
protected:
    static std::string here() { return std::filesystem::current_path().string(); }

    // The copy of the tree in `tree`, its player `player`; its temporary
    // folders go to tree/tmp.
    static void copyTree(const std::string& tree, const std::string& player)
    {
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, tree, {"tools/endurance.sh"});
        std::filesystem::create_directories(tree + "/tmp");
        std::filesystem::create_directories(tree + "/build/app");
        std::filesystem::create_directories(tree + "/build/tools");
        std::filesystem::create_symlink(player, tree + "/build/app/glass-harbour");
        std::filesystem::create_symlink(MIVO_PACK_TOOL, tree + "/build/tools/mivopack");
        writeEmptyProduction(tree + "/data", "", 500);
    }

    // The script in `tree` with `arguments`, as a terminal's job.
    static mivoProgramStart endurance(const std::string& tree, const std::vector<std::string>& arguments,
                                      std::vector<std::string> variables = {})
    {
        std::vector<std::string> command = {"bash", here() + "/" + tree + "/tools/endurance.sh"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        variables.push_back("TMPDIR=" + here() + "/" + tree + "/tmp");
        return {command, variables, tree};
    }

    // What tree/tmp holds.
    static std::vector<std::string> temporaryFiles(const std::string& tree)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree + "/tmp"))
            files.push_back(entry.path().string());
        return files;
    }
};

// --help and -h print the usage and end 0; an argument the script does not
// take, or a duration too short for two loops of the timeline (the first
// loop's counts and a later one to compare with them), is named with the
// usage on standard error and ends it with 2. Nothing is made in either case.
TEST_F(EnduranceScript, ReadsItsArgumentsBeforeItMakesAnything)
{
    const std::string usage = "usage: bash tools/endurance.sh [SECONDS]\n";
    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        // The start of what standard output, or else standard error, says.
        std::string said;
    };
    int row = 0;
    for (const Case& test : {
             Case{{"--help"}, 0, usage},
             Case{{"-h"}, 0, usage},
             Case{{"--frobnicate"}, 2, "endurance.sh: unknown option: --frobnicate\n" + usage},
             Case{{"60", "70"}, 2, "endurance.sh: one duration only, not also: 70\n" + usage},
             Case{{"an hour"}, 2, "endurance.sh: the duration is a whole number of seconds, not: an hour\n" + usage},
             Case{{"2"},
                  2,
                  "endurance.sh: 2 s is too short: the timeline loops every 1 s (timeLineEnd 500 in "
                  "data/script.pss), and the first loop's counts need a later loop to be compared with; give "
                  "more than 2 s, plus the loading\n" +
                      usage},
         })
    {
        const std::string tree = "arguments-" + std::to_string(++row);
        SCOPED_TRACE(tree);
        copyTree(tree, MIVO_PLAYER_PATH);
        const int status = mivoRunProgram(endurance(tree, test.arguments));
        const std::string output = readFile(tree + "/stdout.txt");
        const std::string errors = readFile(tree + "/stderr.txt");

        EXPECT_EQ(status, test.status) << output << errors;
        const std::string& said = test.status == 0 ? output : errors;
        EXPECT_EQ(said.substr(0, test.said.size()), test.said) << said;
        EXPECT_EQ(test.status == 0 ? errors : output, "");
        EXPECT_EQ(temporaryFiles(tree), std::vector<std::string>());
    }
}

// The smallest production looped for a few seconds: the player is ended with
// SIGTERM, and the counts it logged at each loop are the same.
TEST_F(EnduranceScript, ALoopedRunReportsTheSameCountsAtEachLoop)
{
    const std::string tree = "looped";
    copyTree(tree, MIVO_PLAYER_PATH);
    mivoProgramGroup run(endurance(tree, {"6"}));
    const int status = run.waitForEnd(120);
    const std::string output = readFile(tree + "/stdout.txt");

    EXPECT_EQ(status, 0) << output << readFile(tree + "/stderr.txt");
    EXPECT_NE(output.find(", different counts at their starts: 1\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("loops: 0,"), std::string::npos) << output;
    EXPECT_EQ(output.find("loops: 1,"), std::string::npos) << output;
    EXPECT_EQ(temporaryFiles(tree), std::vector<std::string>());
}

// A run that failed says why on standard error: a player whose timeline
// never started again, one that ended by itself.
TEST_F(EnduranceScript, AFailedRunSaysWhy)
{
    struct Case
    {
        std::string tree;
        // The stand-in for the player.
        std::string player;
        std::string duration;
        std::string said;
    };
    for (const Case& test : {
             Case{"never-looping", "echo 'Total loading time: 0 seconds' >mivoLog.html\nexec sleep 600\n", "3",
                  "endurance.sh: the timeline started again 0 time(s) in 3 s: it loops every 1 s after the "
                  "loading, which took "},
             Case{"failing", "exit 1\n", "600",
                  "endurance.sh: the player ended by itself, with status 1, before its 600 s were over\n"},
         })
    {
        SCOPED_TRACE(test.tree);
        writeProgram(test.tree + "-player", "#!/bin/sh\n" + test.player);
        copyTree(test.tree, here() + "/" + test.tree + "-player");
        mivoProgramGroup run(endurance(test.tree, {test.duration}));
        const int status = run.waitForEnd(120);
        const std::string errors = readFile(test.tree + "/stderr.txt");

        EXPECT_EQ(status, 1) << readFile(test.tree + "/stdout.txt") << errors;
        EXPECT_NE(errors.find(test.said), std::string::npos) << errors;
        EXPECT_EQ(temporaryFiles(test.tree), std::vector<std::string>());
    }
}

// Sent to the script, or to its whole group as a terminal sends it: the
// player ends in order with the signal's status, which the script ends with,
// and only then is its folder removed. The log is read through a descriptor
// held open from the player's start, as the folder goes with the run. The
// script's one-second steps never end here (a stand-in `sleep`): the signal
// is taken at once all the same, not once a step is over.
TEST_F(EnduranceScript, ASignalEndsThePlayerBeforeItsFolderGoes)
{
    struct Case
    {
        int signal;
        mivoSignalSent sent;
    };
    for (const Case& test : {Case{SIGTERM, mivoSignalSent::toLeader}, Case{SIGINT, mivoSignalSent::toGroup},
                             Case{SIGHUP, mivoSignalSent::toGroup}})
    {
        const std::string tree = std::string("signal-") + sigabbrev_np(test.signal) + mivoSentSuffix(test.sent);
        SCOPED_TRACE(tree);
        copyTree(tree, MIVO_PLAYER_PATH);
        writeProgram(tree + "/fake/sleep",
                     "#!/bin/sh\n[ \"$1\" != 1 ] || set -- 600\nPATH=${PATH#*:} exec sleep \"$@\"\n");
        mivoSignalledJob job(
            endurance(tree, {"600"}, {"DISPLAY", "PATH=" + here() + "/" + tree + "/fake:" + std::getenv("PATH")}),
            test.sent);
        const mivoProgramGroup& run = job.run();
        ASSERT_GT(run.pid(), 0);
        int log = -1;
        for (int waited = 0; waited < 3000 && log < 0 && !run.ended(); ++waited)
        {
            for (const auto& entry : std::filesystem::directory_iterator(tree + "/tmp"))
                if (entry.is_directory() &&
                    mivoLogTextOf(entry.path().string() + "/mivoLog.html").find("Total loading time: ") !=
                        std::string::npos)
                    log = ::open((entry.path().string() + "/mivoLog.html").c_str(), O_RDONLY | O_CLOEXEC);
            usleep(20000);
        }
        ASSERT_GE(log, 0) << readFile(tree + "/stderr.txt");
        const auto [status, left] = job.signalAndWait(test.signal);
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::pread(log, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
            bytes.append(buffer, static_cast<size_t>(got));
        ::close(log);
        writeFile(tree + "/held-log.html", bytes);
        const std::string text = mivoLogTextOf(tree + "/held-log.html");

        EXPECT_EQ(status, 128 + test.signal) << readFile(tree + "/stderr.txt");
        EXPECT_EQ(left, std::vector<std::string>()) << "left running after the script's end";
        EXPECT_NE(text.find("closing filesystem!"), std::string::npos) << text;
        EXPECT_EQ(text.find("is lost"), std::string::npos) << text;
        EXPECT_EQ(text.find("asked for has not come"), std::string::npos) << text;
        // No report: the counts of a run cut short say nothing.
        EXPECT_EQ(readFile(tree + "/stdout.txt").find("loops:"), std::string::npos);
        EXPECT_EQ(temporaryFiles(tree), std::vector<std::string>());
    }
}
} // namespace
