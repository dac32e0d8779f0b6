#include "media/mivoImageManager.h"

#include "core/mivoLog.h"
#include "media/mivoImage.h"

namespace
{
std::vector<mivoImageLoader>& loaders()
{
    static std::vector<mivoImageLoader> s_loaders;
    return s_loaders;
}
} // namespace

mivoImageManager::mivoImageManager() = default;

mivoImageManager::~mivoImageManager()
{
    for (auto& [key, image] : m_images)
    {
        logError("an image has not been deleted: " + image->name());
        delete image;
    }
    m_images.clear();
    m_packListNames.clear();
    m_otherNames.clear();
    for (mivoImage* image : m_replaced)
        delete image;
}

void mivoImageManager::registerLoader(mivoImageLoader loader)
{
    loaders().push_back(loader);
}

void mivoImageManager::clearLoaders()
{
    loaders().clear();
}

std::string mivoImageManager::cacheKey(const std::string& name)
{
    return "mivo/texturesWIN32/" + name;
}

mivoImage* mivoImageManager::cachedImage(const std::string& key) const
{
    const auto found = m_images.find(key);
    return found == m_images.end() ? nullptr : found->second;
}

mivoImage* mivoImageManager::loadWithLoaders(const std::string& key)
{
    for (mivoImageLoader loader : loaders())
    {
        if (mivoImage* image = loader(key))
            return image;
    }
    return nullptr;
}

mivoImage* mivoImageManager::getImage(const std::string& name, bool packList)
{
    const std::string key = cacheKey(name);
    mivoImage* result = nullptr;
    const auto found = m_images.find(key);
    if (found == m_images.end())
    {
        result = loadWithLoaders(key);
        if (!result)
            return nullptr;
        m_images.emplace(key, result);
    }
    else if (found->second->modified())
    {
        // The old object's holders keep their pointers, so it is not deleted
        // here; its references move to the rebuilt image.
        mivoImage* old = found->second;
        const int32_t references = old->refCount();
        if (references > 1)
            old->release(references - 1);
        m_replaced.push_back(old);
        result = loadWithLoaders(key);
        if (!result)
        {
            m_images.erase(found);
            return nullptr;
        }
        result->addRef(references);
        found->second = result;
    }
    else
    {
        result = found->second;
        result->addRef();
    }
    (packList ? m_packListNames : m_otherNames)[key] = 1;
    return result;
}

void mivoImageManager::releaseImage(const std::string& name)
{
    const auto found = m_images.find(cacheKey(name));
    if (found == m_images.end())
        return;
    mivoImage* image = found->second;
    if (image->refCount() == 1)
        m_images.erase(found);
    image->release();
}

void mivoImageManager::purgeUnused()
{
    std::vector<std::string> purged;
    for (auto& [key, image] : m_images)
    {
        if (image->refCount() == 0)
        {
            delete image;
            purged.push_back(key);
        }
    }
    for (const std::string& key : purged)
        m_images.erase(key);
}
