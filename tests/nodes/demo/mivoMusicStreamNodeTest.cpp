/*
 * Runs a mivoMusicStreamNode against a fake sound system and checks when it loads, starts, keeps,
 * replaces and stops the music. A test sets attributes and the fake timeline's time, then frame()
 * evaluates the scene's roots; the node loads its file through the pipeline's sound-file manager
 * and, with "ps" on, makes its sound the sound manager's current music. Results are read back from
 * the node, from the manager and from the calls and channel positions the fake recorded.
 */
#include "nodes/demo/mivoMusicStreamNode.h"

#include "core/mivoPath.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoFMODSoundManager.h"
#include "media/mivoSoundFile.h"
#include "media/mivoSoundFileManager.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestDirectory.h"

#include <memory>

namespace
{
// "fn" names only the folder; the node adds the file name itself, so "music" leads to this path
// and "music2" to the same file name under "music2/".
const std::string kMusic = "music/composer_-_glass_harbour.mp3";

// A music node in a scene, the player's sound-file loaders and a sound
// manager on a recording sound system; the music lies where the loader opens
// it, under "mivo/".
class MusicStream : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        // The loaders are registered statically and not per fixture, which is why TearDown clears
        // them again.
        mivoSoundFileManager::registerLoader(createSoundBankFile);
        mivoSoundFileManager::registerLoader(createWAVSoundFile);
        mivoSoundFileManager::registerLoader(createMP3SoundFile);
        m_manager = new mivoFMODSoundManager(mivoFakeAudioSystem::factoryFor(m_fake));
        m_app.pipeline()->setSoundManager(m_manager);
        writeFile("mivo/" + kMusic, mivoMakeSilentMp3(4, 48000, true));
        m_node = new mivoMusicStreamNode("music", &m_scene);
        m_scene.add(m_node);
        setString("fn", "music");
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoSoundFileManager::clearLoaders();
    }

    void setString(const std::string& name, const std::string& value)
    {
        mivoStatus status;
        m_node->findAttribute(name).setString(status, value);
        // Setting the value is followed by marking what depends on it as dirty, so that the next
        // evaluation picks it up.
        m_node->findAttribute(name).propagateDirty();
    }
    void setInt(const std::string& name, int32_t value)
    {
        mivoStatus status;
        m_node->findAttribute(name).setInt(status, value);
        m_node->findAttribute(name).propagateDirty();
    }
    // The frame's pull of the play trigger.
    void frame()
    {
        // The trigger gets a new value every frame, 1, 2, 3 and so on, so the node is evaluated
        // even when the test changed nothing else.
        setInt("t", ++m_tick);
        m_scene.evaluateRoots();
    }
    // Without music this gives 0, the same as music at its start, so the tests seek to times other
    // than 0 to tell the two apart.
    uint32_t musicPosition() const
    {
        const auto* music = static_cast<const mivoFMODSound*>(m_manager->music());
        return music ? m_fake->channels.at(music->channel()).position : 0;
    }

    std::shared_ptr<mivoFakeAudioSystem> m_fake = std::make_shared<mivoFakeAudioSystem>();
    mivoFakeDemoServices m_app;
    mivoFMODSoundManager* m_manager = nullptr;
    mivoNodeContainer m_scene;
    mivoMusicStreamNode* m_node = nullptr;
    int32_t m_tick = 0;
};

TEST_F(MusicStream, LoadsTheMusicAndPlaysItFromTheTimeLinesTime)
{
    ASSERT_EQ(m_scene.evaluationRoots().size(), 1u);
    // "os" is the output that evaluateRoots() pulls; no test has to read it to make the node work.
    EXPECT_EQ(m_scene.evaluationRoots()[0].name(), "os");
    // The time is set before the frame that starts the music, since the start position is taken
    // from it: 12500 here becomes the channel's position.
    m_app.at = 12500;
    setInt("ps", 1);
    frame();
    ASSERT_NE(m_node->soundFile(), nullptr);
    // Not beside the player, the name is asked for as it is, under "mivo/".
    EXPECT_EQ(m_node->fileName(), normalizedPath(kMusic));
    EXPECT_EQ(m_node->soundFile()->fileName(), "mivo/" + normalizedPath(kMusic));
    EXPECT_EQ(m_node->soundFile()->exportName(), kMusic);
    ASSERT_NE(m_node->sound(), nullptr);
    EXPECT_EQ(m_manager->music(), m_node->sound());
    EXPECT_EQ(musicPosition(), 12500u);

    // The same music goes on: it is neither restarted nor moved.
    m_app.at = 20000;
    // Drops the calls of the first frame, so that the list checked below holds only those of the
    // second.
    m_fake->takeCalls();
    frame();
    EXPECT_EQ(m_fake->takeCalls(), std::vector<std::string>{}) << "no call reaches the sound system";
    EXPECT_EQ(musicPosition(), 12500u);
}

TEST_F(MusicStream, TheUserValueIsStoredInTheSound)
{
    setInt("so", 7);
    // The file is loaded and its sound gets the value even though nothing plays: "ps" governs the
    // playing, not the loading.
    frame();
    ASSERT_NE(m_node->sound(), nullptr);
    EXPECT_EQ(m_node->sound()->userValue(), 7);
    EXPECT_EQ(m_manager->music(), nullptr) << "\"ps\" is off";
}

