/*
 * Checks how sound files are found, cached, replaced and released, and how MPEG audio headers are
 * read. A request goes to the manager, which puts mivo/ in front of the name, tries the registered
 * loaders in turn and keeps the accepted file under the full path. The file makes its stream on
 * first use, through the pipeline's sound manager. The SoundFiles fixture puts a recording sound
 * system behind that manager, so the list of live sounds shows which files still exist;
 * CorruptSoundFiles uses the real layer. Loaders are registered by static calls, so the fixtures
 * that add them also clear them.
 */
#include "media/mivoSoundFileManager.h"

#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoPath.h"
#include "media/MpegAudioHeader.h"
#include "media/mivoFMODSoundManager.h"
#include "media/mivoImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoSoundFile.h"
#include "platform/mivoAudioSystem.h"
#include "platform/mivoPlatformAviReader.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoMediaFixture.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPipe.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <typeinfo>

namespace
{
// The application's sound-file manager with the loaders the player
// registers, and a sound manager on a recording sound system.
class SoundFiles : public mivoTestFixture
{
protected:
    SoundFiles()
    {
        // The order counts: the WAV loader stands before the MP3 loader, so WAV data under an .mp3
        // name becomes a WAV file.
        mivoSoundFileManager::registerLoader(createSoundBankFile);
        mivoSoundFileManager::registerLoader(createWAVSoundFile);
        mivoSoundFileManager::registerLoader(createMP3SoundFile);
        m_app.pipeline()->setSoundManager(new mivoFMODSoundManager(mivoFakeAudioSystem::factoryFor(m_fake)));
        m_fake->takeCalls();
    }
    // Without this the next fixture would register the three loaders on top of these. The body
    // runs before m_app is destroyed, so files that are still cached go after the loader list is
    // empty.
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
    // A second request returns the cached object and leaves the count at 1, so one release is
    // enough to drop the file however often it was asked for.
    EXPECT_EQ(files().getSoundFile("a.wav"), file);
    EXPECT_EQ(file->refCount(), 1);

    // Release takes the key as stored: the short name finds nothing.
    files().releaseSoundFile("a.wav");
    EXPECT_EQ(files().count("mivo/a.wav"), 1u);
    EXPECT_EQ(file->refCount(), 1);
    files().releaseSoundFile("mivo/a.wav");
    EXPECT_EQ(files().count("mivo/a.wav"), 0u);
    // The release with the short name, which matched no key, must not be logged as an error
    // either.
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
        const char* logged;         // the one line a refused file gives
    };
    // Content decides for WAV and MP3, the name for a bank: missing.bnk is taken though no such
    // file exists. upper.BNK is not taken as a bank, so the capitals matter, and it ends as an
    // empty file. The empty name becomes the path mivo/, which is a folder.
    const Case cases[] = {
        {"a.wav", &typeid(mivoWAVSoundFile), nullptr},
        {"wave.mp3", &typeid(mivoWAVSoundFile), nullptr}, // the WAV loader runs first
        {"a.mp3", &typeid(mivoMP3SoundFile), nullptr},
        {"missing.bnk", &typeid(mivoSCREAMSoundBankFile), nullptr}, // a bank by its name alone
        {"upper.BNK", nullptr, "ERROR: sound file is empty: mivo/upper.BNK"},
        {"riff.wav", nullptr, "ERROR: sound file is neither WAV nor MPEG audio: mivo/riff.wav"},
        {"short.wav", nullptr, "ERROR: sound file is neither WAV nor MPEG audio: mivo/short.wav"},
        {"notes.txt", nullptr, "ERROR: sound file is neither WAV nor MPEG audio: mivo/notes.txt"},
        {"", nullptr, "ERROR: sound file cannot be read: mivo/: not a regular file (a folder)"},
    };
    for (const Case& test : cases)
    {
        clearLog();
        mivoSoundFile* file = files().getSoundFile(test.name);
        // The whole log is compared, so an extra line fails as well as a missing one; hence the
        // log is cleared for each case.
        EXPECT_EQ(logLines(), test.logged ? std::vector<std::string>{test.logged} : std::vector<std::string>{})
            << test.name;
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
}

TEST_F(SoundFiles, ACutMusicFileIsReportedAndStillPlays)
{
    const std::string whole = mivoMakeSilentMp3(6, 48000, true);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* logged; // null: nothing
    };
    // A frame here has 384 bytes. Taking 100 off leaves the sixth frame 100 short. Taking 383 off
    // leaves 5 * 384 + 1 = 1921 bytes, and one byte is no frame header, so nothing is reported.
    // TAG and 125 spaces make the 128 bytes of an ID3v1 tag, which must not pass for a cut frame.
    const Case cases[] = {
        {"whole.mp3", whole, nullptr},
        {"cut.mp3", whole.substr(0, whole.size() - 100),
         "WARNING: sound file is cut short: mivo/cut.mp3 (its last MPEG audio frame lacks 100 bytes)"},
        {"cutHeader.mp3", whole.substr(0, whole.size() - 383), nullptr}, // ends after whole frames and a stray byte
        {"tagged.mp3", whole + "TAG" + std::string(125, ' '), nullptr},
    };
    for (const Case& test : cases)
    {
        clearLog();
        writeFile(std::string("mivo/") + test.name, test.bytes);
        mivoSoundFile* file = files().getSoundFile(test.name);
        ASSERT_NE(file, nullptr) << test.name;
        // The stream is made before the log is read, so the comparison covers both the loading and
        // the creation of the sound.
        EXPECT_NE(file->stream(), nullptr) << test.name;
        EXPECT_EQ(logLines(), test.logged ? std::vector<std::string>{test.logged} : std::vector<std::string>{})
            << test.name;
    }
}

