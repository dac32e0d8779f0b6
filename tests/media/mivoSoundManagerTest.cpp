/*
 * Checks which sound holds the music slot and which the pause music slot, and what reaches the
 * audio system when they change. Most tests run against a fake that records its calls as text:
 * each test changes a slot, then takes the list and compares it, and the next comparison starts
 * from an empty list. The final test plays a real music file through OpenAL Soft instead and reads
 * the play position back. Loading must be switched off first in both setups, because the manager
 * ignores slot changes while the window is loading.
 */
#include "media/mivoFMODSoundManager.h"
#include "media/mivoSoundFile.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using Calls = std::vector<std::string>;

// The application's sound manager on a recording sound system, with the
// production loaded.
class SoundManager : public mivoTestFixture
{
protected:
    SoundManager()
    {
        m_app.window()->setLoading(false);
        m_manager = new mivoFMODSoundManager(mivoFakeAudioSystem::factoryFor(m_fake));
        m_app.pipeline()->setSoundManager(m_manager);
        m_a.reset(m_manager->createStream("mivo/a.mp3"));
        m_b.reset(m_manager->createStream("mivo/b.mp3"));
        // Creating the two streams may leave entries in the record; dropping them lets a test
        // compare against exactly its own calls.
        m_fake->takeCalls();
    }

    // The downcast is unchecked. It holds because both sounds come from createStream() of a
    // mivoFMODSoundManager. Call it once the sound has been started, since the expected texts need
    // the channel it plays on.
    std::string channelOf(const std::unique_ptr<mivoSound>& sound) const
    {
        return std::to_string(static_cast<mivoFMODSound*>(sound.get())->channel());
    }

    // The constructor body hands this to the factory, so it has to exist by then. As the first
    // member it is also destroyed last, after the application and the sounds.
    std::shared_ptr<mivoFakeAudioSystem> m_fake = std::make_shared<mivoFakeAudioSystem>();
    // The sounds outlive the application, which stops the music as it goes.
    std::unique_ptr<mivoSound> m_a, m_b;
    mivoTestApp m_app;
    // Not deleted here: the pipeline takes the manager over in setSoundManager().
    mivoFMODSoundManager* m_manager = nullptr;
};

TEST_F(SoundManager, MusicStartsAtTheTimelinesTime)
{
    m_app.timeLine().timeLineAt = 12345;
    m_manager->setMusic(m_a.get());
    EXPECT_EQ(m_manager->music(), m_a.get());
    const std::string c = channelOf(m_a);
    // The seek sits between pausing and resuming, so the music is not heard from its beginning
    // before it jumps to 12345 ms.
    EXPECT_EQ(m_fake->takeCalls(), (Calls{"play 1 -> " + c, "paused " + c, "setPaused " + c + " 1",
                                          "setPosition " + c + " 12345", "setPaused " + c + " 0"}));

    // Moving the clock first makes the check meaningful: a second seek would show up as a
    // setPosition call with 20000.
    m_app.timeLine().timeLineAt = 20000;
    m_manager->setMusic(m_a.get());
    EXPECT_TRUE(m_fake->takeCalls().empty()) << "the same music is neither restarted nor moved";
}

TEST_F(SoundManager, ANewMusicStopsThePlayingOne)
{
    m_manager->setMusic(m_a.get());
    // Read while the first music still plays, because the stop call expected below names this
    // channel.
    const std::string first = channelOf(m_a);
    m_fake->takeCalls();
    m_manager->setMusic(m_b.get());
    const Calls calls = m_fake->takeCalls();
    // Must be fatal: the iterator range below reaches four entries in and would run past the end
    // of a shorter list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 4),
              (Calls{"paused " + first, "isPlaying " + first, "stop " + first, "play 2 -> " + channelOf(m_b)}));
    EXPECT_FALSE(m_a->isPlaying());

    m_manager->setMusic(nullptr);
    EXPECT_EQ(m_manager->music(), nullptr);
    EXPECT_FALSE(m_b->isPlaying());
}

TEST_F(SoundManager, NoMusicWhileLoadingOrWhenSwitchedOff)
{
    const std::function<void(bool)> conditions[] = {
        [this](bool on) { m_app.window()->setLoading(on); },
        [this](bool on) { m_app.pipeline()->settings().noMusic = on ? 1 : 0; },
    };
    for (const auto& condition : conditions)
    {
        // The request made under the condition is dropped, not postponed: the slot stays null.
        // Each condition is lifted before the next one is set, so that each is tested alone.
        condition(true);
        m_manager->setMusic(m_a.get());
        EXPECT_EQ(m_manager->music(), nullptr);
        EXPECT_TRUE(m_fake->takeCalls().empty());
        condition(false);
    }
}

