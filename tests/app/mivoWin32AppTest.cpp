#include "app/mivoWin32App.h"

#include "app/mivoControllersManager.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWin32Window.h"
#include "core/mivoCompressedPack.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "platform/mivoPlatformThread.h"
#include "render/mivoRenderer.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <SDL2/SDL.h>
#include <filesystem>

namespace
{
using Win32App = mivoTestFixture;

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
    mivoBaseApp::setInstance(&app);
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
    EXPECT_EQ(x, (1920 - 640) / 2);
    EXPECT_EQ(y, (1080 - 480) / 2);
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
    mivoBaseApp::setInstance(nullptr);
}

TEST_F(Win32App, TheMountedPackComesBeforeTheDisk)
{
    writeTestPack("content", {{"script.pss", "from the pack"}});
    writeCompressedPack("whole.pack", "content", -1);
    const std::string whole = readFile("whole.pack");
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
        mivoBaseApp::setInstance(&app);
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
        mivoBaseApp::setInstance(nullptr);
    }
}

TEST_F(Win32App, EarlyExitsStopTheMountingThread)
{
    // A pack that takes a while to unpack: 32 MiB that do not compress.
    std::string noise(32u << 20, '\0');
    uint32_t state = 1;
    for (char& byte : noise)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    writeFile("content.pdt", noise);
    writeFile("content.phd", "");
    writeCompressedPack("demo.pack", "content", 1);
    noise.clear();

    // Without a window the application is made, and deleted, at once while
    // the thread unpacks: it is stopped and waited for, so that it never
    // writes into what is gone.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    delete new mivoWin32App("mivoEnginePreviewPipeline", "demo.pack", nullptr);
    unsetenv("SDL_VIDEODRIVER");

    // The thread ended before the application went: it had published the
    // part it unpacked, and no more.
    mivoCacheClientFile* unpacked = cacheFileSystem().openClient("./pack.pdt", kMivoFileRead);
    EXPECT_GT(unpacked->size(), 0u);
    EXPECT_LT(unpacked->size(), 32u << 20);
    unpacked->release();
    EXPECT_EQ(logCount("couldn't unpack"), 0);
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

} // namespace