// Each loader tries the file in turn; the manager names it once, with the
// system's cause.
TEST_F(SoundFiles, AMissingFileIsNamedOnce)
{
    clearLog();
    EXPECT_EQ(files().getSoundFile("missing.mp3"), nullptr);
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "ERROR: Sound file does not exist :mivo/missing.mp3: No such file or directory"});
    // A repeat would be counted, not written.
    EXPECT_EQ(logCount("Sound file does not exist :mivo/missing.mp3"), 1);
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
    // The file has one reference, so this deletes it and its stream. The music slot must be
    // emptied on the way, or it would keep a pointer to a deleted sound.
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
    // The null result is not remembered: once a manager is back, the same file makes its stream on
    // the next call.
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
    // Releases go by key and reach the new file, so it has to carry the references given out on
    // the old one: 1 of its own + 2 = 3.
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

// A release names no object: whoever gives a reference back, a file that a
// reload replaced stays usable while any reference on its key is out, and
// goes with the last of them. Each file's stream stands for the file.
TEST_F(SoundFiles, AReplacedFileStaysWhileAnyReferenceOnItsKeyIsOut)
{
    writeFile("mivo/a.mp3", mivoMakeSilentMp3(3, 48000, false));
    {
        SCOPED_TRACE("one holder from before the reload, one from after");
        mivoSoundFile* old = files().getSoundFile("a.mp3");
        mivoSound* oldStream = old->stream();
        old->markStale();
        mivoSoundFile* reloaded = files().getSoundFile("a.mp3");
        ASSERT_NE(reloaded, old);
        ASSERT_NE(reloaded->stream(), nullptr);
        EXPECT_EQ(reloaded->refCount(), 2);

        // The count goes from 2 to 1. The release may come from either holder, so both files and
        // both streams stay until the second one brings it to 0.
        files().releaseSoundFile("mivo/a.mp3");
        ASSERT_EQ(m_fake->sounds.size(), 2u) << "a holder's file went while it may still be in use";
        EXPECT_EQ(old->fileName(), "mivo/a.mp3");
        EXPECT_EQ(old->stream(), oldStream);
        EXPECT_EQ(files().at("mivo/a.mp3"), reloaded);

        files().releaseSoundFile("mivo/a.mp3");
        EXPECT_TRUE(m_fake->sounds.empty());
        EXPECT_TRUE(files().empty());
    }
    {
        SCOPED_TRACE("one holder that reloads its file and gives back the reference it held");
        // The manager cannot tell that release from another holder's, so the
        // old files wait for the last.
        mivoSoundFile* file = files().getSoundFile("a.mp3");
        // A round adds 1 for the reload and takes 1 back, so the count ends at 1 each time. The
        // stream is made at the top of the round, for the file about to be replaced, which is why
        // round 1 leaves one live sound, round 2 two and round 3 three.
        for (size_t round = 1; round <= 3; ++round)
        {
            ASSERT_NE(file->stream(), nullptr);
            file->markStale();
            mivoSoundFile* fresh = files().getSoundFile("a.mp3");
            files().releaseSoundFile("mivo/a.mp3");
            EXPECT_EQ(m_fake->sounds.size(), round);
            EXPECT_EQ(fresh->refCount(), 1);
            file = fresh;
        }
        files().releaseSoundFile("mivo/a.mp3");
        EXPECT_TRUE(m_fake->sounds.empty());
    }
    {
        SCOPED_TRACE("a reference taken straight on a replaced file");
        // It is its taker's to give back: the file outlives its key.
        mivoSoundFile* old = files().getSoundFile("a.mp3");
        ASSERT_NE(old->stream(), nullptr);
        old->markStale();
        files().getSoundFile("a.mp3");
        // Taken after the replacement, so it is not among the references that the reload carried
        // over. The two releases by key use up the 2 on the new file, the cache empties, and the
        // old file is left with this 1 until release() is called on it.
        old->addRef();
        files().releaseSoundFile("mivo/a.mp3");
        files().releaseSoundFile("mivo/a.mp3");
        EXPECT_TRUE(files().empty());
        ASSERT_EQ(m_fake->sounds.size(), 1u);
        EXPECT_EQ(old->refCount(), 1);
        old->release();
        EXPECT_TRUE(m_fake->sounds.empty());
    }
    EXPECT_EQ(logCount("ERROR"), 0) << logText();
    {
        SCOPED_TRACE("a manager that goes while a replaced file is held");
        // It deletes the replaced files with its cached ones.
        mivoSoundFileManager manager;
        mivoSoundFile* old = manager.getSoundFile("a.mp3");
        ASSERT_NE(old->stream(), nullptr);
        old->markStale();
        ASSERT_NE(manager.getSoundFile("a.mp3")->stream(), nullptr);
    }
    EXPECT_TRUE(m_fake->sounds.empty());
}

