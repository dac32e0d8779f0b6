// The display wrapper (tools/with-display.sh) running the player: SIGTERM
// (from a supervisor or `timeout`), SIGINT (Ctrl-C) or SIGHUP (a closed
// terminal) sent to the wrapper, or to a script that runs it, reaches the
// player, which ends in order on its display; the script then ends with the
// player's status. A terminal sends Ctrl-C and its hang-up to its whole
// foreground job: every script of the chain and the player then get the
// signal at once, and again from the script above. A player whose output
// nobody reads any more plays on.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoScriptTree.h"
#include "tests/support/mivoSignalledJob.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class DisplayWrapper : public mivoPlayerRunFixture
{
protected:
    // Waits until the log in the folder holds the text `times` times, or the
    // run has ended, or `minutes` have passed: whether the text came.
    static bool waitForLogText(const std::string& folder, const std::string& text, const mivoProgramGroup& run,
                               int times = 1, int minutes = 1)
    {
        for (int waited = 0; waited < 3000 * minutes; ++waited)
        {
            const std::string log = mivoLogTextOf(folder + "/mivoLog.html");
            int found = 0;
            for (size_t at = log.find(text); at != std::string::npos && found < times; at = log.find(text, at + 1))
                ++found;
            if (found == times)
                return true;
            if (run.ended())
                return false;
            usleep(20000);
        }
        return false;
    }

    // The scripts between the user and the player.
    enum class Script
    {
        // tools/with-display.sh running the player.
        wrapper,
        // The wrapper running tools/run-unattended.sh, as ./play does
        // without a display.
        unattended,
        // ./play.
        play,
    };
    struct Case
    {
        std::string folder;
        int signal;
        // Whether the display is left out, so that the wrapper starts a
        // private X server of its own.
        bool privateScreen;
        mivoSignalSent sent = mivoSignalSent::toLeader;
    };

    // The script plays the smallest production until its player has loaded,
    // and is then sent the signal: the player ends in order with that
    // signal's status, which the script ends with, and nothing of the run is
    // left running. A private screen outlives the player (its log has its
    // closing lines, and not that the display was lost), and is stopped
    // after it.
    static void endBySignal(Script kind, const Case& test)
    {
        const std::string tools = MIVO_SCRIPTS_DIR "/tools";
        const std::string path = std::filesystem::current_path().string() + "/fake:" + std::getenv("PATH");
        SCOPED_TRACE(test.folder);
        const std::string here = std::filesystem::current_path().string() + "/" + test.folder;
        // In place of Xvfb, on the PATH first: notes the server's process
        // id, then becomes the real server.
        writeProgram("fake/Xvfb", "#!/bin/sh\necho $$ >> \"$MIVO_SERVERS\"\nPATH=${PATH#*:} exec Xvfb \"$@\"\n");
        // Played for ten minutes: the signal comes long before its end.
        const std::string settings = "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1";
        std::vector<std::string> command = {"bash", MIVO_DISPLAY_WRAPPER, MIVO_PLAYER_PATH};
        std::string logFolder = test.folder;
        if (kind == Script::unattended)
            command = {"bash", MIVO_DISPLAY_WRAPPER, "bash", tools + "/run-unattended.sh", MIVO_PLAYER_PATH};
        if (kind == Script::play)
        {
            // ./play in a copy of the tree, built already: it packs the
            // production in data/ and plays it from build/play/, skipping
            // the installation and the build.
            writeEmptyProduction(test.folder + "/data", settings, 600000);
            mivoCopyScriptTree(MIVO_SCRIPTS_DIR, test.folder, {"play"});
            writeFile(test.folder + "/tools/install-deps.sh", "exit 0\n");
            writeFile(test.folder + "/tools/build.sh", "exit 0\n");
            std::filesystem::create_directories(test.folder + "/build/app");
            std::filesystem::create_directories(test.folder + "/build/tools");
            std::filesystem::create_symlink(MIVO_PLAYER_PATH, test.folder + "/build/app/glass-harbour");
            std::filesystem::create_symlink(MIVO_PACK_TOOL, test.folder + "/build/tools/mivopack");
            command = {"bash", here + "/play"};
            logFolder = test.folder + "/build/play";
        }
        else
            writeEmptyProduction(test.folder, settings, 600000);
        std::vector<std::string> variables = {"MIVO_SERVERS=" + here + "/servers.txt"};
        if (test.privateScreen)
            variables.insert(variables.end(), {"DISPLAY", "PATH=" + path});
        mivoSignalledJob job({command, variables, test.folder}, test.sent);
        ASSERT_GT(job.run().pid(), 0);
        // A guard against a hang, not a measure: on two busy cores shared with
        // the tests beside it, the player may wait long for its turns.
        const bool playing = waitForLogText(logFolder, "Total loading time: ", job.run(), 1, 3);
        const auto [status, left] = job.signalAndWait(test.signal);
        const std::string errors = readFile(test.folder + "/stderr.txt");
        ASSERT_TRUE(playing) << errors << mivoLogTextOf(logFolder + "/mivoLog.html") << "\nstatus " << status
                             << ", left running:\n"
                             << ::testing::PrintToString(left);

        EXPECT_EQ(status, 128 + test.signal) << strsignal(test.signal) << " did not end the player\n"
                                             << errors << mivoLogTextOf(logFolder + "/mivoLog.html");
        EXPECT_EQ(left, std::vector<std::string>()) << "left running after the script's end";
        const std::string log = mivoLogTextOf(logFolder + "/mivoLog.html");
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
        EXPECT_EQ(log.find("asked for has not come"), std::string::npos) << log;
        EXPECT_EQ(log.find("is lost"), std::string::npos) << log;
        EXPECT_EQ(errors, "");
        std::istringstream servers(readFile(test.folder + "/servers.txt"));
        int started = 0;
        for (pid_t server = 0; servers >> server; ++started)
            EXPECT_NE(kill(server, 0), 0) << "server " << server << " was left running";
        EXPECT_EQ(started, test.privateScreen ? 1 : 0);
    }
};

