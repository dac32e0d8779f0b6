/*
 * Tests the sound manager and its sounds against a fake audio layer that notes each call as text,
 * so the exact calls and their order can be compared. takeCalls hands over the calls noted since
 * it was last asked, and the tests use it both to check a step and to discard the calls that led
 * up to it. Entries in failures make a named step return an error, whose log line is then looked
 * up. The fixture, the manager and the sounds share the fake, so it can still be questioned after
 * any of them is gone.
 */
#include "media/mivoFMODSoundManager.h"

#include "core/mivoLog.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using Calls = std::vector<std::string>;

class FMODSoundManager : public mivoTestFixture
{
protected:
    std::unique_ptr<mivoFMODSoundManager> makeManager()
    {
        // The factory hands the manager the fixture's own fake, not a new one, so what a test sets
        // on m_fake before this call already affects start-up.
        return std::make_unique<mivoFMODSoundManager>(mivoFakeAudioSystem::factoryFor(m_fake));
    }

    std::shared_ptr<mivoFakeAudioSystem> m_fake = std::make_shared<mivoFakeAudioSystem>();
};

TEST_F(FMODSoundManager, StartsTheSystemWithSixteenChannelsAndClosesIt)
{
    {
        // The manager lives in an inner block so that its destructor runs before the last checks;
        // the fake, held by the fixture, is still there to report "close".
        auto manager = makeManager();
        EXPECT_EQ(manager->system(), m_fake.get());
        EXPECT_EQ(m_fake->takeCalls(), (Calls{"version", "initialize 16"}));
        manager->update();
        EXPECT_EQ(m_fake->takeCalls(), (Calls{"update"}));
    }
    EXPECT_EQ(m_fake->takeCalls(), (Calls{"close"}));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos);
}