// After a failed reload nothing is cached under the key, yet its references
// are still out: the replaced file waits for the last of them, also when the
// file loads again in between.
TEST_F(SoundFiles, AFileWhoseReloadFailsGoesWithTheLastReferenceOnItsKey)
{
    const std::string bytes = mivoMakeSilentMp3(3, 48000, false);
    writeFile("mivo/a.mp3", bytes);
    mivoSoundFile* old = files().getSoundFile("a.mp3");
    // The key now has 2 references out. They stay out when the reload fails, and a release on the
    // key counts against them although nothing is cached there.
    old->addRef(); // a second holder
    ASSERT_NE(old->stream(), nullptr);
    old->markStale();
    std::filesystem::remove("mivo/a.mp3");
    EXPECT_EQ(files().getSoundFile("a.mp3"), nullptr);
    EXPECT_TRUE(files().empty());
    files().releaseSoundFile("mivo/a.mp3");
    ASSERT_EQ(m_fake->sounds.size(), 1u);

    writeFile("mivo/a.mp3", bytes);
    mivoSoundFile* again = files().getSoundFile("a.mp3");
    ASSERT_NE(again, nullptr);
    // This file makes no stream, so the single live sound checked below still belongs to the old
    // file.
    EXPECT_EQ(again->refCount(), 2) << "its own reference and the one still out on the key";
    files().releaseSoundFile("mivo/a.mp3");
    ASSERT_EQ(m_fake->sounds.size(), 1u) << "the old file went while a reference on its key is out";
    EXPECT_EQ(old->fileName(), "mivo/a.mp3");
    files().releaseSoundFile("mivo/a.mp3");
    EXPECT_TRUE(m_fake->sounds.empty());
    EXPECT_TRUE(files().empty());

    // With every reference given back, a failed reload leaves nothing.
    mivoSoundFile* lone = files().getSoundFile("a.mp3");
    ASSERT_NE(lone->stream(), nullptr);
    lone->markStale();
    std::filesystem::remove("mivo/a.mp3");
    EXPECT_EQ(files().getSoundFile("a.mp3"), nullptr);
    files().releaseSoundFile("mivo/a.mp3");
    EXPECT_TRUE(m_fake->sounds.empty());
}

