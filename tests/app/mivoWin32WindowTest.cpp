#include "app/mivoWin32Window.h"

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoNodeContainerScenes.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellClock.h"
#include "core/mivoFileSystem.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoFMODSoundManager.h"
#include "platform/mivoPlatformMouse.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoProcessStop.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"
#include "tests/support/mivoTestScreen.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

namespace
{
using RgbPixel = std::array<uint8_t, 3>;

// The OpenGL renderer, noting the swap intervals it is asked for.
class ProbeRenderer : public mivoOpenGLRenderer
{
public:
    using mivoOpenGLRenderer::mivoOpenGLRenderer;

    void setSwapInterval(bool waitForRetrace) override
    {
        swapIntervals.push_back(waitForRetrace ? 1 : 0);
        mivoOpenGLRenderer::setSwapInterval(waitForRetrace);
    }

    std::vector<int> swapIntervals;
};

// The player's window with every frame read back just before it is shown.
class ProbeWindow : public mivoWin32Window
{
public:
    ProbeWindow() : mivoWin32Window("mivoEnginePreviewPipeline", static_cast<void*>(nullptr))
    {
        auto* glWindow = static_cast<mivoOpenGLRenderer*>(m_renderer)->glWindow();
        delete m_renderer;
        renderer = new ProbeRenderer(this, glWindow);
        m_renderer = renderer;
        mivoStatus status;
        renderer->initialize(status);
    }

    void present() override
    {
        ++frames;
        readBack();
        mivoWin32Window::present();
        if (onFrame)
            onFrame(frames);
    }

    // Whether every pixel of the last frame had the same colour, and which.
    bool uniform = false;
    RgbPixel color{};
    int frames = 0;
    std::function<void(int)> onFrame;
    ProbeRenderer* renderer;

private:
    void readBack()
    {
        std::vector<uint8_t> rgb(static_cast<size_t>(m_width) * m_height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        color = {rgb[0], rgb[1], rgb[2]};
        uniform = true;
        for (size_t i = 0; i < rgb.size(); i += 3)
            uniform = uniform && RgbPixel{rgb[i], rgb[i + 1], rgb[i + 2]} == color;
    }
};

// An application around the probe window whose pack is mounted when a test says so.
class ProbeApp : public mivoBaseApp
{
public:
    ProbeApp()
    {
        m_window = new ProbeWindow;
        m_pipeline->setWindow(m_window);
        setInstance(this);
    }
    ~ProbeApp() override { setInstance(nullptr); }

    void mount(const std::string& packName) override { m_packName = packName; }
    std::string dataDirectory() const override { return "./"; }
    std::string installDirectory() const override { return std::string(); }
    int platformCode() const override { return 1; }
    bool swapsConfirmButtons() const override { return false; }
    void stopMounting() override { ++mountingStops; }

    ProbeWindow& window() { return *static_cast<ProbeWindow*>(m_window); }
    void setPackMount(mivoHandle mount) { m_packMount = mount; }

    int mountingStops = 0;
};

void pushEvent(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushKey(uint32_t windowId, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId;
    event.key.keysym.scancode = scancode;
    pushEvent(event);
}

// An empty scene loaded from the script of that name.
std::unique_ptr<mivoNodeContainer> emptyScene(const std::string& name)
{
    std::ofstream(name + ".pa").flush();
    std::ofstream(name + ".pb").flush();
    auto scene = std::make_unique<mivoNodeContainer>();
    mivoStatus status;
    scene->load(status, "./" + name + ".pa");
    EXPECT_TRUE(status.ok());
    return scene;
}

// The shell clock, moved by hand.
int32_t s_windowClock = 0;
// The clock frames are measured by, moved by hand.
std::chrono::milliseconds s_frameClock{0};

class Win32Window : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.window().isOpen());
        m_app.pipeline()->settings().windowed = 1;
        m_app.pipeline()->settings().width = 96;
        m_app.pipeline()->settings().height = 64;
    }

