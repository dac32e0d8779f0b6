#include "app/mivoWinMain.h"

#include "app/mivoBaseApp.h"
#include "app/mivoWin32Window.h"
#include "app/mivoWindow.h"
#include "render/mivoRenderer.h"
#include "render/mivoTexture.h"
#include "tests/support/mivoAllocationFailure.h"
#include "tests/support/mivoDialogDriver.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestScreen.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int32_t kBoxOk = 1;
constexpr int32_t kDialogCancel = 2;
constexpr int32_t kDialogWindowed = 1003;
constexpr int32_t kDialogBenchmark = 1006;

class WinMainTest : public mivoTestFixture
{
protected:
    // Runs without the configuration dialog unless a test asks for it.
    void SetUp() override { writeFile("mivo.ini", "displayPanel 0\n"); }
};

TEST_F(WinMainTest, AnUnknownGraphicsChipGetsOnlyTheRefusal)
{
    // Mesa reads its extension override once, at the first context of a process.
    if (mivoRunInOwnProcess(mivoVideoHold::kHeld))
        return;
    // Without its fragment-shader extension the driver is no chip we know.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ATI_fragment_shader", 1);
    writeFile("mivo.ini", "displayPanel 1\n");
    mivoMessageBoxRecorder boxes;
    bool windowShown = true;
    boxes.onShow = [&] { windowShown = mivoBaseApp::instance()->window()->visible(); };
    mivoDialogDriver viewer([](mivoDialogDriver&) { ADD_FAILURE() << "the configuration dialog was shown"; });
    EXPECT_EQ(WinMain(), 1);
    unsetenv("MESA_EXTENSION_OVERRIDE");

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.boxes[0].owned);
    EXPECT_EQ(boxes.boxes[0].caption, "Glass Harbour Info");
    const std::string& text = boxes.boxes[0].text;
    const std::string begin = "It seems that we currently don't support that graphics chipset. Visit our page ";
    EXPECT_EQ(text.compare(0, begin.size(), begin), 0) << text;
    EXPECT_EQ(text.substr(text.size() - 15), " for more info.");
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(mivoBaseApp::instance(), nullptr);
    EXPECT_EQ(logCount("failed to unserialize script file!"), 0);
}

TEST_F(WinMainTest, WithoutAProductionTheRunEndsAfterTheInitialisationFailure)
{
    mivoMessageBoxRecorder boxes;
    bool fullScreen = false;
    const mivoTestScreen screen = mivoCurrentTestScreen();
    // How much of standard error was written when the box came.
    off_t writtenAtTheBox = -1;
    boxes.onShow = [&]
    {
        const mivoWindow* window = mivoBaseApp::instance()->window();
        fullScreen = window->visible() && window->width() == screen.width && window->height() == screen.height &&
                     SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
        struct stat captured = {};
        if (fstat(STDERR_FILENO, &captured) == 0)
            writtenAtTheBox = captured.st_size;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), 1);
    const std::string errors = testing::internal::GetCapturedStderr();

    // Where it was started from, the run names what set its failure off, once:
    // the pack that would have held the script it missed, there before the
    // box waits for its answer.
    const std::string causeLine = "ERROR: file not found: ./demo.pack\n";
    const size_t cause = errors.find(causeLine);
    ASSERT_NE(cause, std::string::npos) << errors;
    EXPECT_LE(static_cast<off_t>(cause + causeLine.size()), writtenAtTheBox) << errors;
    EXPECT_EQ(errors.find("ERROR: "), cause) << errors;
    EXPECT_EQ(errors.find("ERROR: ", cause + 1), std::string::npos) << errors;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].owned);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].text, "Initialization failed!\n Check mivoLog.html for details.");
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(mivoBaseApp::instance(), nullptr);

    // No pack: every file comes from the local directory.
    const std::string log = logText();
    const size_t noPack = log.find("ERROR: file not found: ./demo.pack<br>");
    const size_t failed = log.find("ERROR: failed to unserialize script file!<br>");
    const size_t closing = log.find(": closing filesystem!<br>");
    ASSERT_NE(noPack, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(closing, std::string::npos) << log;
    EXPECT_LT(noPack, failed);
    EXPECT_LT(failed, closing);
    EXPECT_EQ(logCount("closing filesystem!"), 1);
    EXPECT_EQ(logCount("pack not mounted"), 0);
}
// A multisample mode the renderer cannot read is named with the key and the
// line of mivo.ini it was read from.
TEST_F(WinMainTest, AMultisampleModeTheRendererCannotReadIsNamedAtItsLineOfMivoIni)
{
    writeFile("mivo.ini", "displayPanel 0\r\rmultisampling MSAA 3x\r");
    mivoMessageBoxRecorder boxes;
    EXPECT_EQ(WinMain(), 1);
    EXPECT_EQ(logCount("ERROR: wrong multisample mode \"MSAA 3x\" of multisampling in settings file mivo.ini line 3"),
              1)
        << logText();
}

