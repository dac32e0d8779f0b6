#pragma once

#include "media/mivoReplacedObjects.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoSoundFile;

// A loader: a path in, a new sound file holding one reference (or null) out.
using mivoSoundFileLoader = mivoSoundFile* (*)(const std::string& path);

// The cache of sound files, keyed "mivo/" + the requested name. A request
// for a cached file adds no reference; releaseSoundFile takes the key as
// stored. The manager deletes every file it holds when it goes.
class mivoSoundFileManager : public std::map<std::string, mivoSoundFile*>
{
public:
    mivoSoundFileManager() = default;
    ~mivoSoundFileManager();

    mivoSoundFileManager(const mivoSoundFileManager&) = delete;
    mivoSoundFileManager& operator=(const mivoSoundFileManager&) = delete;

    // The cached file under "mivo/" + name, loaded by the first loader that
    // accepts it on a miss or when the cached file is stale; null when none
    // does. A name whose path would leave the working directory is refused.
    mivoSoundFile* getSoundFile(const std::string& name);
    // Gives back one reference of the file stored under the key exactly as
    // passed; the entry goes when its last reference does. A release names
    // no object, so the files a reload replaced go only with the last
    // reference on their key: until then any holder may still use one.
    void releaseSoundFile(const std::string& key);
    // Copies every cached file that has an export name to directory + the
    // export name and to the console package folder beside directory, unless
    // the file already is the first of them. Export names that would leave
    // the directory are refused with a logged error.
    void copyToExportDirectory(const std::string& directory);
    // Logs the playing named sounds of every cached file.
    void dumpSounds();

    static void registerLoader(mivoSoundFileLoader loader);
    static void clearLoaders();

private:
    static mivoSoundFile* load(const std::string& key);

    // Stale files replaced by a reload while their holders may still point at them.
    mivoReplacedObjects<mivoSoundFile> m_replaced;
};
