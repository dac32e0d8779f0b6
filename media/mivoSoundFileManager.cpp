#include "media/mivoSoundFileManager.h"

#include "core/mivoLog.h"
#include "core/mivoStaticObject.h"
#include "media/mivoSoundFile.h"

namespace
{
std::vector<mivoSoundFileLoader>& loaders()
{
    static std::vector<mivoSoundFileLoader> list;
    return list;
}

MIVO_STATIC_OBJECT(s_loaders, kMivoStaticSoundFileLoaders, [] { loaders(); });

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
    // Their references moved to the files that replaced them.
    for (mivoSoundFile* file : m_replaced)
    {
        if (file->refCount() > 0)
            file->release(file->refCount());
        else
            delete file;
    }
}

void mivoSoundFileManager::registerLoader(mivoSoundFileLoader loader)
{
    loaders().push_back(loader);
}

void mivoSoundFileManager::clearLoaders()
{
    loaders().clear();
}

mivoSoundFile* mivoSoundFileManager::load(const std::string& key)
{
    for (const mivoSoundFileLoader loader : loaders())
        if (mivoSoundFile* file = loader(key))
            return file;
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
            emplace(key, file);
        return file;
    }
    mivoSoundFile* cached = found->second;
    if (!cached->isStale())
        return cached;

    // The new file takes over the old one's references. The old object stays
    // alive: its holders still point at it.
    const int32_t references = cached->refCount();
    m_replaced.push_back(cached);
    mivoSoundFile* file = load(key);
    if (!file)
    {
        erase(found);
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
        return;
    mivoSoundFile* file = found->second;
    if (file->refCount() == 1)
        erase(found);
    file->release();
}

void mivoSoundFileManager::dumpSounds()
{
    for (auto& [key, file] : *this)
        file->dumpCreatedSounds();
}
