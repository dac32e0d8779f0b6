#include "app/mivoWin32App.h"

#include "app/mivoBaseController.h"
#include "app/mivoControllerCallback.h"
#include "app/mivoControllersManager.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWin32Window.h"
#include "core/mivoCompressedPack.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "graph/mivoNodeContainer.h"
#include "platform/mivoPlatformRegistry.h"
#include "platform/mivoPlatformThread.h"
#include "render/mivoRenderer.h"
#include "tests/support/mivoAllocationFailure.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTestPack.h"
#include "tests/support/mivoTestScreen.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
using Win32App = mivoTestFixture;

// The application as the global one while the object lives. A test that ends
// before its window was closed (a failed assertion) has the application shut
// down here as the close would: its pack mount closed and the memory cache
// emptied, which are process-wide and would otherwise serve the next tests.
class mivoInstalledApp
{
public:
    explicit mivoInstalledApp(mivoWin32App& app) : m_app(app) { mivoBaseApp::setInstance(&app); }
    ~mivoInstalledApp()
    {
        if (m_app.pipeline())
            m_app.win32Window()->close();
        mivoBaseApp::setInstance(nullptr);
    }
    mivoInstalledApp(const mivoInstalledApp&) = delete;
    mivoInstalledApp& operator=(const mivoInstalledApp&) = delete;

private:
    mivoWin32App& m_app;
};

// Polls the mounted flag for up to five seconds.
bool waitForMount(const mivoBaseApp& app)
{
    for (int i = 0; i < 500 && !app.mounted(); ++i)
        mivoPlatformSleep(10);
    return app.mounted() != 0;
}

TEST_F(Win32App, StartsTheWindowTheBackEndsAndTheMount)
{
    mivoWin32App app("mivoEnginePreviewPipeline", "demo.pack", nullptr);
    const mivoInstalledApp installed(app);
    mivoWin32Window* window = app.win32Window();
    ASSERT_TRUE(window->isOpen());
    EXPECT_EQ(window->name(), "mivoEnginePreviewPipeline");
    EXPECT_EQ(app.pipeline()->window(), window);
    EXPECT_NE(app.pipeline()->soundManager(), nullptr);
    EXPECT_NE(app.pipeline()->avManager(), nullptr);
    ASSERT_NE(app.renderer(), nullptr);
    EXPECT_EQ(app.renderer()->graphicsChipClass(), "ATI");

    // Hidden and borderless at 640 x 480 in the middle of the screen until run.
    SDL_Window* sdl = window->platformWindow().sdlWindow();
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    const mivoTestScreen screen = mivoCurrentTestScreen();
    EXPECT_EQ(x, screen.centredX(640));
    EXPECT_EQ(y, screen.centredY(480));
    EXPECT_EQ(window->width(), 640);
    EXPECT_EQ(window->height(), 480);

    EXPECT_EQ(app.dataDirectory(), "./");
    EXPECT_EQ(app.cacheRoot(), "./mivo/");
    EXPECT_EQ(app.installDirectory(), "");
    EXPECT_EQ(app.platformCode(), 1);
    EXPECT_FALSE(app.swapsConfirmButtons());
    EXPECT_TRUE(app.publishPicture("dupa.png", "a picture").ok());

    std::vector<std::string> controllers;
    mivoControllersManager::instance().controllerNames(controllers);
    EXPECT_EQ(controllers, (std::vector<std::string>{"keyboard1", "mouse1", "pad1"}));

    ASSERT_TRUE(waitForMount(app));
    window->close();
    controllers.clear();
    mivoControllersManager::instance().controllerNames(controllers);
    EXPECT_TRUE(controllers.empty());
    EXPECT_EQ(app.pipeline(), nullptr);
    EXPECT_EQ(app.renderer(), nullptr);
    EXPECT_EQ(logCount("closing filesystem!"), 1);
}