    // Scene A plays [0, 200), the credits [200, 400); the clock moves 50 ms a frame.
    void playTimeLine()
    {
        m_sceneA = emptyScene("one");
        m_credits = emptyScene("GLH_kredyty");
        m_timeLine.addEntry(0, 0, 200, 1.0f, m_sceneA.get(), nullptr);
        m_timeLine.addEntry(200, 0, 400, 1.0f, m_credits.get(), nullptr);
        m_timeLine.timeLineEnd = 400;
        m_app.pipeline()->setTimeLine(&m_timeLine);
        setShellClockSource([] { return s_windowClock; });
        m_timeLine.restartClock();
        m_app.window().onFrame = [&](int) { s_windowClock += 50; };
    }
    // playOneScene with its music on a recording sound system, whose music
    // does not move by itself.
    std::unique_ptr<mivoSound> playOneSceneWithRecordedMusic()
    {
        m_audio = std::make_shared<mivoFakeAudioSystem>();
        auto* manager = new mivoFMODSoundManager(mivoFakeAudioSystem::factoryFor(m_audio));
        m_app.pipeline()->setSoundManager(manager);
        std::unique_ptr<mivoSound> music(manager->createStream("music.mp3"));
        playOneScene();
        manager->setMusic(music.get());
        return music;
    }
    uint32_t recordedPosition(const mivoSound& music)
    {
        uint32_t position = 0;
        EXPECT_EQ(m_audio->position(static_cast<const mivoFMODSound&>(music).channel(), position), mivoAudioOk);
        return position;
    }
    // Scene A plays [0, 120000): room for a stop of the process.
    void playOneScene()
    {
        m_sceneA = emptyScene("one");
        m_timeLine.addEntry(0, 0, 120000, 1.0f, m_sceneA.get(), nullptr);
        m_app.pipeline()->setTimeLine(&m_timeLine);
        setShellClockSource([] { return s_windowClock; });
        m_timeLine.restartClock();
        m_app.window().setLoading(false);
    }
    void TearDown() override
    {
        setShellClockSource(nullptr);
        mivoFrameWatch::setClock(nullptr);
        mivoPauseMechanism::resetState();
    }

    std::shared_ptr<mivoFakeAudioSystem> m_audio;
    mivoMessageBoxRecorder m_boxes;
    std::unique_ptr<mivoNodeContainer> m_sceneA;
    std::unique_ptr<mivoNodeContainer> m_credits;
    mivoEditorTimeLine m_timeLine{"demo"};
    ProbeApp m_app;
};

TEST_F(Win32Window, StartupQuadUntilTheMountThenTheProductionStarts)
{
    ProbeWindow& window = m_app.window();
    std::vector<bool> quadFrames;
    window.onFrame = [&](int frame)
    {
        // The start-up quad covers the black screen in the current colour.
        quadFrames.push_back(window.uniform && window.color == RgbPixel{255, 255, 255});
        if (frame == 5)
            m_app.setMounted(1);
    };
    m_boxes.onShow = [&] { EXPECT_TRUE(window.isOpen()); };
    window.run();

    EXPECT_EQ(quadFrames, std::vector<bool>(5, true));
    EXPECT_EQ(m_app.mountingStops, 2); // the first paint after the mount, then the shutdown
    EXPECT_EQ(m_app.mounted(), 0);
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_TRUE(m_boxes.boxes[0].owned);
    EXPECT_EQ(m_boxes.boxes[0].caption, "Error");
    EXPECT_EQ(m_boxes.boxes[0].text, "Initialization failed!\n Check mivoLog.html for details.");
    EXPECT_FALSE(m_app.aborted());
    EXPECT_TRUE(window.loading());
    const std::string log = logText();
    const size_t failed = log.find("ERROR: failed to unserialize script file!<br>");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(failed, log.find(": closing filesystem!<br>"));
}

TEST_F(Win32Window, AfterTheMountAGapInTheTimeLineIsBlack)
{
    // A scene without a camera, an entry whose scene never loaded, then no entry.
    writeFile("one.pa", "");
    writeFile("one.pb", "");
    writeFile("script.pss", "init\nset timeLineEnd 300\nend_init\nbegin\nloadScene \"one.pa\"\n"
                            "playScene \"one.pa\" null null 0 0 100 1\n"
                            "playScene \"gone.pa\" null null 100 0 200 1\nend\n");
    mivoNodeContainerScenes scenes;
    mivoSceneSeam::setInstance(&scenes);
    setShellClockSource([] { return s_windowClock; });
    ProbeWindow& window = m_app.window();
    struct Frame
    {
        int32_t time;
        bool uniform;
        RgbPixel color;
    };
    std::vector<Frame> played;
    window.onFrame = [&](int frame)
    {
        if (frame == 2)
            m_app.setMounted(1);
        if (!window.loading())
            played.push_back({m_app.pipeline()->timeLine()->timeLineAt, window.uniform, window.color});
        s_windowClock += 50;
    };
    window.run();
    mivoSceneSeam::setInstance(nullptr);

    EXPECT_TRUE(m_boxes.boxes.empty());
    ASSERT_EQ(played.size(), 7u);
    for (const Frame& frame : played)
    {
        SCOPED_TRACE(frame.time);
        EXPECT_TRUE(frame.uniform);
        EXPECT_EQ(frame.color, (RgbPixel{0, 0, 0}));
    }
    EXPECT_EQ(played.back().time, 300);
}

