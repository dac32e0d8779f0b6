#include "media/mivoPNGImage.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class SceneBuilderTest : public mivoTestFixture
{
protected:
    // The files below a folder, by their path in it.
    static std::set<std::string> filesBelow(const fs::path& folder)
    {
        std::set<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), folder).generic_string());
        return files;
    }

    // What a command printed on standard output, run in the test's folder,
    // with these variables set.
    static std::string outputOf(const std::vector<std::string>& command, const std::vector<std::string>& variables = {})
    {
        mivoProgramStart start;
        start.arguments = mivoGuarded(command, 30);
        start.variables = variables;
        return mivoRunProgram(start) == 0 ? readFile("stdout.txt") : std::string();
    }

    // Waits, a few minutes at most, until the player's log holds the text or
    // the player has ended; whether it holds it.
    static bool waitForLog(pid_t player, const std::string& text)
    {
        for (int tries = 0; tries < 1800; ++tries)
        {
            if (mivoLogTextOf("play/mivoLog.html").find(text) != std::string::npos)
                return true;
            if (waitpid(player, nullptr, WNOHANG) != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

// The builder writes a whole production into an empty folder, and nothing
// else: the sample's data folder is that production, byte for byte, the
// viewer's settings mivo.ini aside, which are kept by hand beside the player
// and never packed. Packed and played, its first scene shows: the static
// shaders, the pictures and the font the player draws with are among what the
// builder wrote. A change to the builder or to the engine's scene writer shows
// here until the data folder is written anew.
TEST_F(SceneBuilderTest, TheBuilderWritesTheWholeDataFolderWhichPlays)
{
    mivoProgramStart build;
    build.arguments = mivoGuarded({MIVO_SCENE_BUILDER, "built"}, 600);
    ASSERT_EQ(mivoRunProgram(build), 0) << readFile("stderr.txt");
    // A whole build says nothing, and leaves no log where it ran.
    EXPECT_EQ(readFile("stderr.txt"), "");
    EXPECT_EQ(readFile("stdout.txt"), "");
    EXPECT_FALSE(fs::exists("mivoLog.html"));

    const fs::path data = mivoProductionData::dataFolder();
    std::set<std::string> kept = filesBelow(data);
    EXPECT_EQ(kept.erase("mivo.ini"), 1u);
    const std::set<std::string> built = filesBelow("built");
    EXPECT_EQ(built, kept);
    for (const std::string& file : built)
    {
        if (kept.count(file))
        {
            EXPECT_EQ(readFile("built/" + file), readFile((data / file).string())) << file;
        }
    }

    fs::create_directory("play");
    ASSERT_NE(outputOf({MIVO_PACK_TOOL, "build", "built", "play/demo.pack"}).find(" members, "), std::string::npos)
        << readFile("stderr.txt");
    writeFile("play/mivo.ini", "windowed 1 width 320 height 240 displayPanel 0 noMusic 1 benchmark 0 quality 0 loop 0 "
                               "scriptFileName script.pss");
    // The player and its keys on a screen of the test's own: a key the X
    // server still holds down when a window of another test's player takes
    // the keyboard reaches that player as a press, and Escape would end it.
    const mivoPrivateScreen screen;
    ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
    const std::vector<std::string> onScreen = {"DISPLAY=" + screen.display()};
    mivoProgramStart play;
    play.arguments = mivoGuarded({MIVO_PLAYER_PATH}, 600);
    play.variables = onScreen;
    play.folder = "play";
    const pid_t player = mivoStartProgram(play);
    ASSERT_GT(player, 0);
    // Once loaded, the title plays: a photo of it is taken with P, and
    // Escape ends the player. The keys go to the player's own window, whose
    // process is the guard's child.
    ASSERT_TRUE(waitForLog(player, "Total loading time")) << mivoLogTextOf("play/mivoLog.html");
    const std::string playerId = outputOf({"pgrep", "-P", std::to_string(player)});
    ASSERT_FALSE(playerId.empty());
    std::string window;
    for (int tries = 0; tries < 100 && window.empty(); ++tries)
    {
        window = outputOf({"xdotool", "search", "--pid", playerId.substr(0, playerId.find('\n')), "--name",
                           "^mivoEnginePreviewPipeline$"},
                          onScreen);
        window = window.substr(0, window.find('\n'));
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty());
    // P is held until the photo is written, Escape until the player
    // has ended, and each is let go after.
    outputOf({"xdotool", "keydown", "--window", window, "p"}, onScreen);
    EXPECT_TRUE(waitForLog(player, "photo written: dupa.png")) << mivoLogTextOf("play/mivoLog.html");
    outputOf({"xdotool", "keyup", "--window", window, "p"}, onScreen);
    outputOf({"xdotool", "keydown", "--window", window, "Escape"}, onScreen);
    EXPECT_EQ(mivoWaitForProgram(player), 0) << mivoLogTextOf("play/mivoLog.html");
    outputOf({"xdotool", "keyup", "Escape"}, onScreen);

    // The title's caption is set in white over the night sea.
    mivoPNGImage photo("play/dupa.png");
    ASSERT_TRUE(photo.loadImage());
    const uint8_t* texels = photo.levelData(0, 0);
    const size_t bytes = size_t(photo.width()) * photo.height() * size_t(photo.componentCount());
    EXPECT_GT(*std::max_element(texels, texels + bytes), 200) << "the picture is black";
}

// The player's display draws its overlays (the greetings panel, the pause
// overlay, the photo's darkening) over the scene it is drawn in, in the
// order the scene's script creates its nodes: no credit's crate or caption
// comes after it in a scene of data/, where it would lie over the panel.
TEST_F(SceneBuilderTest, ThePlayersDisplayIsDrawnOverEveryCrateAndCaption)
{
    int displays = 0;
    const fs::path data = fs::path(mivoProductionData::dataFolder()) / "mivo";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
    {
        if (entry.path().extension() != ".pa")
            continue;
        std::ifstream script(entry.path());
        bool displayed = false;
        std::vector<std::string> after;
        for (std::string line; std::getline(script, line);)
        {
            std::istringstream words(line);
            std::string command, type, id, name;
            if (!(words >> command >> type >> id >> name) || command != "CN")
                continue;
            if (type == "mivoTimeLineDisplay")
                displayed = true;
            else if (displayed && (type == "mivoCreditNotifier" || type == "mivoDisplayCredit"))
                after.push_back(name);
        }
        displays += displayed ? 1 : 0;
        EXPECT_EQ(after, std::vector<std::string>()) << entry.path().stem() << " draws them after its display";
    }
    // Every scene the demo's timeline plays.
    EXPECT_EQ(displays, 6);
}
} // namespace