TEST_F(DisplayWrapper, TheWrapperPassesEachSignalOnToThePlayer)
{
    for (const Case& test :
         {Case{"private-term", SIGTERM, true}, Case{"private-int", SIGINT, true}, Case{"private-hup", SIGHUP, true},
          Case{"given-term", SIGTERM, false}, Case{"given-int", SIGINT, false}, Case{"given-hup", SIGHUP, false}})
        endBySignal(Script::wrapper, test);
}

TEST_F(DisplayWrapper, TheWrapperPassesEachGroupSignalOnToThePlayer)
{
    for (const Case& test : {Case{"private-group-term", SIGTERM, true, mivoSignalSent::toGroup},
                             Case{"private-group-int", SIGINT, true, mivoSignalSent::toGroup},
                             Case{"private-group-hup", SIGHUP, true, mivoSignalSent::toGroup},
                             Case{"given-group-term", SIGTERM, false, mivoSignalSent::toGroup},
                             Case{"given-group-int", SIGINT, false, mivoSignalSent::toGroup},
                             Case{"given-group-hup", SIGHUP, false, mivoSignalSent::toGroup}})
        endBySignal(Script::wrapper, test);
}

// SIGHUP once ended run-unattended.sh at once: the wrapper then stopped its
// screen under the player, which died on the lost X connection.
TEST_F(DisplayWrapper, TheUnattendedRunPassesEachSignalOnToThePlayer)
{
    for (const Case& test : {Case{"unattended-term", SIGTERM, true}, Case{"unattended-int", SIGINT, true},
                             Case{"unattended-hup", SIGHUP, true}})
        endBySignal(Script::unattended, test);
}

