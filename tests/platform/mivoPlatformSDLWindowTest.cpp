#include "platform/mivoPlatformSDLWindow.h"

#include "core/mivoLog.h"
#include "tests/support/mivoDescriptorLimit.h"
#include "tests/support/mivoInstalled.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <string>

namespace
{
class mivoPlatformSDLWindowTest : public mivoTestFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(m_window.open("platform test", 32, 32)); }

    mivoPlatformSDLWindow m_window;
};

TEST_F(mivoPlatformSDLWindowTest, ContextIsCurrentUntilDeleted)
{
    EXPECT_FALSE(m_window.hasContext());
    EXPECT_FALSE(m_window.makeContextCurrent());
    ASSERT_TRUE(m_window.createContext());
    EXPECT_TRUE(m_window.hasContext());
    EXPECT_TRUE(m_window.contextCurrent());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);

    ASSERT_EQ(SDL_GL_MakeCurrent(m_window.sdlWindow(), nullptr), 0);
    EXPECT_FALSE(m_window.contextCurrent());
    EXPECT_TRUE(m_window.makeContextCurrent());
    EXPECT_TRUE(m_window.contextCurrent());

    m_window.deleteContext();
    EXPECT_FALSE(m_window.hasContext());
    EXPECT_FALSE(m_window.contextCurrent());
    EXPECT_EQ(m_window.procAddress("GL_ARB_vertex_buffer_object", "glBindBufferARB"), nullptr);
}

TEST_F(mivoPlatformSDLWindowTest, EntryPointsOnlyOfListedExtensions)
{
    ASSERT_TRUE(m_window.createContext());
    EXPECT_NE(m_window.procAddress("GL_ARB_vertex_buffer_object", "glBindBufferARB"), nullptr);
    EXPECT_NE(m_window.procAddress("GL_EXT_framebuffer_object", "glGenFramebuffersEXT"), nullptr);
    // GLX would hand out a stub for these names.
    EXPECT_EQ(
        m_window.procAddress("GL_NV_framebuffer_multisample_coverage", "glRenderbufferStorageMultisampleCoverageNV"),
        nullptr);
    EXPECT_EQ(m_window.procAddress("GL_XYZ_made_up", "glMadeUpXYZ"), nullptr);
    // Only whole names count: a prefix of a listed extension is not listed.
    EXPECT_EQ(m_window.procAddress("GL_ARB_vertex_buffer", "glBindBufferARB"), nullptr);
    EXPECT_EQ(m_window.procAddress("", "glBindBufferARB"), nullptr);
}

class mivoPlatformSDLWindowDisplay : public mivoTestFixture
{
protected:
    static void expectTheLimitNamed(const std::string& failure);
};

TEST_F(mivoPlatformSDLWindowDisplay, WithoutItsDisplayNoWindowIsMade)
{
    // A display that is not there when the window opens (not yet started,
    // gone, or refusing): no window on some other video driver, whose
    // windows would have no GLX and whose chip would be refused. The video
    // system must start here, as in a player: not while the test program holds it.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string unserved = mivoUnservedDisplay();
    setenv("DISPLAY", unserved.c_str(), 1);
    mivoPlatformSDLWindow window;
    const bool opened = window.open("no display", 32, 32);
    setenv("DISPLAY", display.c_str(), 1);

    EXPECT_FALSE(opened);
    EXPECT_FALSE(window.isOpen());
    // The display is named, with what became of it.
    EXPECT_EQ(logCount("ERROR: cannot start the video system: "), 1) << logText();
    EXPECT_EQ(logCount("ERROR: cannot start the video system: the X display " + unserved + " does not answer<br>"), 1)
        << logText();

    // With the display back the same object opens.
    EXPECT_TRUE(window.open("display", 32, 32));
    std::string names;
    EXPECT_TRUE(window.windowSystemExtensions(names));
}

