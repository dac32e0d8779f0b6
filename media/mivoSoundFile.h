#pragma once

#include "core/mivoRefCounter.h"

#include <map>
#include <string>

class mivoSound;

// One sound file on the disk, recognised by a loader and cached by name in
// the sound-file manager. It makes its playable stream once, through the
// application's sound manager, and owns it.
class mivoSoundFile : public mivoRefCounter
{
public:
    explicit mivoSoundFile(const std::string& fileName);
    // Deletes the stream, first taking it out of the sound manager's music
    // slots.
    ~mivoSoundFile() override;

    // The file itself: the sound layer reads the data when the stream is made.
    virtual mivoSoundFile* load() { return this; }
    // The playable sound, made on the first call with the sound manager's
    // createStream; the same sound afterwards. Null without a sound manager.
    virtual mivoSound* stream();

    void setExportName(const std::string& name) { m_exportName = name; }
    const std::string& exportName() const { return m_exportName; }
    const std::string& fileName() const { return m_fileName; }
    // A stale file is loaded again at its next request from the manager.
    bool isStale() const { return m_stale; }
    void markStale() { m_stale = true; }
    void clearStale() { m_stale = false; }
    // Logs each playing sound of this file that has a name.
    void dumpCreatedSounds();

protected:
    bool m_stale = false;
    std::string m_exportName;
    std::map<std::string, mivoSound*> m_namedSounds;
    std::map<std::string, mivoSound*> m_globalSounds;
    mivoSound* m_stream = nullptr;
    std::string m_fileName;
};

class mivoMP3SoundFile : public mivoSoundFile
{
public:
    using mivoSoundFile::mivoSoundFile;
};

class mivoWAVSoundFile : public mivoSoundFile
{
public:
    using mivoSoundFile::mivoSoundFile;
};

// A sound bank: recognised by its name alone, it gives no stream.
class mivoSCREAMSoundBankFile : public mivoSoundFile
{
public:
    using mivoSoundFile::mivoSoundFile;
    mivoSound* stream() override { return nullptr; }
};

// The loaders, registered with the sound-file manager in this order. Each
// takes a path and returns a new file holding one reference, or null.
mivoSoundFile* createSoundBankFile(const std::string& path);
mivoSoundFile* createWAVSoundFile(const std::string& path);
mivoSoundFile* createMP3SoundFile(const std::string& path);