TEST_F(DisplayWrapper, TheUnattendedRunPassesEachGroupSignalOnToThePlayer)
{
    for (const Case& test : {Case{"unattended-group-term", SIGTERM, true, mivoSignalSent::toGroup},
                             Case{"unattended-group-int", SIGINT, true, mivoSignalSent::toGroup},
                             Case{"unattended-group-hup", SIGHUP, true, mivoSignalSent::toGroup}})
        endBySignal(Script::unattended, test);
}

// ./play in a copy of the tree that is built already (its installation and
// build steps do nothing), without a display: it packs data/ and plays on a
// private screen, answered by tools/run-unattended.sh.
TEST_F(DisplayWrapper, PlayPassesEachSignalOnToThePlayer)
{
    for (const Case& test :
         {Case{"play-term", SIGTERM, true}, Case{"play-int", SIGINT, true}, Case{"play-hup", SIGHUP, true}})
        endBySignal(Script::play, test);
}

// A group's signal once ended ./play within half a second while its player
// still closed: run-unattended.sh, sent it by the terminal and again by the
// wrapper, took a wait that the second signal had cut short for the
// player's end, and the wrapper then stopped the screen under the player.
TEST_F(DisplayWrapper, PlayPassesEachGroupSignalOnToThePlayer)
{
    for (const Case& test : {Case{"play-group-term", SIGTERM, true, mivoSignalSent::toGroup},
                             Case{"play-group-int", SIGINT, true, mivoSignalSent::toGroup},
                             Case{"play-group-hup", SIGHUP, true, mivoSignalSent::toGroup}})
        endBySignal(Script::play, test);
}

// A command with no handlers of its own takes the signal as it would in the
// foreground: the shell would start it in the background with SIGINT ignored.
TEST_F(DisplayWrapper, ACommandKeepingTheDefaultsIsEndedByEachSignal)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        const std::string folder = "plain-" + std::to_string(signal);
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(folder);
        mivoProgramGroup wrapper(
            {{"bash", MIVO_DISPLAY_WRAPPER, "sh", "-c", "touch started; exec sleep 600"}, {"DISPLAY"}, folder});
        ASSERT_GT(wrapper.pid(), 0);
        for (int waited = 0; waited < 3000 && !std::filesystem::exists(folder + "/started") && !wrapper.ended();
             ++waited)
            usleep(20000);
        ASSERT_TRUE(std::filesystem::exists(folder + "/started")) << readFile(folder + "/stderr.txt");
        wrapper.signalLeader(signal);
        EXPECT_EQ(wrapper.waitForEnd(60), 128 + signal) << strsignal(signal) << " did not end the command";
        EXPECT_EQ(wrapper.processesLeft(), std::vector<std::string>());
    }
}

// `glass-harbour 2>&1 | head -1`: whoever reads the player's output stops
// after its first line. The player is not ended by the closed pipe: it plays
// to its end and ends with its own status, and its log says once that the
// console has gone.
TEST_F(DisplayWrapper, APlayerWhoseOutputIsNoLongerReadPlaysToItsEnd)
{
    const std::string folder = "closed-pipe";
    // The console echoes every line of the log to standard error.
    writeEmptyProduction(folder, "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1 debugConsole 1",
                         1000);
    const int status = mivoRunProgram(
        {guarded({"bash", "-c", "bash \"$0\" \"$1\" 2>&1 | head -n 1 >first.txt; exit \"${PIPESTATUS[0]}\"",
                  MIVO_DISPLAY_WRAPPER, MIVO_PLAYER_PATH}),
         {"DISPLAY"},
         folder});
    const std::string log = mivoLogTextOf(folder + "/mivoLog.html");
    EXPECT_EQ(status, 0) << readFile(folder + "/stderr.txt") << log;
    EXPECT_NE(readFile(folder + "/first.txt"), "");
    EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
    const std::string gone = "mivoEngine v2.8: the console is gone (Broken pipe): log lines are no longer echoed to "
                             "standard error<br>\n";
    const size_t at = log.find(gone);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(gone, at + 1), std::string::npos) << log;
}

