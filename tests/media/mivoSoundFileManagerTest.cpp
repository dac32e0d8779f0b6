#include "media/mivoSoundFileManager.h"

#include "core/mivoLog.h"
#include "media/MpegAudioHeader.h"
#include "media/mivoFMODSoundManager.h"
#include "media/mivoSoundFile.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <typeinfo>

namespace
{
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The application's sound-file manager with the loaders the player
// registers, and a sound manager on a recording sound system.
class SoundFiles : public mivoTestFixture
{
protected:
    SoundFiles()
    {
        mivoSoundFileManager::registerLoader(createSoundBankFile);
        mivoSoundFileManager::registerLoader(createWAVSoundFile);
        mivoSoundFileManager::registerLoader(createMP3SoundFile);
        m_app.pipeline()->setSoundManager(new mivoFMODSoundManager(mivoFakeAudioSystem::factoryFor(m_fake)));
        m_fake->takeCalls();
    }
    ~SoundFiles() override { mivoSoundFileManager::clearLoaders(); }

    mivoSoundFileManager& files() { return m_app.pipeline()->soundFileManager(); }

    std::shared_ptr<mivoFakeAudioSystem> m_fake = std::make_shared<mivoFakeAudioSystem>();
    mivoTestApp m_app;
};

TEST_F(SoundFiles, ARequestedFileIsCachedWithoutAddingReferences)
{
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    mivoSoundFile* file = files().getSoundFile("a.wav");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName(), "mivo/a.wav");
    EXPECT_EQ(files().getSoundFile("a.wav"), file);
    EXPECT_EQ(file->refCount(), 1);