TEST_F(Win32Window, TheClockWaitsForTheEndOfLoading)
{
    playTimeLine();
    ProbeWindow& window = m_app.window();
    window.onFrame = [&](int frame)
    {
        s_windowClock += 50;
        if (frame == 4)
            m_app.setMounted(1);
    };
    window.run();
    EXPECT_EQ(window.frames, 4);
    EXPECT_EQ(m_timeLine.timeLineAt, 0);
    EXPECT_EQ(m_timeLine.frameCount, 0);
}

TEST_F(Win32Window, TheTimeLinePlaysToItsEndAndTheWindowCloses)
{
    playTimeLine();
    ProbeWindow& window = m_app.window();
    window.setLoading(false);
    window.run();
    // Frames at 0 to 400 ms; the one at 450 ms finds the end and closes.
    EXPECT_EQ(window.frames, 9);
    EXPECT_EQ(m_timeLine.frameCount, 9);
    EXPECT_EQ(m_app.frameCounter(), 4); // the credits do not count
    EXPECT_FALSE(m_app.aborted());
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(m_app.pipeline(), nullptr);
}

TEST_F(Win32Window, ALoopingTimeLineStartsAgain)
{
    playTimeLine();
    m_app.pipeline()->settings().loop = 1;
    ProbeWindow& window = m_app.window();
    window.setLoading(false);
    std::vector<int32_t> times;
    window.onFrame = [&](int frame)
    {
        times.push_back(m_timeLine.timeLineAt);
        s_windowClock += 50;
        if (frame == 12)
            pushEvent(SDL_Event{SDL_QUIT});
    };
    window.run();
    EXPECT_EQ(times, (std::vector<int32_t>{0, 50, 100, 150, 200, 250, 300, 350, 400, 0, 50, 100}));
    EXPECT_EQ(m_app.frameCounter(), 4 + 3);
}

// A frame that does not end for eleven seconds of the clock (the frame
// "takes" them in its present) is named once, with the scene and time it was
// drawing; a later long frame, in another scene, is not.
TEST_F(Win32Window, AFrameLongerThanTenSecondsIsNamedOnce)
{
    playTimeLine();
    m_app.pipeline()->settings().loop = 1;
    ProbeWindow& window = m_app.window();
    window.setLoading(false);
    mivoFrameWatch::setClock([] { return std::chrono::steady_clock::time_point(s_frameClock); });
    window.onFrame = [&](int frame)
    {
        const int32_t took = frame == 3 ? 11000 : frame == 8 ? 12000 : 50;
        s_windowClock += took;
        s_frameClock += std::chrono::milliseconds(took);
        if (frame == 10)
            pushEvent(SDL_Event{SDL_QUIT});
    };
    window.run();
    EXPECT_EQ(window.frames, 10);
    const std::string log = logText();
    EXPECT_EQ(logCount("a frame took"), 1) << log;
    EXPECT_EQ(logCount("WARNING: a frame took 11 s (scene one, time 100 ms)<br>"), 1) << log;
}

