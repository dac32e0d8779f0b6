// The player playing the production's title with one of its programs
// changed: the fragment program of the glass that draws both title words,
// which shaders of other scenes name too.

#include "app/mivoShellClock.h"
#include "app/mivoWinMain.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <regex>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A clock that moves 20 ms at each reading: the title plays a few dozen frames.
int32_t s_programClock = 0;
int32_t steppingProgramClock()
{
    return s_programClock += 20;
}

class ProductionProgramFaults : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        s_programClock = 0;
        setShellClockSource(steppingProgramClock);
        fs::copy(mivoProductionData::dataFolder(), ".", fs::copy_options::recursive);
        writeFile("mivo.ini", "windowed 1 width 320 height 240 displayPanel 0 noMusic 1 benchmark 1 quality 0 "
                              "loop 0 scriptFileName script.pss");
        writeFile("mivo/music/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(40, 48000, true));
        writeFile("script.pss", "init\nset timeLineAt 0\nset timeLineEnd 3000\nset loop 0\n"
                                "set requirements 2 vertexBufferObjects frameBufferObject\nend_init\n\nbegin\n"
                                "loadScene \"mivo/title/title.pa\"\n"
                                "playScene \"mivo/title/title.pa\" |world|titleCam titleCamShape 0 0 3000 1\nend\n");
    }
    void TearDown() override { setShellClockSource(nullptr); }

    // Plays the title; the frames it drew.
    int play()
    {
        mivoMessageBoxRecorder boxes;
        EXPECT_EQ(WinMain(), 0);
        std::smatch count;
        if (boxes.boxes.size() != 1 ||
            !std::regex_match(boxes.boxes[0].text, count, std::regex("([0-9]+) frames were rendered\n")))
        {
            ADD_FAILURE() << "no benchmark result";
            return 0;
        }
        return std::stoi(count[1]);
    }
};

// The compiler's message names the program's file, its line, the scene, the
// node and the shader, once for the whole run: the program is compiled once,
// however many frames draw the words that use it.
TEST_F(ProductionProgramFaults, AProgramThatDoesNotCompileIsNamedOnceWithItsFileLineAndNode)
{
    std::string program = readFile("mivo/compiledShaders/94.fs");
    const std::string line36 = "mivoValue2=saturate(dot(p0.xyz,normal));";
    const size_t at = program.find(line36);
    ASSERT_NE(at, std::string::npos);
    program.replace(at, line36.size(), "mivoValue2=saturate(dot(p0.xyz,undefinedThing));");
    writeFile("mivo/compiledShaders/94.fs", program);

    EXPECT_GT(play(), 10);
    EXPECT_EQ(logCount("ERROR: (36) : error C1008: undefined variable \"undefinedThing\" in shading program "
                       "./mivo/compiledShaders/94.fs line 36 (scene title, node titleGlass, shader sp)<br>"),
              1)
        << logText();
    EXPECT_EQ(logCount("undefinedThing"), 2) << "the message and the program's line 36: " << logText();
    EXPECT_EQ(logCount("   36: mivoValue2=saturate(dot(p0.xyz,undefinedThing));<br>"), 1);
}
} // namespace