TEST_F(SoundManager, PauseMusicPlaysOnlyInPlaceOfAPlayingOne)
{
    m_manager->setPauseMusic(m_a.get());
    EXPECT_EQ(m_manager->pauseMusic(), m_a.get());
    EXPECT_TRUE(m_fake->takeCalls().empty()) << "nothing was playing, so nothing starts";

    // Started directly, not through a slot: the pause music takes over from whatever pause music
    // is playing.
    m_a->play();
    m_manager->setPauseMusic(m_b.get());
    EXPECT_FALSE(m_a->isPlaying());
    EXPECT_TRUE(m_b->isPlaying());

    // While loading, even clearing the slot is ignored, so the second sound stays in it. The same
    // call works once loading is over.
    m_app.window()->setLoading(true);
    m_manager->setPauseMusic(nullptr);
    EXPECT_EQ(m_manager->pauseMusic(), m_b.get());
    m_app.window()->setLoading(false);
    m_manager->setPauseMusic(nullptr);
    EXPECT_EQ(m_manager->pauseMusic(), nullptr);
    EXPECT_FALSE(m_b->isPlaying());
}

TEST_F(SoundManager, TheMusicSlotForgetsADeletedSound)
{
    m_manager->setMusic(m_a.get());
    m_manager->setPauseMusic(m_a.get());
    // One call has to empty both slots, or the manager would keep a pointer to a sound that is
    // gone. The sound itself still belongs to the fixture.
    m_manager->forgetSound(m_a.get());
    EXPECT_EQ(m_manager->music(), nullptr);
    EXPECT_EQ(m_manager->pauseMusic(), nullptr);
}

// The real sound layer on OpenAL Soft's null device: a music file made into
// the current music follows the timeline's position.
class MusicOnTheNullDevice : public mivoTestFixture
{
protected:
    MusicOnTheNullDevice()
    {
        // Has to be set before the audio device is opened, which is why the application is created
        // in the test body. The 1 replaces a value already in the environment.
        setenv("ALSOFT_DRIVERS", "null", 1);
        mivoSoundFileManager::registerLoader(createSoundBankFile);
        mivoSoundFileManager::registerLoader(createWAVSoundFile);
        mivoSoundFileManager::registerLoader(createMP3SoundFile);
    }
    // The loaders are registered through static functions and would otherwise carry over into
    // later tests.
    ~MusicOnTheNullDevice() override { mivoSoundFileManager::clearLoaders(); }
};

TEST_F(MusicOnTheNullDevice, TheMusicFollowsTheTimeline)
{
    // 2400 ms of silence.
    writeFile("mivo/music.mp3", mivoMakeSilentMp3(100, 48000, false));
    {
        mivoTestApp app;
        app.window()->setLoading(false);
        auto* manager = new mivoFMODSoundManager;
        app.pipeline()->setSoundManager(manager);
        ASSERT_NE(manager->system(), nullptr);
        ASSERT_TRUE(manager->system()->hasOutput());

        mivoSoundFile* file = app.pipeline()->soundFileManager().getSoundFile("music.mp3");
        ASSERT_NE(file, nullptr);
        auto* music = static_cast<mivoFMODSound*>(file->stream());
        ASSERT_NE(music, nullptr);
        // An MPEG-1 Layer III frame holds 1152 samples, so 100 frames at 48000 Hz last 100 * 1152
        // / 48000 = 2.4 seconds.
        EXPECT_EQ(music->lengthMilliseconds(), 2400u);

        const auto position = [&]
        {
            uint32_t milliseconds = 0;
            EXPECT_EQ(music->system()->position(music->channel(), milliseconds), mivoAudioOk);
            return milliseconds;
        };
        app.timeLine().timeLineAt = 700;
        manager->setMusic(music);
        manager->update();
        EXPECT_TRUE(music->isPlaying());
        // The device keeps playing between the calls, so the position can't be compared exactly; a
        // second of slack is allowed above 700.
        EXPECT_GE(position(), 700u);
        EXPECT_LT(position(), 1700u);

        // The timeline jumps past the music's end: the music wraps round.
        app.timeLine().timeLineAt = 3000;
        // Sent to the sound itself, because setMusic() with the current music does not seek. The
        // wrapped position is 3000 - 2400 = 600 ms.
        music->setPosition(app.timeLine().timeLineAt);
        EXPECT_GE(position(), 600u);
        EXPECT_LT(position(), 1600u);

        // A paused channel stands still, so here the position can be compared exactly. Being
        // paused also counts as not playing.
        music->setPaused(true);
        music->setPosition(1800);
        EXPECT_EQ(position(), 1800u);
        EXPECT_FALSE(music->isPlaying());
    }
    // The pipeline stopped the music and deleted the manager before the
    // sound file and its stream went.
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