// Packs the folder into the file with the production's pack tool.
bool runPackTool(const std::string& folder, const std::string& pack)
{
    std::string program = MIVO_PACK_TOOL;
    std::string command = "build";
    std::string from = folder;
    std::string to = pack;
    char* argv[] = {program.data(), command.data(), from.data(), to.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Win32App, TheMountedPackComesBeforeTheDisk)
{
    writeTestPack("content", {{"script.pss", "from the pack"}});
    writeCompressedPack("whole.pack", "content", -1);
    const std::string whole = readFile("whole.pack");
    writeFile("production/script.pss", "from the pack");
    ASSERT_TRUE(runPackTool("production", "tool.pack"));
    const std::string madeByTool = readFile("tool.pack");
    writeFile("script.pss", "from the disk");

    struct Case
    {
        const char* name;
        std::string pack;
        const char* script;
    };
    // A damaged pack is not mounted at all, rather than as far as it goes.
    const Case cases[] = {
        {"whole", whole, "from the pack"},
        {"made by the pack tool", madeByTool, "from the pack"},
        {"cut short", whole.substr(0, whole.size() - 20), "from the disk"},
        {"none", "", "from the disk"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::filesystem::remove("demo.pack");
        if (!test.pack.empty())
            writeFile("demo.pack", test.pack);
        mivoLogReopen();
        mivoWin32App app("mivoEnginePreviewPipeline", "demo.pack", nullptr);
        const mivoInstalledApp installed(app);
        ASSERT_TRUE(waitForMount(app));
        app.stopMounting();

        const mivoHandle script = openFile("./script.pss", kMivoFileRead);
        ASSERT_NE(script, kMivoNoHandle);
        std::string text(fileSize(script), '\0');
        ::readFile(script, text.data(), static_cast<uint32_t>(text.size()));
        closeFile(script);
        EXPECT_EQ(text, test.script);
        const bool fromPack = test.script == std::string("from the pack");
        EXPECT_EQ(logCount("WARNING: using file from local directory: ./script.pss"), fromPack ? 0 : 1);
        EXPECT_EQ(logCount("ERROR: couldn't unpack demo.pack, pack not mounted"),
                  test.name == std::string("cut short"));

        // The shutdown closes the mount and empties the memory cache.
        app.win32Window()->close();
        mivoCacheClientFile* unpacked = cacheFileSystem().openClient("./pack.pdt", kMivoFileRead);
        EXPECT_EQ(unpacked->size(), 0u);
        unpacked->release();
    }
}

// Memory that runs short while the mounting thread unpacks the pack is named
// once, as a shortage met unpacking it; the mount ends with nothing mounted,
// the files come from the disk, and the run is short of memory from then on.
TEST_F(Win32App, AShortageWhileThePackIsUnpackedIsNamedAndNothingIsMounted)
{
    // A shortage is the process's.
    if (mivoRunInOwnProcess(mivoVideoHold::kHeld))
        return;
    writeTestPack("content", {{"script.pss", "from the pack"}});
    writeCompressedPack("demo.pack", "content", -1);
    writeFile("script.pss", "from the disk");
    mivoLogReopen();
    size_t refused = 0;
    {
        // The unpacker's blocks.
        const mivoAllocationFailure shortage(kMivoPackChunkSize);
        mivoWin32App app("mivoEnginePreviewPipeline", "demo.pack", nullptr);
        const mivoInstalledApp installed(app);
        ASSERT_TRUE(waitForMount(app));
        refused = shortage.refused();
        app.stopMounting();
        EXPECT_FALSE(isUnderMount("./script.pss"));
        app.win32Window()->close();
    }
    EXPECT_GE(refused, 1u);
    EXPECT_TRUE(mivoMemoryRanShort());
    EXPECT_EQ(logCount("ERROR: out of memory while unpacking demo.pack<br>"), 1) << logText();
    EXPECT_EQ(logCount("out of memory"), 1) << logText();
    EXPECT_EQ(logCount("couldn't unpack"), 0) << logText();
}

// Holds the unpacking after its first block until its abort flag is raised
// (or, should nothing raise it, for ten seconds), so that the unpacking is
// still under way when the application is stopped, however fast it runs.
class mivoHeldUnpacking
{
public:
    mivoHeldUnpacking()
    {
        s_blocks.store(0);
        setUnpackedBlockHook(&hold);
    }
    ~mivoHeldUnpacking() { setUnpackedBlockHook(nullptr); }
    mivoHeldUnpacking(const mivoHeldUnpacking&) = delete;
    mivoHeldUnpacking& operator=(const mivoHeldUnpacking&) = delete;

    // The blocks unpacked so far.
    static int blocks() { return s_blocks.load(); }

private:
    static void hold(const mivoAbortFlag* abortFlag)
    {
        if (s_blocks.fetch_add(1) != 0)
            return;
        for (int waited = 0; abortFlag && abortFlag->load() == 0 && waited < 10000; ++waited)
            mivoPlatformSleep(1);
    }

    static inline std::atomic<int> s_blocks{0};
};

TEST_F(Win32App, EarlyExitsStopTheMountingThread)
{
    // SDL reads its video driver when the video system starts.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    // Four blocks that do not compress, of which the thread unpacks the first
    // and is then held.
    std::string noise(4 * kMivoPackChunkSize, '\0');
    uint32_t state = 1;
    for (char& byte : noise)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    writeFile("content.pdt", noise);
    writeFile("content.phd", "");
    writeCompressedPack("demo.pack", "content", 1);
    const mivoHeldUnpacking held;

    // Without a window the application is made, and deleted, at once while
    // the thread unpacks: it is stopped and waited for, so that it never
    // writes into what is gone.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    delete new mivoWin32App("mivoEnginePreviewPipeline", "demo.pack", nullptr);
    unsetenv("SDL_VIDEODRIVER");

    // The thread ended before the application went: it had published the
    // block it unpacked, and no more, and mounted nothing.
    EXPECT_EQ(held.blocks(), 1);
    mivoCacheClientFile* unpacked = cacheFileSystem().openClient("./pack.pdt", kMivoFileRead);
    EXPECT_EQ(unpacked->size(), kMivoPackChunkSize);
    unpacked->release();
    EXPECT_EQ(logCount("unpacking demo.pack stopped, pack not mounted"), 1);
    EXPECT_EQ(logCount("couldn't unpack"), 0);
    EXPECT_FALSE(isUnderMount("./content.pdt"));
    cacheFileSystem().clear();
}

TEST_F(Win32App, TheHostFormNeverMounts)
{
    mivoWin32App app("mivoEnginePreviewPipeline", nullptr);
    SDL_Window* sdl = app.win32Window()->platformWindow().sdlWindow();
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE, 0u);
    mivoPlatformSleep(200);
    EXPECT_EQ(app.mounted(), 0);
    EXPECT_EQ(logCount("demo.pack"), 0);
}

TEST_F(Win32App, TheInstallPathComesFromTheRegistry)
{
    mivoRegistryKey* key = nullptr;
    ASSERT_EQ(mivoRegistryCreateKey(mivoRegistryRoot::localMachine, "SOFTWARE\\Tamsel\\mivoMayaPlugin\\installPath",
                                    mivoRegistryAccess::readWrite, &key),
              mivoRegistryResult::created);
    const char path[] = "/opt/maya/mivo";
    ASSERT_EQ(
        mivoRegistrySetValue(*key, "MIVO_MAYA_PLUGIN_INSTALL_PATH", mivoRegistryValueType::string, path, sizeof path),
        mivoRegistryResult::ok);
    mivoRegistryCloseKey(key);

    mivoWin32App app("mivoEnginePreviewPipeline", nullptr);
    EXPECT_EQ(app.installDirectory(), path);
    EXPECT_EQ(logCount("RegistryUtils::ReadString error"), 0);
}

// A callback that runs a step each time its input is read: bound to the
// mouse's button, which is read once every frame.
class FrameProbe : public mivoBaseControllerCallback
{
public:
    explicit FrameProbe(std::function<void()> step) : m_step(std::move(step)) {}

    void input(float) override { m_step(); }
    void flush() override {}

private:
    std::function<void()> m_step;
};

void pushKey(Uint32 type, SDL_Scancode scancode, Uint32 windowId)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = windowId;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST_F(Win32App, AKeyPressedInTheRunningPlayerReachesTheAttributeBoundToIt)
{
    mivoMessageBoxRecorder boxes;
    mivoWin32App app("mivoEnginePreviewPipeline", nullptr);
    const mivoInstalledApp installed(app);
    mivoWin32Window* window = app.win32Window();
    ASSERT_TRUE(window->isOpen());
    mivoPreviewPipeline& pipeline = *app.pipeline();
    registerTestNodeTypeNames(pipeline);
    pipeline.settings().windowed = 1;
    pipeline.settings().width = 96;
    pipeline.settings().height = 64;

    // A scene playing for minutes whose node input "i" follows the space bar.
    auto* scene = new mivoNodeContainer;
    pipeline.scenes().push_back(scene);
    auto* node = new mivoCountingNode("node", scene);
    scene->add(node);
    const mivoAttributeHandle space = node->findAttribute("i");
    mivoControllersManager& controllers = mivoControllersManager::instance();
    ASSERT_EQ(controllers.findController("keyboard1")
                  ->registerCallback("keyboard1.SPACE",
                                     new mivoTriggerCallback(new mivoAttributeCallback(space, mivoAttributeHandle())),
                                     scene),
              mivoBaseController::kBound);
    pipeline.demoTimeLine()->addEntry(0, 0, 600000, 1.0f, scene, nullptr);
    window->setLoading(false);

    // The viewer presses the space bar in the second frame, lets it go in the
    // fifth and leaves with Escape in the eighth.
    const uint32_t windowId = window->platformWindow().windowId();
    std::vector<float> values;
    ASSERT_EQ(controllers.findController("mouse1")->registerCallback(
                  "mouse1.LEFT_BUTTON",
                  new FrameProbe(
                      [&]
                      {
                          mivoStatus status;
                          float value = -1.0f;
                          space.getFloat(status, value);
                          values.push_back(value);
                          if (values.size() == 2)
                              pushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, windowId);
                          if (values.size() == 5)
                              pushKey(SDL_KEYUP, SDL_SCANCODE_SPACE, windowId);
                          if (values.size() == 8)
                              pushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, windowId);
                      }),
                  scene),
              mivoBaseController::kBound);
    window->run();

    // Read at each frame's poll: the press reaches the attribute at the flush
    // of the frame after it, the release likewise.
    EXPECT_EQ(values, (std::vector<float>{0, 0, 0, 1, 1, 1, 0, 0}));
    EXPECT_TRUE(app.aborted());
    EXPECT_EQ(app.pipeline(), nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
}
} // namespace