TEST_F(MusicStream, StopsOnlyItsOwnMusic)
{
    writeFile("mivo/other.mp3", mivoMakeSilentMp3(4, 48000, true));
    mivoSoundFile* other = m_app.pipeline()->soundFileManager().getSoundFile("other.mp3");
    ASSERT_NE(other, nullptr);
    // Music set past the node stands for another node's. With "ps" off, the node may stop the
    // current music only if it is its own sound; with "ps" on, it replaces whatever is current.
    m_manager->setMusic(other->stream());
    frame();
    EXPECT_EQ(m_manager->music(), other->stream()) << "another node's music plays on";

    setInt("ps", 1);
    frame();
    EXPECT_EQ(m_manager->music(), m_node->sound());
    setInt("ps", 0);
    frame();
    EXPECT_EQ(m_manager->music(), nullptr);
    EXPECT_FALSE(m_node->sound()->isPlaying());
}

TEST_F(MusicStream, NothingHappensWhileLoadingOrWithoutASoundManager)
{
    setInt("ps", 1);
    m_app.loading = true;
    frame();
    EXPECT_EQ(m_manager->music(), nullptr);
    m_app.loading = false;
    // The start was put off by the loading, and the music then begins at the time of the frame
    // that starts it, 3000, not at the time "ps" was switched on.
    m_app.at = 3000;
    frame();
    EXPECT_EQ(m_manager->music(), m_node->sound());
    EXPECT_EQ(musicPosition(), 3000u);

    // The order matters: first the node that uses the manager's sound goes, then the pipeline lets
    // go of the manager, and only then is it deleted, so that neither is left with a dangling
    // pointer.
    m_scene.clear();
    m_app.pipeline()->setSoundManager(nullptr);
    delete m_manager;
    m_manager = nullptr;
    m_node = new mivoMusicStreamNode("silent", &m_scene);
    m_scene.add(m_node);
    setString("fn", "music");
    setInt("ps", 1);
    frame();
    EXPECT_EQ(m_node->soundFile(), nullptr);
    EXPECT_EQ(m_node->sound(), nullptr);
}

// Music the settings switched off ("noMusic") is neither loaded nor looked
// for: a production without its music file reports nothing missing.
TEST_F(MusicStream, MusicSwitchedOffIsNeitherLoadedNorMissed)
{
    m_app.pipeline()->settings().noMusic = 1;
    // Setting up the fixture may have left calls and log lines; both are emptied so that the
    // checks at the end see only what the node causes.
    m_fake->takeCalls();
    clearLog();
    setInt("ps", 1);
    // "music" has a file on disk and "missing" has none. The same silent result for both shows
    // that the setting is honoured before the file is looked for.
    for (const char* folder : {"music", "missing"})
    {
        setString("fn", folder);
        frame();
        EXPECT_EQ(m_node->soundFile(), nullptr) << folder;
        EXPECT_EQ(m_node->sound(), nullptr) << folder;
        EXPECT_EQ(m_manager->music(), nullptr) << folder;
    }
    EXPECT_EQ(m_fake->takeCalls(), std::vector<std::string>{}) << "no call reaches the sound system";
    EXPECT_EQ(logText(), "");
}

TEST_F(MusicStream, AChangedFolderLoadsTheNewFileBeforeTheOldGoes)
{
    setInt("ps", 1);
    frame();
    mivoSound* first = m_node->sound();
    ASSERT_NE(first, nullptr);
    // A reference held under the exact name the node keeps, so that its
    // release can be seen.
    mivoSoundFileManager& files = m_app.pipeline()->soundFileManager();
    // A copy, because the node's own name changes once "music2" is loaded, while the old name is
    // still needed to look for the entry.
    const std::string held = m_node->fileName();
    files.emplace(held, new mivoSoundFile("held"));

    // A folder without the file makes the load fail: soundFile() turns null, but the node keeps
    // its old name and sound, and the music plays on.
    setString("fn", "missing");
    frame();
    EXPECT_EQ(m_node->soundFile(), nullptr);
    EXPECT_EQ(m_node->sound(), first) << "the previous sound stays";
    EXPECT_EQ(m_node->fileName(), held);
    EXPECT_EQ(files.count(held), 1u) << "nothing is released before a new file is held";
    EXPECT_EQ(m_manager->music(), first);

    writeFile("mivo/music2/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(4, 48000, true));
    setString("fn", "music2");
    frame();
    EXPECT_EQ(m_node->fileName(), normalizedPath("music2/composer_-_glass_harbour.mp3"));
    // Only the address is compared, since the old file has been given back by now. Loading the new
    // sound while the old one still exists keeps the two addresses apart.
    EXPECT_NE(m_node->sound(), first);
    EXPECT_EQ(files.count(held), 0u) << "the old file is given back";
    EXPECT_EQ(m_manager->music(), m_node->sound());
}

TEST_F(MusicStream, AFileInTheDataDirectoryIsAskedForByItsFullName)
{
    // Found on disk beside the player, the name is resolved there; the
    // sound-file manager then looks for it under "mivo/" + that name.
    writeFile(kMusic, "not read");
    frame();
    EXPECT_EQ(m_node->fileName(), normalizedPath(m_app.dataDirectory()) + normalizedPath(kMusic));
}
} // namespace
