/*
 * Holds a sound file's lazily made stream and the loaders that recognise bank, WAV and MP3 files.
 * Each loader returns null for a path it does not take, and otherwise creates the matching object
 * and returns what its load() gives. The sound manager is looked up at each use, since it may be
 * absent.
 */
#include "media/mivoSoundFile.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "media/MpegAudioHeader.h"
#include "media/mivoSound.h"
#include "media/mivoSoundManager.h"
#include "platform/mivoPlatformFiles.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
mivoSoundManager* soundManager()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->soundManager() : nullptr;
}
} // namespace

mivoSoundFile::mivoSoundFile(const std::string& fileName) : m_fileName(fileName) {}

mivoSoundFile::~mivoSoundFile()
{
    if (!m_stream)
        return;
    // The manager is told while the stream still exists; without a manager the stream is simply
    // deleted.
    if (mivoSoundManager* manager = soundManager())
        manager->forgetSound(m_stream);
    delete m_stream;
}

mivoSound* mivoSoundFile::stream()
{
    // The stream is made on first request and kept for later ones. A null result is not
    // remembered, so the next call tries again.
    if (!m_stream)
        if (mivoSoundManager* manager = soundManager())
            m_stream = manager->createStream(m_fileName);
    return m_stream;
}

void mivoSoundFile::dumpCreatedSounds()
{
    for (const auto& [key, sound] : m_namedSounds)
        if (sound && sound->isPlaying() && !sound->name().empty())
            logInfo("soundFileName: " + m_fileName + "   createdSoundsName: " + sound->name());
    for (const auto& [key, sound] : m_globalSounds)
        if (sound && sound->isPlaying() && !sound->name().empty())
            logInfo("soundFileName: " + m_fileName + "   createdGlobalSoundsName: " + sound->name());
    if (m_stream && m_stream->isPlaying() && !m_stream->name().empty())
        logInfo("soundFileName: " + m_fileName + "   createdStreamName: " + m_stream->name());
}

mivoSoundFile* createSoundBankFile(const std::string& path)
{
    // The size check keeps size() - 3 from wrapping below zero. The match is case-sensitive and
    // needs no dot: "a.bnk" passes, "a.BNK" does not.
    if (path.size() < 3 || path.compare(path.size() - 3, 3, "bnk") != 0)
        return nullptr;
    return (new mivoSCREAMSoundBankFile(path))->load();
}

mivoSoundFile* createWAVSoundFile(const std::string& path)
{
    // A file that cannot be opened is named once, by the sound-file manager
    // when no loader takes it.
    std::FILE* file = path.empty() ? nullptr : mivoPlatformOpenForReading(path.c_str());
    if (!file)
        return nullptr;
    char header[12];
    // Bytes 0 to 3 must be RIFF and 8 to 11 WAVE; the size field between them is not checked. A
    // file under 12 bytes is refused.
    const bool isWave = std::fread(header, 1, sizeof header, file) == sizeof header &&
                        std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
    std::fclose(file);
    return isWave ? (new mivoWAVSoundFile(path))->load() : nullptr;
}

mivoSoundFile* createMP3SoundFile(const std::string& path)
{
    MpegAudioHeader header;
    if (path.empty() || !header.read(path))
        return nullptr;
    // A cut file still plays, up to its last whole frame.
    if (const uint64_t missing = header.missingBytes(path))
        logWarning("sound file is cut short: " + path + " (its last MPEG audio frame lacks " + std::to_string(missing) +
                   " bytes)");
    return (new mivoMP3SoundFile(path))->load();
}