// Ctrl-Z, a minute, then fg: the process is stopped for real while the
// frame's clocks are moved by the minute. The frame it stood stopped in is
// not named; a slow frame after it is.
TEST_F(Win32Window, TimeTheProcessStoodStoppedIsNoFramesTime)
{
    const mivoQuitSignalWatch signals;
    playOneScene();
    ProbeWindow& window = m_app.window();
    mivoFrameWatch::setClock([] { return std::chrono::steady_clock::time_point(s_frameClock); });
    window.onFrame = [&](int frame)
    {
        const int32_t took = frame == 3 ? 60155 : frame == 8 ? 12000 : 50;
        s_windowClock += took;
        s_frameClock += std::chrono::milliseconds(took);
        if (frame == 3)
        {
            EXPECT_TRUE(mivoStopAndContinue());
        }
        if (frame == 10)
            pushEvent(SDL_Event{SDL_QUIT});
    };
    window.run();
    EXPECT_EQ(window.frames, 10);
    const std::string log = logText();
    EXPECT_EQ(logCount("a frame took"), 1) << log;
    EXPECT_EQ(logCount("WARNING: a frame took 12 s (scene one, time 60455 ms)<br>"), 1) << log;
}

// The timeline follows the clock across a stop of the process, while a sound
// device goes on where it stood: the first frame after the continue sets the
// music to the picture's time, and no other frame moves it.
TEST_F(Win32Window, AfterAStopOfTheProcessTheMusicIsAtThePicturesTime)
{
    const mivoQuitSignalWatch signals;
    const std::unique_ptr<mivoSound> music = playOneSceneWithRecordedMusic();
    EXPECT_TRUE(music->isPlaying());

    // The picture's time and the music's own position, as each frame shows them.
    std::vector<std::pair<int32_t, uint32_t>> shown;
    ProbeWindow& window = m_app.window();
    window.onFrame = [&](int frame)
    {
        const uint32_t position = recordedPosition(*music);
        shown.emplace_back(m_timeLine.timeLineAt, position);
        s_windowClock += frame == 3 ? 15000 : 50;
        if (frame == 3)
        {
            EXPECT_TRUE(mivoStopAndContinue());
        }
        if (frame == 5)
            pushEvent(SDL_Event{SDL_QUIT});
    };
    window.run();
    // The recording sound system's music does not move by itself.
    EXPECT_EQ(shown,
              (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {50, 0}, {100, 0}, {15100, 15100}, {15150, 15100}}));
}

// A pause leads the timeline and its music itself, slowing both down: a stop
// of the process while the pause slows down leaves the music where the pause
// has it, on the frame after the continue as on every other.
TEST_F(Win32Window, AStopOfTheProcessDuringAPauseLeavesTheMusicToThePause)
{
    const mivoQuitSignalWatch signals;
    const std::unique_ptr<mivoSound> music = playOneSceneWithRecordedMusic();

    // The music's own position, and whether it plays, as each frame shows them.
    std::vector<std::pair<uint32_t, bool>> shown;
    ProbeWindow& window = m_app.window();
    window.onFrame = [&](int frame)
    {
        const uint32_t position = recordedPosition(*music);
        shown.emplace_back(position, music->isPlaying());
        if (frame == 2)
            mivoPauseMechanism::togglePause();
        s_windowClock += frame == 3 ? 300 : 50;
        if (frame == 3)
        {
            EXPECT_TRUE(mivoStopAndContinue());
        }
        if (frame == 5)
            pushEvent(SDL_Event{SDL_QUIT});
    };
    window.run();
    // Still slowing down at the end; the recording sound system's music does
    // not move by itself.
    EXPECT_TRUE(mivoPauseMechanism::isPaused());
    EXPECT_FALSE(mivoPauseMechanism::isHalted());
    EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, bool>>(5, {0, true})));
}