    // Release takes the key as stored: the short name finds nothing.
    files().releaseSoundFile("a.wav");
    EXPECT_EQ(files().count("mivo/a.wav"), 1u);
    EXPECT_EQ(file->refCount(), 1);
    files().releaseSoundFile("mivo/a.wav");
    EXPECT_EQ(files().count("mivo/a.wav"), 0u);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(SoundFiles, EachLoaderRecognisesItsFiles)
{
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("mivo/wave.mp3", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("mivo/a.mp3", mivoMakeSilentMp3(3, 48000, false));
    writeFile("mivo/riff.wav", "RIFF\x04\0\0\0AVI LIST");
    writeFile("mivo/short.wav", "RIFF");
    writeFile("mivo/notes.txt", "some words that hold no MPEG frame header");
    writeFile("mivo/upper.BNK", "");

    struct Case
    {
        const char* name;
        const std::type_info* kind; // null: no loader accepts it
    };
    const Case cases[] = {
        {"a.wav", &typeid(mivoWAVSoundFile)},
        {"wave.mp3", &typeid(mivoWAVSoundFile)}, // the WAV loader runs first
        {"a.mp3", &typeid(mivoMP3SoundFile)},
        {"missing.bnk", &typeid(mivoSCREAMSoundBankFile)}, // a bank by its name alone
        {"upper.BNK", nullptr},
        {"riff.wav", nullptr},
        {"short.wav", nullptr},
        {"notes.txt", nullptr},
        {"", nullptr},
    };
    for (const Case& test : cases)
    {
        mivoSoundFile* file = files().getSoundFile(test.name);
        if (!test.kind)
        {
            EXPECT_EQ(file, nullptr) << test.name;
            EXPECT_EQ(files().count(std::string("mivo/") + test.name), 0u) << test.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << test.name;
        EXPECT_EQ(typeid(*file), *test.kind) << test.name;
        EXPECT_EQ(file->load(), file);
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(SoundFiles, AMissingFileIsReportedByTheWAVAndTheMP3Loader)
{
    EXPECT_EQ(files().getSoundFile("missing.mp3"), nullptr);
    EXPECT_EQ(occurrences(logText(), "mivoEngine v2.8 ERROR: Sound file does not exist :mivo/missing.mp3<br>"), 2u);
    EXPECT_TRUE(files().empty());
}

TEST_F(SoundFiles, TheStreamIsMadeOnceAndTheBankHasNone)
{
    writeFile("mivo/a.mp3", mivoMakeSilentMp3(3, 48000, false));
    mivoSoundFile* file = files().getSoundFile("a.mp3");
    ASSERT_NE(file, nullptr);
    mivoSound* stream = file->stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file->stream(), stream);
    EXPECT_EQ(m_fake->createdSounds, 1);
    EXPECT_EQ(m_fake->sounds.begin()->second, "mivo/a.mp3");

    EXPECT_EQ(files().getSoundFile("music.bnk")->stream(), nullptr);

    // Releasing the file releases its stream, and the music slot forgets it.
    m_app.window()->setLoading(false);
    m_app.pipeline()->soundManager()->setMusic(stream);
    files().releaseSoundFile("mivo/a.mp3");
    EXPECT_TRUE(m_fake->sounds.empty());
    EXPECT_EQ(m_app.pipeline()->soundManager()->music(), nullptr);
}

TEST_F(SoundFiles, WithoutASoundManagerThereIsNoStreamYet)
{
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    mivoSoundManager* manager = m_app.pipeline()->soundManager();
    m_app.pipeline()->setSoundManager(nullptr);
    mivoSoundFile* file = files().getSoundFile("a.wav");
    EXPECT_EQ(file->stream(), nullptr);
    m_app.pipeline()->setSoundManager(manager);
    EXPECT_NE(file->stream(), nullptr);
}

TEST_F(SoundFiles, AStaleFileIsReloadedAndTheOldOneStaysUsable)
{
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    mivoSoundFile* old = files().getSoundFile("a.wav");
    old->addRef(); // a second holder
    mivoSound* oldStream = old->stream();
    old->markStale();

    mivoSoundFile* fresh = files().getSoundFile("a.wav");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(fresh->isStale());
    EXPECT_EQ(fresh->refCount(), 3) << "its own reference and the two of the old file";
    EXPECT_EQ(files().at("mivo/a.wav"), fresh);
    // The old file's holders still reach it and its stream.
    EXPECT_EQ(old->fileName(), "mivo/a.wav");
    EXPECT_EQ(old->stream(), oldStream);
    oldStream->play();
    EXPECT_TRUE(oldStream->isPlaying());

    // A stale file that no longer loads leaves the cache.
    fresh->markStale();
    std::filesystem::remove("mivo/a.wav");
    EXPECT_EQ(files().getSoundFile("a.wav"), nullptr);
    EXPECT_EQ(files().count("mivo/a.wav"), 0u);
}

TEST_F(SoundFiles, AReplacedFileGoesWithTheLastReferenceTakenOnIt)
{
    writeFile("mivo/a.mp3", mivoMakeSilentMp3(3, 48000, false));
    // A holder that reloads its file again and again, giving back the
    // reference of the file it held each time.
    mivoSoundFile* file = files().getSoundFile("a.mp3");
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_NE(file->stream(), nullptr);
        file->markStale();
        mivoSoundFile* fresh = files().getSoundFile("a.mp3");
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(m_fake->sounds.size(), 1u) << "the old file and its stream stay until it is given back";
        files().releaseSoundFile("mivo/a.mp3");
        EXPECT_TRUE(m_fake->sounds.empty()) << "the old file went with its stream";
        EXPECT_EQ(fresh->refCount(), 1);
        file = fresh;
    }

    // Two references on a file that is replaced: the replaced one goes with
    // the second release, the new one with the third.
    ASSERT_NE(file->stream(), nullptr);
    file->addRef();
    file->markStale();
    mivoSoundFile* fresh = files().getSoundFile("a.mp3");
    ASSERT_NE(fresh->stream(), nullptr);
    EXPECT_EQ(fresh->refCount(), 3);
    const size_t soundsAfter[] = {2, 1, 0};
    for (const size_t sounds : soundsAfter)
    {
        files().releaseSoundFile("mivo/a.mp3");
        EXPECT_EQ(m_fake->sounds.size(), sounds);
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(SoundFiles, CopiesToTheExportDirectoryStayInsideIt)
{
    writeFile("mivo/music/a.mp3", mivoMakeSilentMp3(3, 48000, false));
    writeFile("mivo/b.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("mivo/c.wav", mivoMakeWav(22050, 1, 16, 20, 0));
    writeFile("mivo/d.wav", mivoMakeWav(22050, 1, 16, 30, 0));
    writeFile("out/export/music/.keep", "");
    writeFile("out/PS3_package/GLHB00001/USRDIR/mivo/music/.keep", "");
    files().getSoundFile("music/a.mp3")->setExportName("music/a.mp3");
    files().getSoundFile("b.wav"); // no export name: not copied
    for (const char* name : {"c.wav", "d.wav"})
        ASSERT_NE(files().getSoundFile(name), nullptr);

    struct Case
    {
        const char* exportName;
        bool refused;
    };
    const Case cases[] = {{"../c.wav", true},  {"music/../../c.wav", true}, {"/tmp/c.wav", true},
                          {"..\\c.wav", true}, {"C:\\c.wav", true},         {"c..v2.wav", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.exportName);
        clearLog();
        files().at("mivo/c.wav")->setExportName(c.exportName);
        files().copyToExportDirectory("out/export/");
        EXPECT_EQ(logCount("ERROR: copyToExportDirectory(): export name leaves the export directory: " +
                           std::string(c.exportName)),
                  c.refused ? 1 : 0);
    }
    EXPECT_EQ(readFile("out/export/music/a.mp3"), readFile("mivo/music/a.mp3"));
    EXPECT_EQ(readFile("out/PS3_package/GLHB00001/USRDIR/mivo/music/a.mp3"), readFile("mivo/music/a.mp3"));
    EXPECT_EQ(readFile("out/export/c..v2.wav"), readFile("mivo/c.wav"));
    EXPECT_FALSE(std::filesystem::exists("out/c.wav"));
    EXPECT_FALSE(std::filesystem::exists("c.wav"));
    EXPECT_FALSE(std::filesystem::exists("out/export/b.wav"));

    // A file that already is its export copy is not copied onto itself.
    files().at("mivo/d.wav")->setExportName("d.wav");
    files().copyToExportDirectory("mivo/");
    EXPECT_EQ(readFile("mivo/d.wav"), mivoMakeWav(22050, 1, 16, 30, 0));
    EXPECT_FALSE(std::filesystem::exists("PS3_package/GLHB00001/USRDIR/mivo/d.wav"));
}

TEST_F(SoundFiles, NamesThatLeaveTheWorkingDirectoryAreRefused)
{
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("b.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("mivo/x/other.wav", "");
    EXPECT_EQ(files().getSoundFile("../../a.wav"), nullptr);
    EXPECT_NE(logText().find("ERROR: sound file path leaves the data directory: mivo/../../a.wav"), std::string::npos);
    EXPECT_NE(files().getSoundFile("../b.wav"), nullptr);
    EXPECT_NE(files().getSoundFile("x/../a.wav"), nullptr);
    EXPECT_NE(files().getSoundFile("/a.wav"), nullptr) << "stays relative: mivo//a.wav";
}

TEST(MpegAudioHeaderWord, EveryFieldMustHoldAValidValue)
{
    const uint32_t valid = mivoSilentMp3Header(48000, false);
    struct Case
    {
        const char* what;
        uint32_t clear; // bits cleared from the valid word
        uint32_t set;   // then bits set
        bool isValid;
    };
    const Case cases[] = {
        {"the valid word", 0, 0, true},
        {"a sync bit missing", 1u << 21, 0, false},
        {"MPEG 2.5", 3u << 19, 0, true},
        {"reserved version", 3u << 19, 1u << 19, false},
        {"MPEG-2", 3u << 19, 2u << 19, true},
        {"reserved layer", 3u << 17, 0, false},
        {"Layer I", 0, 3u << 17, true},
        {"free-format bitrate", 15u << 12, 0, false},
        {"bitrate index 15", 0, 15u << 12, false},
        {"bitrate index 14", 15u << 12, 14u << 12, true},
        {"reserved sample rate", 0, 3u << 10, false},
        {"stereo", 3u << 6, 0, true},
        {"emphasis 1", 0, 1, true},
        {"emphasis 2", 0, 2, false},
        {"emphasis 3", 0, 3, true},
        {"padding, private, copyright, original and no CRC", 0, (1u << 16) | 0x30C, true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MpegAudioHeader::isValid((valid & ~test.clear) | test.set), test.isValid) << test.what;
}

class MpegAudioHeaderFile : public mivoTestFixture
{
};

TEST_F(MpegAudioHeaderFile, OnlyHeadersAtOffsetsDivisibleByFourAreFound)
{
    const std::string frames = mivoMakeSilentMp3(2, 48000, false);
    const std::pair<std::string, bool> cases[] = {
        {frames, true},
        {std::string(10, 'x') + frames.substr(0, 6), false}, // a short tag moves the header to byte 10
        {std::string(12, 'x') + frames.substr(0, 6), true},
        {std::string(12, 'x') + frames.substr(0, 3), false}, // a header cut short at the end
        {"", false},
    };
    int index = 0;
    for (const auto& [bytes, found] : cases)
    {
        const std::string path = "file" + std::to_string(index++) + ".mp3";
        writeFile(path, bytes);
        MpegAudioHeader header;
        EXPECT_EQ(header.read(path), found) << path;
        if (found)
        {
            EXPECT_EQ(header.word(), mivoSilentMp3Header(48000, false));
        }
    }
    EXPECT_FALSE(MpegAudioHeader().read("missing.mp3"));
}

// Files that pass their loader's check but hold no playable sound, through
// the real sound layer.
class CorruptSoundFiles : public mivoTestFixture
{
protected:
    CorruptSoundFiles()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        mivoSoundFileManager::registerLoader(createSoundBankFile);
        mivoSoundFileManager::registerLoader(createWAVSoundFile);
        mivoSoundFileManager::registerLoader(createMP3SoundFile);
    }
    ~CorruptSoundFiles() override { mivoSoundFileManager::clearLoaders(); }
};

TEST_F(CorruptSoundFiles, GiveALoggedErrorAndASoundThatDoesNothing)
{
    std::string wav = mivoMakeWav(22050, 1, 16, 100, 0);
    wav[22] = 5; // five channels
    writeFile("mivo/bad.wav", wav);
    writeFile("mivo/bad.mp3", mivoMakeSilentMp3(1, 48000, false).substr(0, 200));
    mivoTestApp app;
    app.window()->setLoading(false);
    app.pipeline()->setSoundManager(new mivoFMODSoundManager);
    for (const char* name : {"bad.wav", "bad.mp3"})
    {
        mivoLogReopen();
        mivoSoundFile* file = app.pipeline()->soundFileManager().getSoundFile(name);
        ASSERT_NE(file, nullptr) << name;
        mivoSound* stream = file->stream();
        ASSERT_NE(stream, nullptr) << name;
        EXPECT_NE(logText().find("ERROR: FMOD error! (2) unsupported or corrupt sound file"), std::string::npos)
            << name << "\n"
            << logText();
        app.pipeline()->soundManager()->setMusic(stream);
        stream->setSpeed(0.5f);
        stream->setPosition(100);
        EXPECT_FALSE(stream->isPlaying()) << name;
    }
}
} // namespace