// A player started in a read-only folder without its pack can write no log:
// standard error names the log file with the system's cause, and the start-up
// failure's message gives its cause rather than a log that is not there.
TEST_F(DisplayWrapper, AFailedStartWithoutALogSaysItsCauseOnStandardError)
{
    const std::string folder = "read-only";
    writeFile(folder + "/mivo.ini", "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1");
    const std::string absolute = std::filesystem::absolute(folder).string();
    // In a mount namespace of its own: the folder is read-only for the player alone. The player runs as ./play
    // runs it: its message box is answered on the private screen.
    const int status =
        mivoRunProgram({guarded({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 "mount --bind . . && mount -o remount,bind,ro . && cd \"$PWD\" && exec "
                                 "bash \"$0\" bash \"$1\" \"$2\" 2>../stderr-read-only.txt",
                                 MIVO_DISPLAY_WRAPPER, MIVO_SCRIPTS_DIR "/tools/run-unattended.sh", MIVO_PLAYER_PATH}),
                        {"DISPLAY"},
                        folder});
    const std::string told = readFile("stderr-read-only.txt");
    EXPECT_EQ(status, 1) << told;
    EXPECT_FALSE(std::filesystem::exists(folder + "/mivoLog.html"));
    EXPECT_NE(told.find("mivoEngine v2.8 ERROR: cannot write the log file " + absolute +
                        "/mivoLog.html: Read-only file system; going on without it\n"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("Error: Initialization failed!\n file not found: ./demo.pack; no log file was written\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("Check mivoLog.html"), std::string::npos) << told;
    // The message gives the cause: it is not said again after it.
    const size_t cause = told.find("file not found: ");
    EXPECT_EQ(told.find("file not found: ", cause + 1), std::string::npos) << told;
}

// A run whose drawing fails in every frame (a program of the title that does
// not compile), ended by SIGTERM: its log still closes with how many more
// times the error came, as it does at the timeline's end.
TEST_F(DisplayWrapper, AnEndBySignalWritesTheLogsClosingCounts)
{
    const std::string folder = "counted";
    std::filesystem::copy(mivoProductionData::dataFolder(), folder, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(mivoProductionData::breakTitleGlassProgram(folder));
    // The title for a fifth of a second, looped: the log says so at each loop.
    writeFile(folder + "/script.pss", "init\nset timeLineAt 0\nset timeLineEnd 200\nset loop 1\nend_init\nbegin\n"
                                      "loadScene \"mivo/title/title.pa\"\nplayScene \"mivo/title/title.pa\" "
                                      "|world|titleCam titleCamShape 0 0 200 1\nend\n");
    writeFile(folder + "/mivo.ini",
              "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1 quality 0 loop 1");
    mivoProgramGroup wrapper({{"bash", MIVO_DISPLAY_WRAPPER, MIVO_PLAYER_PATH}, {"DISPLAY"}, folder});
    ASSERT_GT(wrapper.pid(), 0);
    // Two loops: the title has been drawn in frames after the first.
    const bool looped = waitForLogText(folder, "loop: GPU buffers", wrapper, 2, 5);
    wrapper.signalLeader(SIGTERM);
    const int status = wrapper.waitForEnd(60);
    const std::string log = mivoLogTextOf(folder + "/mivoLog.html");
    ASSERT_TRUE(looped) << readFile(folder + "/stderr.txt") << log;

    EXPECT_EQ(status, 128 + SIGTERM) << readFile(folder + "/stderr.txt");
    const size_t closing = log.find("closing filesystem!");
    EXPECT_NE(closing, std::string::npos) << log;
    EXPECT_NE(log.find("mivoEngine v2.8: the error \"glGeometry() titleGlass\" came ", closing), std::string::npos)
        << log.substr(std::min(closing, log.size()));
}
} // namespace