// The video start forks no helper to launch a session bus: the test programs
// name none, whatever the environment they are run in names (no address, an
// empty one or "autolaunch:" have one launched), since a child forked while
// another thread holds the address sanitizer's stack store never reaches its
// exec, and the test hangs. Each in a process of its own, as a player's.
TEST_F(mivoPlatformSDLWindowDisplay, TheVideoStartForksNothing)
{
    bool ownProcess = false;
    for (const char* named :
         {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS=", "DBUS_SESSION_BUS_ADDRESS=autolaunch:"})
    {
        const std::optional<mivoOwnProcessRun> run = mivoRunAgainInOwnProcess(mivoVideoHold::kNone, {named});
        if (!run)
        {
            ownProcess = true;
            break;
        }
        EXPECT_EQ(run->status, 0) << named << ":\n" << run->output;
    }
    if (!ownProcess)
        return;
    static std::atomic<int> forks{0};
    ASSERT_EQ(pthread_atfork([] { ++forks; }, nullptr, nullptr), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(forks.load(), 0);
}

// A process with no file descriptor left (a low `ulimit -n`) cannot reach its
// display, and the driver words that as a fault of the display: the limit is
// named instead, after `failure` ("cannot start the video system", "cannot
// create the window"). Run in a process of its own.
void mivoPlatformSDLWindowDisplay::expectTheLimitNamed(const std::string& failure)
{
    // The log's file is open before the descriptors run out.
    logInfo("descriptors run out");
    // Made and asked before: the undefined-behaviour checker's first look at
    // an object's type needs descriptors of its own.
    mivoPlatformSDLWindow window;
    ASSERT_FALSE(window.isOpen());
    // Every descriptor from the lowest free one on is refused.
    mivoDescriptorLimit limit(0);
    ASSERT_TRUE(limit.lowered());
    const bool opened = window.open("no descriptor", 32, 32);
    limit.restore();

    EXPECT_FALSE(opened);
    EXPECT_EQ(logCount("ERROR: " + failure + ": Too many open files (the open-file limit, ulimit -n, is " +
                       std::to_string(limit.limit()) + ")<br>"),
              1)
        << logText();
    EXPECT_EQ(logCount("X display"), 0) << logText();
}

// The video system starts with the window, as in a player.
TEST_F(mivoPlatformSDLWindowDisplay, WithoutAFileDescriptorTheLimitIsNamedNotTheDisplay)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    expectTheLimitNamed("cannot start the video system");
}

// Once the video system has started, the window is worded as a fault of the
// display too. The video system starts first, with the descriptors it wants
// (how many depends on the display: reading an authorization file, as under
// xvfb-run, takes one more), and only the window meets the limit.
TEST_F(mivoPlatformSDLWindowDisplay, OnceTheVideoHasStartedALimitIsNamedNotTheDisplay)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kHeld))
        return;
    expectTheLimitNamed("cannot create the window");
}

// xvfb-run's screen takes an authorization file, which every connection
// reads with a descriptor of its own: the descriptor-limit tests pass there
// too.
TEST_F(mivoPlatformSDLWindowDisplay, UnderXvfbRunTheDescriptorTestsPassToo)
{
    MIVO_NEEDS_INSTALLED(mivoProgramOnPath("xvfb-run"), "xvfb-run (Debian's xvfb)");
    const mivoOwnProcessRun run =
        mivoRunTestsAgain("mivoPlatformSDLWindowDisplay.WithoutAFileDescriptorTheLimitIsNamedNotTheDisplay:"
                          "mivoPlatformSDLWindowDisplay.OnceTheVideoHasStartedALimitIsNamedNotTheDisplay",
                          {"xvfb-run", "-a"}, {"DISPLAY", "XAUTHORITY"});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests."), std::string::npos) << run.output;
}

TEST_F(mivoPlatformSDLWindowTest, WindowSystemListsSwapControl)
{
    std::string names;
    ASSERT_TRUE(m_window.windowSystemExtensions(names));
    EXPECT_NE(names.find(mivoPlatformSwapControlExtension), std::string::npos) << names;
}

TEST_F(mivoPlatformSDLWindowTest, SwapIntervalNeedsAContext)
{
    EXPECT_FALSE(m_window.setSwapInterval(1));
    ASSERT_TRUE(m_window.createContext());
    // The virtual screen may refuse; either answer leaves the window usable.
    m_window.setSwapInterval(0);
    m_window.swapBuffers();
    EXPECT_TRUE(m_window.contextCurrent());
}
} // namespace