TEST_F(SoundFiles, CopiesToTheExportDirectoryStayInsideIt)
{
    writeFile("mivo/music/a.mp3", mivoMakeSilentMp3(3, 48000, false));
    writeFile("mivo/b.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("mivo/c.wav", mivoMakeWav(22050, 1, 16, 20, 0));
    writeFile("mivo/d.wav", mivoMakeWav(22050, 1, 16, 30, 0));
    // The .keep files put the target folders in place before the copy. There are two targets: the
    // export folder, and a package tree beside it whose path goes on with mivo/ and the export
    // name.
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
    // Two dots count as leaving only when they are a whole path part, with either kind of slash;
    // c..v2.wav merely has them inside its name. ../c.wav and music/../../c.wav would both end at
    // out/c.wav, which is checked below. Absolute paths and drive letters are refused too.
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
    // Directory and export name join to mivo/d.wav, the source itself, and opening that for
    // writing would empty it before it was read. The copy to the package tree is left out along
    // with it.
    files().copyToExportDirectory("mivo/");
    EXPECT_EQ(readFile("mivo/d.wav"), mivoMakeWav(22050, 1, 16, 30, 0));
    EXPECT_FALSE(std::filesystem::exists("PS3_package/GLHB00001/USRDIR/mivo/d.wav"));
}

TEST_F(SoundFiles, NamesThatLeaveTheWorkingDirectoryAreRefused)
{
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("b.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    // Creates the folder mivo/x, without which the system could not resolve mivo/x/../a.wav.
    writeFile("mivo/x/other.wav", "");
    EXPECT_EQ(files().getSoundFile("../../a.wav"), nullptr);
    EXPECT_NE(logText().find("ERROR: sound file path leaves the data directory: mivo/../../a.wav"), std::string::npos);
    // The prefix gives the name one level to climb: mivo/../b.wav is still in the working
    // directory, while ../../a.wav goes one level higher and is refused.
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
        // Applied as (valid & ~clear) | set, so a field is first emptied and then given its new
        // value: clearing 3 << 19 and setting 1 << 19 turns the version bits from 11 to 01, the
        // reserved value.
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

// An ID3v2 tag of total bytes in all, its body zeros but for what is put at
// the start of it.
std::string id3v2Tag(size_t total, const std::string& body = "", uint8_t version = 3, uint8_t flags = 0)
{
    // The length in the header leaves out the 10 header bytes and the 10 of the footer that flag
    // 0x10 announces: a total of 81 with a footer gives 61. The total must be at least as large as
    // these parts, or the unsigned subtraction wraps.
    const size_t footer = (flags & 0x10) ? 10 : 0;
    const size_t size = total - 10 - footer;
    std::string tag = "ID3";
    tag += char(version);
    tag += '\0';
    tag += char(flags);
    // The length is written as four groups of 7 bits, highest first, with the top bit of each byte
    // clear. For a total of 5000 it is 4990, which gives 0, 0, 38, 126, since 38 * 128 + 126 =
    // 4990.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((size >> shift) & 0x7F);
    tag += body;
    // Fills up with zeros, or cuts a body that is too long, so the tag ends at the asked size. A
    // footer is zeros too, so a reader has to find the end from the flag.
    tag.resize(total, '\0');
    return tag;
}

TEST_F(MpegAudioHeaderFile, TheFirstFrameFollowedByAnotherCountsAfterAnyLeadingTag)
{
    const std::string frames = mivoMakeSilentMp3(3, 48000, false); // 384 bytes a frame
    const uint32_t layer3 = mivoSilentMp3Header(48000, false);
    const uint32_t at32k = mivoSilentMp3Header(32000, false);
    // Sync-like bytes: a valid Layer I word (MPEG-1, 32 kbit/s, 44.1 kHz).
    const std::string layer1("\xFF\xFF\x10\x00", 4);
    struct Case
    {
        const char* what;
        std::string bytes;
        bool found;
        uint64_t offset;
        uint32_t word;
    };
    const Case cases[] = {
        {"frames from the start", frames, true, 0, layer3},
        {"after a 97-byte tag", id3v2Tag(97) + frames, true, 97, layer3},
        {"after a 130-byte tag", id3v2Tag(130) + frames, true, 130, layer3},
        {"after a tag with a footer", id3v2Tag(81, "", 4, 0x10) + frames, true, 81, layer3},
        {"after two tags", id3v2Tag(30) + id3v2Tag(21) + frames, true, 51, layer3},
        {"sync-like bytes inside a tag", id3v2Tag(64, "abcdefgh" + layer1 + layer1) + frames, true, 64, layer3},
        {"sync-like bytes before the frames", layer1 + "abcdef" + frames, true, 10, layer3},
        {"a lone frame that ends the file", "abc" + frames.substr(0, 384), true, 3, layer3},
        {"a frame another stream's follows", frames.substr(0, 384) + mivoMakeSilentMp3(1, 32000, false), true, 384,
         at32k},
        {"a frame cut short", "abc" + frames.substr(0, 300), false, 0, 0},
        {"a tag longer than the file", id3v2Tag(5000).substr(0, 10) + frames, false, 0, 0},
        {"words of text", "some words that hold no MPEG frame header", false, 0, 0},
        {"nothing", "", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("file.mp3", c.bytes);
        MpegAudioHeader header;
        ASSERT_EQ(header.read("file.mp3"), c.found);
        if (c.found)
        {
            EXPECT_EQ(header.offset(), c.offset);
            EXPECT_EQ(header.word(), c.word);
        }
    }
    EXPECT_FALSE(MpegAudioHeader().read("missing.mp3"));

    // LAME's file: a 130-byte ID3v2 tag, then MPEG-1 Layer III frames.
    writeFile("lame.mp3", mivoMediaFixture("lame130.mp3"));
    MpegAudioHeader lame;
    ASSERT_TRUE(lame.read("lame.mp3"));
    EXPECT_EQ(lame.offset(), 130u);
    EXPECT_EQ(lame.word(), 0xFFFB94C4u);
    // Called without a manager, so the reference is the test's own, and it gives it back at the
    // end.
    mivoSoundFile* file = createMP3SoundFile("lame.mp3");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(typeid(*file), typeid(mivoMP3SoundFile));
    file->release();
}

TEST(MpegAudioHeaderWord, FrameSizesFollowVersionLayerBitrateAndPadding)
{
    struct Case
    {
        const char* what;
        uint32_t word;
        // In kbit/s, Hz and bytes. A word that is not valid gives 0 for the three.
        uint32_t bitrate, sampleRate, frameSize;
    };
    const Case cases[] = {
        {"MPEG-1 Layer III 128 kbit/s 44.1 kHz", 0xFFFB9000u, 128, 44100, 417},
        {"the same, padded", 0xFFFB9200u, 128, 44100, 418},
        {"MPEG-1 Layer III 320 kbit/s 48 kHz", 0xFFFBE400u, 320, 48000, 960},
        {"MPEG-1 Layer II 384 kbit/s 32 kHz", 0xFFFDE800u, 384, 32000, 1728},
        {"MPEG-1 Layer I 448 kbit/s 44.1 kHz, padded", 0xFFFFE200u, 448, 44100, 488},
        {"MPEG-2 Layer III 64 kbit/s 22.05 kHz", 0xFFF38000u, 64, 22050, 208},
        {"MPEG-2 Layer II 160 kbit/s 16 kHz", 0xFFF5E800u, 160, 16000, 1440},
        {"MPEG-2 Layer I 256 kbit/s 24 kHz", 0xFFF7E400u, 256, 24000, 512},
        {"MPEG-2.5 Layer III 8 kbit/s 8 kHz", 0xFFE31800u, 8, 8000, 72},
        {"not valid: emphasis 2", 0xFFFB9002u, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MpegAudioHeader::bitrate(c.word), c.bitrate) << c.what;
        EXPECT_EQ(MpegAudioHeader::sampleRate(c.word), c.sampleRate) << c.what;
        EXPECT_EQ(MpegAudioHeader::frameSize(c.word), c.frameSize) << c.what;
    }
    // Version, layer and sample rate decide. FA in place of FB changes just the CRC bit, and E3 in
    // place of 90 changes bitrate, padding and the private bit while the sample-rate bits stay 00.
    EXPECT_TRUE(MpegAudioHeader::sameStream(0xFFFB9000u, 0xFFFAE3C4u)) << "bitrate, CRC, padding and mode may change";
    EXPECT_FALSE(MpegAudioHeader::sameStream(0xFFFB9000u, 0xFFFB9400u)) << "another sample rate";
    EXPECT_FALSE(MpegAudioHeader::sameStream(0xFFFB9000u, 0xFFF39000u)) << "another version";
    EXPECT_FALSE(MpegAudioHeader::sameStream(0xFFFB9000u, 0xFFFD9000u)) << "another layer";
}

// A named pipe or a folder where a production file should be: every reader
// of production files opens through the one shared open, so each names it
// and none waits on it. The music in a pipe's place once held the load.
TEST_F(SoundFiles, APipeOrAFolderInAFilesPlaceIsNamedAndNeverWaitedOn)
{
    // Makes OpenAL Soft use its null output, so the real sound layer starts without a sound
    // device. It has to be set before the system is created.
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::shared_ptr<mivoAudioSystem> sound;
    ASSERT_EQ(mivoCreateAudioSystem(sound), mivoAudioOk);
    ASSERT_EQ(sound->initialize(4), mivoAudioOk);
    // An entry turns its reader's own way of failing into one bool. The manager puts mivo/ in
    // front itself, so its entry strips those 5 characters with substr(5); the folder search
    // reports failure by returning the bare normalized name.
    const struct
    {
        const char* what;
        // Reads the file at the path; true when the reader refused it.
        std::function<bool(const std::string& path)> refuses;
        // The one error it logs, after the kind is put in place of %s; empty: none.
        std::string error;
    } readers[] = {
        {"the sound-file manager",
         [this](const std::string& path) { return files().getSoundFile(path.substr(5)) == nullptr; },
         "ERROR: sound file cannot be read: mivo/music.mp3: not a regular file (%s)"},
        {"the file system",
         [](const std::string& path)
         {
             const mivoHandle handle = openFile(normalizedPath(path).c_str(), kMivoFileRead);
             // Closes a handle that was given against expectation, so a failing case does not
             // carry an open file into the next.
             if (handle != kMivoNoHandle)
                 closeFile(handle);
             return handle == kMivoNoHandle;
         },
         "ERROR: file not found: ./mivo/music.mp3: not a regular file (%s)"},
        {"the sound layer",
         [&sound](const std::string& path)
         {
             // Two things must hold: the right error code, and a cause that begins with the text,
             // which find() == 0 tests.
             mivoAudioSound made = 0;
             return sound->createSound(path, false, made) == mivoAudioFileNotFound &&
                    sound->createFailureCause().find("not a regular file (") == 0;
         },
         ""},
        {"the MPEG audio header", [](const std::string& path) { return !MpegAudioHeader().read(path); }, ""},
        {"the AVI reader", [](const std::string& path) { return mivoAviVideoReader::openFile(path) == nullptr; }, ""},
        {"the search of a folder",
         [](const std::string& path)
         { return findFileInDirectory("mivo/", path.substr(5).c_str()) == normalizedPath(path.substr(5)); },
         ""},
        {"the PNG loader", [](const std::string& path) { return createPNGImage(path) == nullptr; }, ""},
    };
    const struct
    {
        const char* kind;
        bool pipe;
    } kinds[] = {{"a named pipe", true}, {"a folder", false}};
    for (const auto& kind : kinds)
        for (const auto& reader : readers)
        {
            SCOPED_TRACE(std::string(reader.what) + ", " + kind.kind);
            std::filesystem::create_directories("mivo");
            std::optional<mivoTestPipe> pipe;
            if (kind.pipe)
            {
                ASSERT_TRUE(pipe.emplace("mivo/music.mp3").made());
            }
            else
                std::filesystem::create_directory("mivo/music.mp3");
            clearLog();
            EXPECT_TRUE(reader.refuses("mivo/music.mp3"));
            std::string error = reader.error;
            if (const size_t at = error.find("%s"); at != std::string::npos)
                error.replace(at, 2, kind.kind);
            if (!error.empty())
            {
                // The first count checks the wording, the second that no other error stands beside
                // it. Readers with an empty text skip both, so their log is not checked.
                EXPECT_EQ(logCount(error), 1) << logText();
                EXPECT_EQ(logCount("ERROR: "), 1) << logText();
            }
            // Opening a named pipe for reading normally blocks until a writer comes, so a plain
            // open in a reader would hold up the caller.
            EXPECT_FALSE(pipe && pipe->released()) << "an open waited on the pipe";
            pipe.reset();
            std::filesystem::remove_all("mivo/music.mp3");
        }
}

// Files that pass their loader's check but hold no playable sound, through
// the real sound layer.
class CorruptSoundFiles : public mivoTestFixture
{
protected:
    CorruptSoundFiles()
    {
        // Set before a test makes its sound manager, since the real layer runs here and must start
        // without a sound device.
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
    // Byte 22 is the low byte of the channel count: 12 bytes of RIFF and WAVE, 8 of chunk header
    // and 2 of format tag come before it. The loader takes the file all the same, and the error
    // appears when the stream is made.
    wav[22] = 5; // five channels
    writeFile("mivo/bad.wav", wav);
    // Frames whose sample rate changes half way.
    const std::string mp3 = mivoMakeSilentMp3(2, 48000, false) + mivoMakeSilentMp3(2, 32000, false);
    // The first two frames agree, so the loader finds a frame followed by its like and accepts the
    // file; the change after them is left for the sound layer to meet.
    writeFile("mivo/bad.mp3", mp3);
    mivoTestApp app;
    app.window()->setLoading(false);
    app.pipeline()->setSoundManager(new mivoFMODSoundManager);
    // An empty cause makes the expected text run from the file name straight to the closing break
    // tag, so it also checks that the MP3 line gives no cause.
    const struct
    {
        const char* name;
        const char* cause;
    } cases[] = {{"bad.wav", ": 5 channels; the reader takes 1 or 2"}, {"bad.mp3", ""}};
    for (const auto& [name, cause] : cases)
    {
        mivoLogReopen();
        mivoSoundFile* file = app.pipeline()->soundFileManager().getSoundFile(name);
        ASSERT_NE(file, nullptr) << name;
        mivoSound* stream = file->stream();
        // A sound that could not be made still gives a stream object, unlike a bank or a missing
        // sound manager, which give null. The calls on it below must pass without effect.
        ASSERT_NE(stream, nullptr) << name;
        // The line names the file, and why the WAV reader does not take it.
        EXPECT_NE(logText().find(std::string("ERROR: FMOD error! (2) unsupported or corrupt sound file: mivo/") + name +
                                 cause + "<br>"),
                  std::string::npos)
            << name << "\n"
            << logText();
        app.pipeline()->soundManager()->setMusic(stream);
        stream->setSpeed(0.5f);
        stream->setPosition(100);
        EXPECT_FALSE(stream->isPlaying()) << name;
    }
}
} // namespace
