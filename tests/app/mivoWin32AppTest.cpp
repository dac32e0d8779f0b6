#include "app/mivoWin32App.h"

#include "app/mivoPreviewPipeline.h"
#include "app/mivoWin32Window.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"
#include "platform/mivoPlatformThread.h"
#include "render/mivoRenderer.h"
#include "tests/support/mivoTestDirectory.h"

#include <SDL2/SDL.h>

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

    ASSERT_TRUE(waitForMount(app));
    window->close();
    EXPECT_EQ(app.pipeline(), nullptr);
    EXPECT_EQ(app.renderer(), nullptr);
    EXPECT_EQ(logCount("closing filesystem!"), 1);
    mivoBaseApp::setInstance(nullptr);
}

TEST_F(Win32App, ADamagedPackIsNotMounted)
{
    writeFile("demo.pack", std::string(1000, 'x'));
    writeFile("script.pss", "on disk");
    mivoWin32App app("mivoEnginePreviewPipeline", "demo.pack", nullptr);
    ASSERT_TRUE(waitForMount(app));
    app.stopMounting();
    EXPECT_EQ(logCount("ERROR: couldn't unpack demo.pack, pack not mounted"), 1) << logText();
    const mivoHandle script = openFile("./script.pss", kMivoFileRead);
    ASSERT_NE(script, kMivoNoHandle);
    closeFile(script);
    EXPECT_EQ(logCount("WARNING: using file from local directory: ./script.pss"), 1);
}

TEST_F(Win32App, EarlyExitsStopTheMountingThread)
{
    // Deleted at once, while the thread may still be at work.
    for (int i = 0; i < 3; ++i)
        delete new mivoWin32App("mivoEnginePreviewPipeline", "demo.pack", nullptr);
    EXPECT_EQ(logCount("using file from local directory: ./demo.pack"), 3);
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

TEST_F(Win32App, StripPathPrefix)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        const char* expected;
    };
    // The file system's normal form: relative paths begin with "./".
    const Case cases[] = {
        {"./data/scenes/one.pa", "./data/", "./scenes/one.pa"},
        {"data\\scenes\\..\\two.pa", "data", "./two.pa"},
        {"/elsewhere/two.pa", "./data/", "./elsewhere/two.pa"},
        {"./a/./b.pa", "./c/", "./a/b.pa"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(stripPathPrefix(test.path, test.prefix), test.expected) << test.path << " " << test.prefix;
}
} // namespace