TEST_F(FMODSoundManager, AnOldVersionIsRefusedWithOctalNumbers)
{
    // The log prints versions in octal: 0x40626 appears as 1003046, one below the required
    // 1003047.
    m_fake->reportedVersion = 0x40626;
    {
        auto manager = makeManager();
        EXPECT_EQ(manager->system(), nullptr);
        // The version is asked first, and a refused one ends start-up there: the system is never
        // initialised, which is also why no "close" follows when the manager goes.
        EXPECT_EQ(m_fake->takeCalls(), (Calls{"version"}));

        // The manager lives on without a system: nothing reaches the layer.
        manager->update();
        std::unique_ptr<mivoSound> sound(manager->createStream("mivo/music.mp3"));
        // Callers get a sound object even when there is no system, so they can use it without a
        // null check; its calls simply do nothing.
        ASSERT_NE(sound, nullptr);
        sound->play();
        sound->setPosition(100);
        EXPECT_FALSE(sound->isPlaying());
    }
    EXPECT_TRUE(m_fake->takeCalls().empty());
    const std::string log = logText();
    EXPECT_NE(log.find("mivoEngine v2.8 ERROR: Error!  You are using an old version of FMOD1003046 This program "
                       "requires1003047<br>"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("mivoEngine v2.8: mivoFMODSoundManager initializeSoundManager() error!"), std::string::npos);
}

TEST_F(FMODSoundManager, FailedStartUpStepsAreLogged)
{
    struct Case
    {
        std::string step;
        mivoAudioResult result;
        const char* message;
    };
    const Case cases[] = {
        {"create", mivoAudioOutputError, "FMOD error! (8) the output device refused the request"},
        {"version", mivoAudioNotInitialized, "FMOD error! (6) the sound system is not initialised"},
        {"initialize", mivoAudioInvalidParameter, "FMOD error! (4) invalid parameter"},
    };
    for (const Case& test : cases)
    {
        mivoLogReopen();
        // Each case gets its own fake, so a failure set for one step doesn't carry over into the
        // next.
        auto fake = std::make_shared<mivoFakeAudioSystem>();
        fake->failures[test.step] = test.result;
        mivoFMODSoundManager manager(
            [&](std::shared_ptr<mivoAudioSystem>& out)
            {
                // The system is handed out even when the step "create" fails, so the manager has
                // to go by the result and not by whether the pointer is set.
                out = fake;
                return test.step == "create" ? test.result : mivoAudioOk;
            });
        EXPECT_EQ(manager.system(), nullptr) << test.step;
        manager.update();
        const std::string log = logText();
        EXPECT_NE(log.find(test.message), std::string::npos) << test.step << "\n" << log;
        EXPECT_NE(log.find("mivoFMODSoundManager initializeSoundManager() error!"), std::string::npos);
    }
}

TEST_F(FMODSoundManager, AFailedSoundIsLoggedAndDoesNothing)
{
    auto manager = makeManager();
    // Discards the start-up calls, so that the loop below sees only those of the sound.
    m_fake->takeCalls();
    // The line names the file; a decoding the program's end stopped is no error.
    const std::pair<mivoAudioResult, const char*> cases[] = {
        {mivoAudioFileNotFound, "mivoEngine v2.8 ERROR: FMOD error! (1) file not found: mivo/music.wav<br>\n"},
        {mivoAudioStopped,
         "mivoEngine v2.8: sound not made, stopped, the program was asked to end: mivo/music.wav<br>\n"},
    };
    for (const auto& [result, line] : cases)
    {
        SCOPED_TRACE(line);
        clearLog();
        m_fake->failures["createSound"] = result;
        std::unique_ptr<mivoSound> sound(manager->createSound("mivo/music.wav"));
        ASSERT_NE(sound, nullptr);
        sound->play();
        sound->setVolume(0.5f);
        sound->stop();
        EXPECT_FALSE(sound->isPlaying());
        // One attempt and nothing more: play, setVolume and stop reach no layer without a sound
        // behind them, and the destructor has nothing to release.
        EXPECT_EQ(m_fake->takeCalls(), (Calls{"createSound mivo/music.wav 1"}));
        EXPECT_EQ(logText(), line);
    }
}

// Builds a sound directly on the fake, without a manager, and checks that its length is asked for
// as soon as it is made.
class FMODSound : public FMODSoundManager
{
protected:
    void SetUp() override
    {
        m_sound = std::make_unique<mivoFMODSound>(m_fake, "mivo/music.mp3");
        EXPECT_EQ(m_fake->takeCalls(), (Calls{"createSound mivo/music.mp3 1", "soundLength 1"}));
    }

    // Starts the sound and drops the calls this made, so a test's expected list begins with the
    // step it is about.
    mivoAudioChannel playing()
    {
        m_sound->play();
        m_fake->takeCalls();
        return m_sound->channel();
    }

    std::unique_ptr<mivoFMODSound> m_sound;
};

TEST_F(FMODSound, SetPositionWrapsAndClampsAroundAPause)
{
    EXPECT_EQ(m_sound->lengthMilliseconds(), 60000u);
    // Positions past the 60000 ms length wrap round: 70000 gives 10000 and 120001 gives 1. The
    // length itself stays 60000 instead of wrapping to 0, and negative positions become 0.
    const std::pair<int32_t, uint32_t> cases[] = {{70000, 10000}, {-5, 0},     {60000, 60000},
                                                  {59999, 59999}, {120001, 1}, {0, 0}};
    const mivoAudioChannel channel = playing();
    const std::string c = std::to_string(channel);
    for (const auto& [requested, expected] : cases)
    {
        m_sound->setPosition(requested);
        // A running channel is paused, moved and resumed, in that order, and its state is asked
        // first so that a channel paused by the caller isn't started by a seek.
        EXPECT_EQ(m_fake->takeCalls(),
                  (Calls{"paused " + c, "setPaused " + c + " 1", "setPosition " + c + " " + std::to_string(expected),
                         "setPaused " + c + " 0"}))
            << requested;
    }

    // A paused channel is only moved.
    m_sound->setPaused(true);
    m_fake->takeCalls();
    m_sound->setPosition(500);
    EXPECT_EQ(m_fake->takeCalls(), (Calls{"paused " + c, "setPosition " + c + " 500"}));
}

TEST_F(FMODSound, AFailedSeekStillResumesTheChannel)
{
    const mivoAudioChannel channel = playing();
    m_fake->failures["setPosition"] = mivoAudioInvalidPosition;
    m_sound->setPosition(100);
    // The pause made for the seek must be undone even when the move fails, or one bad position
    // would silence the sound for good.
    EXPECT_FALSE(m_fake->channels.at(channel).paused);
    EXPECT_TRUE(m_sound->isPlaying());
    EXPECT_NE(logText().find("FMOD error! (5) position beyond the end of the sound"), std::string::npos);
}

TEST_F(FMODSound, ALengthOfZeroSeeksToTheStart)
{
    // Must be set before the sound is made, since the length is asked for at construction.
    // Wrapping takes a remainder by the length, which has no value for 0, so every position must
    // become 0.
    m_fake->soundLengthMs = 0;
    mivoFMODSound empty(m_fake, "mivo/empty.wav");
    empty.play();
    empty.setPosition(500);
    EXPECT_EQ(m_fake->channels.at(empty.channel()).position, 0u);
}

TEST_F(FMODSound, SpeedScalesTheDefaultFrequency)
{
    m_sound->setSpeed(0.5f);
    EXPECT_TRUE(m_fake->takeCalls().empty()) << "no channel yet";
    const mivoAudioChannel channel = playing();
    m_sound->setSpeed(0.5f);
    // Speed is a factor on the sound's own frequency, here 0.5 * 44100 = 22050, and is not built
    // up from the last speed set.
    EXPECT_EQ(m_fake->takeCalls(),
              (Calls{"soundDefaultFrequency 1", "setFrequency " + std::to_string(channel) + " 22050"}));
    m_sound->setSpeed(0.0f);
    EXPECT_EQ(m_fake->channels.at(channel).frequency, 0.0f);
}

TEST_F(FMODSound, PlayingPausingAndStopping)
{
    EXPECT_FALSE(m_sound->isPlaying());
    m_sound->play();
    const mivoAudioChannel first = m_sound->channel();
    EXPECT_TRUE(m_sound->isPlaying());
    m_sound->setVolume(0.25f);
    EXPECT_EQ(m_fake->channels.at(first).volume, 0.25f);

    // Playing again stops the earlier playback instead of leaving it looping.
    m_sound->play();
    const mivoAudioChannel second = m_sound->channel();
    EXPECT_NE(second, first);
    EXPECT_EQ(m_fake->channels.count(first), 0u);

    m_sound->setPaused(true);
    EXPECT_FALSE(m_sound->isPlaying());
    m_fake->takeCalls();
    m_sound->stop();
    const std::string c = std::to_string(second);
    // isPlaying of the sound is false while it is paused, so stop can't rely on it; it asks the
    // layer about the channel instead.
    EXPECT_EQ(m_fake->takeCalls(), (Calls{"isPlaying " + c, "stop " + c})) << "a paused playback stops too";
    EXPECT_FALSE(m_sound->isPlaying());
    // Zero stands for no channel, and the calls that follow must see it and leave the layer alone.
    EXPECT_EQ(m_sound->channel(), 0u);

    m_sound->setPaused(false);
    m_sound->setVolume(1.0f);
    m_sound->setPosition(10);
    m_sound->stop();
    EXPECT_TRUE(m_fake->takeCalls().empty()) << "a stopped sound has no channel";

    m_sound->playAt(12345);
    EXPECT_EQ(m_fake->channels.at(m_sound->channel()).position, 12345u);
    EXPECT_EQ(m_sound->name(), "");
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(FMODSound, ATakenChannelIsReportedAndNotPlaying)
{
    const mivoAudioChannel channel = playing();
    m_fake->channels.erase(channel); // another sound took it
    EXPECT_FALSE(m_sound->isPlaying());
    EXPECT_NE(logText().find("FMOD error! (3) invalid handle"), std::string::npos);
    // Losing its channel doesn't spoil the sound: playing again gets a new one.
    m_sound->play();
    EXPECT_TRUE(m_sound->isPlaying());
}

TEST_F(FMODSound, ReleasesItsSoundAndOutlivesTheManager)
{
    {
        mivoFMODSoundManager manager(mivoFakeAudioSystem::factoryFor(m_fake));
        m_sound->play();
    }
    // Drops the calls of the second manager, including its closing, so that the release is seen
    // alone. The sound holds its own share of the layer and can still release itself after the
    // manager has gone.
    m_fake->takeCalls();
    m_sound.reset();
    EXPECT_EQ(m_fake->takeCalls(), (Calls{"releaseSound 1"}));
    EXPECT_TRUE(m_fake->sounds.empty());
}
} // namespace