TEST_F(WinMainTest, NoWindowEndsTheRunInsteadOfWaitingForever)
{
    // SDL reads its video driver when the video system starts.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    mivoMessageBoxRecorder boxes;
    EXPECT_EQ(WinMain(), 1);
    unsetenv("SDL_VIDEODRIVER");

    EXPECT_TRUE(boxes.boxes.empty());
    const std::string log = logText();
    const size_t noWindow = log.find("ERROR: Error while creating preview window<br>");
    ASSERT_NE(noWindow, std::string::npos) << log;
    EXPECT_LT(noWindow, log.find(": closing filesystem!<br>"));
}

// Makes, at the first frame the production plays, a texture larger than the
// driver takes: it answers GL_OUT_OF_MEMORY.
void makeAHugeTextureAtTheFirstPlayedFrame(mivoWin32Window& window)
{
    static bool made = false;
    if (made || window.loading())
        return;
    made = true;
    const std::unique_ptr<mivoTexture> texture(mivoBaseApp::instance()->renderer()->create2DTexture());
    texture->setName("huge");
    mivoStatus status;
    texture->createStorage(status, 16384, 16384, 1, UNCOMPRESSED_FLOAT32, 4);
}

// Memory that runs short ends the run in order with status 1, the shortage
// named once, in the log and on standard error as the run's cause: met while
// the production loads (here its music decodes to more than can be had), the
// start fails; met while it plays, the frame that met it is the last.
TEST_F(WinMainTest, AShortageOfMemoryEndsTheRunInOrderWithStatusOne)
{
    struct Row
    {
        std::string name;
        // Blocks of this size and larger cannot be had; 0: all can.
        size_t failFrom;
        mivoWin32Window::PresentObserver observer;
        std::string shortage;
        std::string boxCaption;
        std::string boxText;
    };
    // 24 s of stereo at 48 kHz: 384000 bytes of file, 4608000 decoded.
    const std::string music = "mivo/./music/composer_-_glass_harbour.mp3";
    const Row rows[] = {
        {"met while loading", 1 << 20, nullptr,
         "out of memory while reading and decoding the sound file " + music + " (5 MB)", "Error",
         "Initialization failed!\n Check mivoLog.html for details."},
        {"met while playing", 0, makeAHugeTextureAtTheFirstPlayedFrame,
         "out of memory while the driver made texture \"huge\", its storage (16384 x 16384 texels, "
         "UNCOMPRESSED_FLOAT32)",
         "BENCHMARK INFO", "1 frames were rendered\n"},
    };
    // A shortage is the process's.
    const Row* const ownRow = mivoRunRowsInOwnProcesses(mivoVideoHold::kHeld, rows);
    if (!ownRow)
        return;
    const Row& row = *ownRow;

    setenv("ALSOFT_DRIVERS", "null", 1);
    writeFile("mivo/music/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(1000, 48000, true));
    writeFile("mivo.ini", "displayPanel 0 windowed 1 width 64 height 48 noMusic 0 benchmark 1 loop 0");
    writeFile("script.pss", "init\nset timeLineEnd 3000\nend_init\nbegin\nloadScene \"one.pa\"\n"
                            "playScene \"one.pa\" null null 0 0 3000 1\nend\n");
    writeFile("one.pa", "CN time 1 time1 -e\nCN mivoMusicStream 2 music -e\n\tSA fn \"music\"\n\tSA ps 1\n"
                        "CA 1 o 2 t\n");
    writeFile("one.pb", "");
    mivoMessageBoxRecorder boxes;
    mivoWin32Window::setPresentObserver(row.observer);
    int status = 0;
    std::string errors;
    {
        const std::optional<mivoAllocationFailure> shortage =
            row.failFrom ? std::make_optional<mivoAllocationFailure>(row.failFrom) : std::nullopt;
        testing::internal::CaptureStderr();
        status = WinMain();
        errors = testing::internal::GetCapturedStderr();
    }
    mivoWin32Window::setPresentObserver(nullptr);
    unsetenv("ALSOFT_DRIVERS");

    EXPECT_EQ(status, 1);
    const std::string line = "ERROR: " + row.shortage;
    EXPECT_NE(errors.find(line + "\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ERROR: "), errors.find(line)) << errors;
    EXPECT_EQ(errors.find("ERROR: ", errors.find(line) + 1), std::string::npos) << errors;
    const std::string log = logText();
    EXPECT_EQ(logCount(line + "<br>"), 1) << log;
    EXPECT_EQ(logCount("out of memory"), 1) << log;
    EXPECT_LT(log.find(line), log.find(": closing filesystem!<br>")) << log;
    EXPECT_EQ(logCount("closing filesystem!"), 1) << log;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, row.boxCaption);
    EXPECT_EQ(boxes.boxes[0].text, row.boxText);
    EXPECT_EQ(mivoBaseApp::instance(), nullptr);
}

