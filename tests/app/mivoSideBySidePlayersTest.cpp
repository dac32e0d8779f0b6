// Several players started at once, as when a dozen are started side by side.
// Each runs the real program in a folder of its own with a production of a
// third of a second, and ends by itself.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <string>
#include <vector>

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

using SideBySidePlayers = mivoPlayerRunFixture;

TEST_F(SideBySidePlayers, EachPlaysOrSaysItHasNoDisplayNeverThatTheChipIsUnknown)
{
    // Four on the display, two whose display does not answer when they start.
    const std::string unserved = mivoUnservedDisplay();
    std::vector<Player> players;
    for (int i = 0; i < 6; ++i)
        players.push_back({"player" + std::to_string(i), i < 4 ? std::string() : unserved});
    for (Player& player : players)
        writeEmptyProduction(player.folder,
                             "displayPanel 0 windowed 1 width 160 height 120 benchmark 0 noMusic 1 quality 0 loop 0",
                             300);
    for (Player& player : players)
    {
        std::vector<std::string> variables;
        if (!player.display.empty())
            variables.push_back("DISPLAY=" + player.display);
        player.pid = mivoStartProgram({guarded({MIVO_PLAYER_PATH}), variables, player.folder});
        ASSERT_GT(player.pid, 0) << player.folder;
    }
    for (Player& player : players)
    {
        player.status = mivoWaitForProgram(player.pid);
        ASSERT_NE(player.status, -1) << player.folder;
    }

    for (const Player& player : players)
    {
        SCOPED_TRACE(player.folder + (player.display.empty() ? "" : " on " + player.display));
        const std::string errors = readFile(player.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(player.folder + "/mivoLog.html");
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