TEST_F(Win32Window, EscapeOrTheCloseBoxEndsTheProgram)
{
    struct Case
    {
        const char* name;
        std::function<void(uint32_t)> push;
    };
    const Case cases[] = {
        {"escape", [](uint32_t id) { pushKey(id, SDL_SCANCODE_ESCAPE); }},
        {"close box",
         [](uint32_t id)
         {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.event = SDL_WINDOWEVENT_CLOSE;
             event.window.windowID = id;
             pushEvent(event);
         }},
        {"quit", [](uint32_t) { pushEvent(SDL_Event{SDL_QUIT}); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoTestDirectory directory;
        // Should shutdown leave the pack mounted, the guard unmounts it, so
        // that the next rows and tests find their own files.
        mivoTestMounts unmountAfter;
        ProbeApp app;
        app.pipeline()->settings().windowed = 1;
        ProbeWindow& window = app.window();
        const uint32_t id = window.platformWindow().windowId();
        // The pack mounted meanwhile: shutdown closes it and the memory cache.
        app.setPackMount(unmountAfter(mountTestPack({{"scenes/a.pa", "in the pack"}})));
        window.onFrame = [&](int frame)
        {
            if (frame == 1)
            {
                // Other keys and other windows' events change nothing.
                pushKey(id, SDL_SCANCODE_A);
                pushKey(id + 1, SDL_SCANCODE_ESCAPE);
            }
            if (frame == 3)
                test.push(id);
        };
        window.run();

        EXPECT_EQ(window.frames, 3);
        EXPECT_TRUE(app.aborted());
        EXPECT_FALSE(window.isOpen());
        EXPECT_FALSE(window.visible());
        EXPECT_EQ(app.renderer(), nullptr);
        EXPECT_EQ(app.pipeline(), nullptr);
        EXPECT_EQ(app.mountingStops, 1);
        EXPECT_EQ(logCount("closing filesystem!"), 1);
        // What was read from the pack now comes from the disk, if at all.
        EXPECT_EQ(openFile("./scenes/a.pa", kMivoFileRead), kMivoNoHandle);
        EXPECT_NE(logText().find("ERROR: file not found: ./scenes/a.pa"), std::string::npos);
        EXPECT_TRUE(m_boxes.boxes.empty());
    }
}

TEST_F(Win32Window, InputEventsReachTheControllers)
{
    ProbeWindow& window = m_app.window();
    const uint32_t id = window.platformWindow().windowId();
    window.onFrame = [&](int frame)
    {
        if (frame != 1)
            return;
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.windowID = id;
        press.button.button = SDL_BUTTON_LEFT;
        pushEvent(press);
        press.type = SDL_MOUSEBUTTONUP;
        pushEvent(press);
        pushKey(id, SDL_SCANCODE_ESCAPE);
    };
    EXPECT_FALSE(mivoPlatformLeftButtonPressedSinceLastQuery());
    window.run();
    // The press and its release, each with its time.
    mivoPlatformLatchedPress press;
    EXPECT_TRUE(mivoPlatformLeftButtonPressedSinceLastQuery(&press));
    EXPECT_TRUE(press.released);
    EXPECT_TRUE(press.pressTime && press.releaseTime);
}

TEST_F(Win32Window, WindowedOrFullScreen)
{
    struct Case
    {
        int windowed;
        int benchmark;
        // The "width" and "height" settings.
        int32_t settingWidth, settingHeight;
        // The window's outer rectangle, its frame included.
        int32_t x, y, width, height;
        bool borderless;
        int swapInterval;
        // What the log says of the settings.
        std::vector<std::string> warnings;
        // When given, the sizes are read from this "mivo.ini".
        const char* file = nullptr;
    };
    // Whatever the screen's size: the sizes it cannot show are given as its
    // width and height and one more.
    const mivoTestScreen screen = mivoCurrentTestScreen();
    ASSERT_GE(screen.width, 640);
    ASSERT_GE(screen.height, 481);
    const std::string width = std::to_string(screen.width);
    const std::string height = std::to_string(screen.height);
    const Case cases[] = {
        {1, 0, 96, 64, screen.centredX(96), screen.centredY(64), 96, 65, false, 1, {}},
        {0, 1, 96, 64, 0, 0, screen.width, screen.height, true, 0, {}},
        // Sizes the screen cannot show give way to the defaults, 640 x 480.
        {1,
         0,
         -5,
         100000,
         screen.centredX(640),
         screen.centredY(480),
         640,
         481,
         false,
         1,
         {"mivo.ini: width -5 does not fit the screen (1 to " + width + "), the default 640 is used",
          "mivo.ini: height 100000 does not fit the screen (1 to " + height + "), the default 480 is used"}},
        {1,
         0,
         screen.width + 1,
         screen.height,
         screen.centredX(640),
         0,
         640,
         screen.height + 1,
         false,
         1,
         {"mivo.ini: width " + std::to_string(screen.width + 1) + " does not fit the screen (1 to " + width +
          "), the default 640 is used"}},
        {1,
         0,
         1,
         0,
         screen.centredX(1),
         screen.centredY(480),
         1,
         481,
         false,
         1,
         {"mivo.ini: height 0 does not fit the screen (1 to " + height + "), the default 480 is used"}},
        // Full screen uses neither.
        {0, 0, -5, 100000, 0, 0, screen.width, screen.height, true, 1, {}},
        // A size read from the file is named with its line.
        {1,
         0,
         0,
         480,
         screen.centredX(640),
         screen.centredY(480),
         640,
         481,
         false,
         1,
         {"mivo.ini: width 0 does not fit the screen (1 to " + width + "), the default 640 is used in settings file " +
          "mivo.ini line 2"},
         "height 480\nwidth -0\n"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.windowed << " " << test.settingWidth << "x" << test.settingHeight);
        mivoTestDirectory directory;
        ProbeApp app;
        app.pipeline()->settings().windowed = test.windowed;
        app.pipeline()->settings().benchmark = test.benchmark;
        app.pipeline()->settings().width = test.settingWidth;
        app.pipeline()->settings().height = test.settingHeight;
        if (test.file)
        {
            writeFile("mivo.ini", test.file);
            app.pipeline()->settings().unserialize();
        }
        ProbeWindow& window = app.window();
        SDL_Window* sdl = window.platformWindow().sdlWindow();
        bool checked = false;
        window.onFrame = [&](int frame)
        {
            // The drawing area: the outer rectangle less the frame a window
            // manager draws (none without one).
            int top = 0, left = 0, bottom = 0, right = 0;
            SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
            int x = -1, y = -1, width = 0, height = 0;
            SDL_GetWindowPosition(sdl, &x, &y);
            SDL_GetWindowSize(sdl, &width, &height);
            // A pixel at least, where the frame is wider than the window.
            const int drawnWidth = std::max(1, test.width - left - right);
            const int drawnHeight = std::max(1, test.height - top - bottom);
            // The drawing buffers follow the new size from the next frame
            // on. A window manager frames the shown window some frames
            // later, and the window is placed again: the checks wait for the
            // place the frame leaves, 500 frames at most.
            const bool placed = x == test.x + left && y == test.y + top && width == drawnWidth &&
                                height == drawnHeight && window.width() == width && window.height() == height;
            if (frame < 2 || (!placed && frame < 500))
                return;
            EXPECT_EQ(x, test.x + left);
            EXPECT_EQ(y, test.y + top);
            EXPECT_EQ(width, drawnWidth);
            EXPECT_EQ(height, drawnHeight);
            EXPECT_EQ(window.width(), width);
            EXPECT_EQ(window.height(), height);
            EXPECT_EQ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS) != 0, test.borderless);
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), test.windowed ? SDL_ENABLE : SDL_DISABLE);
            EXPECT_EQ(window.renderer->swapIntervals, std::vector<int>{test.swapInterval});
            EXPECT_FALSE(SDL_IsScreenSaverEnabled());
            // A frame covers the whole drawing area.
            EXPECT_TRUE(window.uniform);
            checked = true;
            pushEvent(SDL_Event{SDL_QUIT});
        };
        window.run();
        EXPECT_TRUE(checked);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        EXPECT_TRUE(SDL_IsScreenSaverEnabled());
        EXPECT_EQ(logCount("WARNING: mivo.ini: "), static_cast<int>(test.warnings.size())) << logText();
        for (const std::string& warning : test.warnings)
            EXPECT_EQ(logCount("WARNING: " + warning + "<br>"), 1) << logText();
    }
}

TEST_F(Win32Window, ExitRequestWaitsForTheEndOfLoading)
{
    ProbeWindow& window = m_app.window();
    window.onFrame = [&](int frame)
    {
        if (frame == 1)
            m_app.exitDemo();
        // A load step paints inside the running paint.
        if (frame == 2)
        {
            EXPECT_TRUE(window.repaint().ok());
        }
        if (frame == 4)
            window.setLoading(false);
    };
    window.run();
    // Frames 2 and 3 were nested; loading over, the next paint closed.
    EXPECT_EQ(window.frames, 4);
    EXPECT_FALSE(m_app.aborted());
    EXPECT_EQ(m_app.pipeline(), nullptr);
    EXPECT_TRUE(m_boxes.boxes.empty());
}

TEST_F(Win32Window, ClosingTwiceIsHarmless)
{
    ProbeWindow& window = m_app.window();
    window.close();
    window.close();
    EXPECT_EQ(m_app.renderer(), nullptr);
    EXPECT_EQ(m_app.pipeline(), nullptr);
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.repaint().value(), mivoStatus::kSuccess);
    EXPECT_EQ(window.frames, 0);
}
} // namespace
