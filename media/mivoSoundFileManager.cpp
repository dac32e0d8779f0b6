#include "media/mivoSoundFileManager.h"

#include "core/mivoLog.h"
#include "core/mivoPath.h"
#include "core/mivoStaticObject.h"
#include "core/mivoToolRunner.h"
#include "media/mivoSoundFile.h"
#include "media/mivoTextureToolRunner.h"
#include "platform/mivoPlatformFiles.h"

#include <cstdio>

namespace
{
std::vector<mivoSoundFileLoader>& soundLoaders()
{
    static std::vector<mivoSoundFileLoader> list;
    return list;
}

MIVO_STATIC_OBJECT(s_loaders, kMivoStaticSoundFileLoaders, [] { soundLoaders(); });

// True when walking the path's "/"-separated parts never climbs above the
// directory it starts in.
bool staysInside(const std::string& path)
{
    int depth = 0;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (!part.empty() && part != ".")
            ++depth;
        start = end + 1;
    }
    return true;
}
} // namespace

mivoSoundFileManager::~mivoSoundFileManager()
{
    for (auto& [key, file] : *this)
        delete file;
    clear();
    // Like the cached files, the replaced ones go without a report.
    m_replaced.discardAll([](mivoSoundFile*) {});
}

void mivoSoundFileManager::registerLoader(mivoSoundFileLoader loader)
{
    soundLoaders().push_back(loader);
}

void mivoSoundFileManager::clearLoaders()
{
    soundLoaders().clear();
}

mivoSoundFile* mivoSoundFileManager::load(const std::string& key)
{
    for (const mivoSoundFileLoader loader : soundLoaders())
        if (mivoSoundFile* file = loader(key))
            return file;
    // The loaders open the file quietly: what none took is named here, once.
    mivoPlatformOpenFailure failure;
    std::FILE* file = mivoPlatformOpenForReading(key.c_str(), &failure);
    if (!file)
    {
        logError((failure.missing ? "Sound file does not exist :" : "sound file cannot be read: ") + key + ": " +
                 failure.cause);
        return nullptr;
    }
    const int first = std::fgetc(file);
    const char* what = first != EOF        ? "sound file is neither WAV nor MPEG audio: "
                       : std::ferror(file) ? "sound file cannot be read: "
                                           : "sound file is empty: ";
    std::fclose(file);
    logError(what + key);
    return nullptr;
}

mivoSoundFile* mivoSoundFileManager::getSoundFile(const std::string& name)
{
    const std::string key = "mivo/" + name;
    if (!staysInside(key))
    {
        logError("sound file path leaves the data directory: " + key);
        return nullptr;
    }
    const auto found = find(key);
    if (found == end())
    {
        mivoSoundFile* file = load(key);
        if (file)
        {
            // References still out on the name since a failed reload count on
            // the new file too.
            file->addRef(m_replaced.takeUncounted(key));
            emplace(key, file);
        }
        return file;
    }
    mivoSoundFile* cached = found->second;
    if (!cached->isStale())
        return cached;

    // The old object's holders keep their pointers (and its stream), and a
    // release names no object: the old file stays, untouched, until every
    // reference on its name has come back. They all count on the new file.
    const int32_t references = m_replaced.retire(key, cached);
    mivoSoundFile* file = load(key);
    if (!file)
    {
        erase(found);
        m_replaced.keepUncounted(key, references);
        return nullptr;
    }
    file->addRef(references);
    found->second = file;
    return file;
}

void mivoSoundFileManager::releaseSoundFile(const std::string& key)
{
    const auto found = find(key);
    if (found == end())
    {
        m_replaced.releaseUncounted(key);
        return;
    }
    mivoSoundFile* file = found->second;
    if (file->refCount() == 1)
    {
        erase(found);
        m_replaced.release(key);
    }
    file->release();
}

void mivoSoundFileManager::copyToExportDirectory(const std::string& directory)
{
    for (const auto& [key, file] : *this)
    {
        const std::string& exportName = file->exportName();
        if (exportName.empty())
            continue;
        if (!exportNameStaysInside(exportName))
        {
            logError("copyToExportDirectory(): export name leaves the export directory: " + exportName);
            continue;
        }
        const std::string source = normalizedPath(file->fileName());
        const std::string target = normalizedPath(directory + exportName);
        const std::string consoleTarget =
            normalizedPath(directory + "../PS3_package/GLHB00001/USRDIR/mivo/" + exportName);
        if (source != target)
        {
            copyFile(source.c_str(), target.c_str());
            copyFile(source.c_str(), consoleTarget.c_str());
        }
    }
}

void mivoSoundFileManager::dumpSounds()
{
    for (auto& [key, file] : *this)
        file->dumpCreatedSounds();
}