TEST_F(WinMainTest, TheConfigurationDialogDecidesWhetherAndHowTheProductionPlays)
{
    struct Case
    {
        const char* name;
        const char* settings;
        // Null: the viewer is never asked.
        mivoDialogDriver::Steps viewer;
        bool plays;
        bool windowed;
        // Playing fails: this folder holds no production.
        int status;
    };
    const Case cases[] = {
        {"ok", "displayPanel 1 windowed 0 width 320 height 200",
         [](mivoDialogDriver& dialog)
         {
             EXPECT_FALSE(dialog.checked(kDialogWindowed));
             dialog.setChecked(kDialogWindowed, true);
             dialog.click(kBoxOk);
         },
         true, true, 1},
        // No benchmark report either: nothing was played.
        {"cancel", "displayPanel 1 benchmark 1",
         [](mivoDialogDriver& dialog)
         {
             EXPECT_TRUE(dialog.checked(kDialogBenchmark));
             dialog.click(kDialogCancel);
         },
         false, false, 0},
        {"no dialog", "displayPanel 0 windowed 0", nullptr, true, false, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoTestDirectory directory;
        writeFile("mivo.ini", test.settings);
        mivoMessageBoxRecorder boxes;
        bool windowed = false;
        boxes.onShow = [&]
        {
            const auto* window = static_cast<const mivoWin32Window*>(mivoBaseApp::instance()->window());
            windowed = window->visible() && window->width() == 320 &&
                       (SDL_GetWindowFlags(window->platformWindow().sdlWindow()) & SDL_WINDOW_BORDERLESS) == 0;
        };
        bool asked = false;
        mivoDialogDriver viewer(
            [&](mivoDialogDriver& dialog)
            {
                asked = true;
                EXPECT_EQ(dialog.dialogId(), 101);
                if (test.viewer)
                    test.viewer(dialog);
            });
        EXPECT_EQ(WinMain(), test.status);

        EXPECT_EQ(asked, test.viewer != nullptr);
        EXPECT_EQ(mivoBaseApp::instance(), nullptr);
        EXPECT_EQ(logCount("closing filesystem!"), 1);
        // Playing starts with loading the production, which this folder lacks.
        EXPECT_EQ(logCount("failed to unserialize script file!"), test.plays ? 1 : 0);
        if (test.plays)
        {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].caption, "Error");
            EXPECT_EQ(windowed, test.windowed);
        }
        else
        {
            EXPECT_TRUE(boxes.boxes.empty());
        }
    }
}

TEST_F(WinMainTest, SigintOrSigtermEndsTheStartInOrder)
{
    struct Case
    {
        const char* name;
        int signal;
        // Raised before the run starts, else from inside the configuration dialog.
        bool beforeTheRun;
    };
    const Case cases[] = {
        {"SIGTERM while starting", SIGTERM, true},
        {"SIGTERM in the dialog", SIGTERM, false},
        {"SIGINT in the dialog", SIGINT, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoTestDirectory directory;
        writeFile("mivo.ini", "displayPanel 1 benchmark 1");
        mivoQuitSignalWatch watch;
        mivoMessageBoxRecorder boxes;
        bool dialogShown = false;
        bool dialogEndedBySignal = false;
        mivoDialogDriver viewer(
            [&](mivoDialogDriver& dialog)
            {
                dialogShown = true;
                std::raise(test.signal);
                // The signal alone answers the dialog; nobody presses a button.
                dialogEndedBySignal = !dialog.handlePendingEvents();
            });
        if (test.beforeTheRun)
            std::raise(test.signal);
        EXPECT_EQ(WinMain(), 0);

        EXPECT_EQ(mivoPlatformQuitSignal(), test.signal);
        EXPECT_EQ(dialogShown, !test.beforeTheRun);
        EXPECT_EQ(dialogEndedBySignal, !test.beforeTheRun);
        // Nothing played and nothing is left: no box, the shutdown ran once.
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(mivoBaseApp::instance(), nullptr);
        EXPECT_EQ(logCount("closing filesystem!"), 1);
        EXPECT_EQ(logCount("failed to unserialize script file!"), 0);
    }
}
} // namespace
