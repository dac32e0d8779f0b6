// Several players started at once, as when a dozen are started side by side.
// Each runs the real program in a folder of its own with a production of a
// third of a second, and ends by itself.

#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
struct Player
{
    std::string folder;
    // Empty: the test's own display.
    std::string display;
    pid_t pid = 0;
    int status = -1;
};

// Starts the player in its folder, its output in "stdout.txt" and "stderr.txt"
// there. A guard ends a player that waits on a box nobody answers.
bool start(Player& player)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        if (player.display.empty() || std::string(*entry).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*entry);
    }
    if (!player.display.empty())
        environment.push_back("DISPLAY=" + player.display);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {"timeout", "-k", "10", "300", MIVO_PLAYER_PATH};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, player.folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawnp(&player.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0;
}

class SideBySidePlayers : public mivoTestFixture
{
protected:
    void writeProduction(const std::string& folder)
    {
        writeFile(folder + "/mivo.ini",
                  "displayPanel 0 windowed 1 width 160 height 120 benchmark 0 noMusic 1 quality 0 loop 0");
        writeFile(folder + "/script.pss", "init\nset timeLineEnd 300\nend_init\nbegin\nloadScene \"one.pa\"\n"
                                          "playScene \"one.pa\" null null 0 0 300 1\nend\n");
        writeFile(folder + "/one.pa", "");
        writeFile(folder + "/one.pb", "");
    }
};

TEST_F(SideBySidePlayers, EachPlaysOrSaysItHasNoDisplayNeverThatTheChipIsUnknown)
{
    // Four on the display, two whose display does not answer when they start.
    const std::string unserved = mivoUnservedDisplay();
    std::vector<Player> players;
    for (int i = 0; i < 6; ++i)
        players.push_back({"player" + std::to_string(i), i < 4 ? std::string() : unserved});
    for (Player& player : players)
        writeProduction(player.folder);
    for (Player& player : players)
        ASSERT_TRUE(start(player)) << player.folder;
    for (Player& player : players)
    {
        int status = 0;
        ASSERT_EQ(waitpid(player.pid, &status, 0), player.pid);
        player.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    for (const Player& player : players)
    {
        SCOPED_TRACE(player.folder + (player.display.empty() ? "" : " on " + player.display));
        const std::string errors = readFile(player.folder + "/stderr.txt");
        const std::string log = readFile(player.folder + "/mivoLog.html");
        EXPECT_EQ(errors.find("Glass Harbour Info"), std::string::npos) << errors;
        if (player.display.empty())
        {
            EXPECT_EQ(player.status, 0) << errors;
            EXPECT_NE(log.find("Total loading time: "), std::string::npos) << log;
        }
        else
        {
            EXPECT_EQ(player.status, 1) << errors;
            EXPECT_NE(log.find("ERROR: cannot start the video system: "), std::string::npos) << log;
            EXPECT_NE(log.find("ERROR: Error while creating preview window"), std::string::npos) << log;
        }
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
    }
}
} // namespace
