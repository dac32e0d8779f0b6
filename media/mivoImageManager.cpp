#include "media/mivoImageManager.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImage.h"

#include <algorithm>
#include <utility>

namespace
{
std::vector<mivoImageLoader>& loaders()
{
    static std::vector<mivoImageLoader> s_loaders;
    return s_loaders;
}

// Deletes an image whatever its count, without reporting the references.
void discard(mivoImage* image)
{
    if (image->refCount() > 1)
        image->release(image->refCount() - 1);
    delete image;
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
    for (auto& [key, replaced] : m_replaced)
        for (const auto& [image, references] : replaced.images)
        {
            logError("an image has not been deleted: " + image->name());
            discard(image);
        }
    m_replaced.clear();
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

int32_t mivoImageManager::takeUncountedReferences(const std::string& key)
{
    const auto found = m_replaced.find(key);
    if (found == m_replaced.end())
        return 0;
    return std::exchange(found->second.uncounted, 0);
}

void mivoImageManager::discardReplaced(const std::string& key)
{
    const auto found = m_replaced.find(key);
    if (found == m_replaced.end())
        return;
    // Only the references the name gave out on an image are the manager's to
    // give back: one taken on it since, straight on the object, keeps it.
    for (const auto& [image, references] : found->second.images)
        image->release(std::min(references, image->refCount()));
    m_replaced.erase(found);
}

mivoImage* mivoImageManager::loadWithLoaders(const std::string& key, const mivoImageRequester& requester)
{
    mivoImageRequestScope request;
    for (mivoImageLoader loader : loaders())
    {
        if (mivoImage* image = loader(key))
            return image;
        if (request.refused())
        {
            logImageRefusal(describeImageRequest(key, requester), request.kind(), request.cause());
            return nullptr;
        }
    }
    const std::string picture = describeImageRequest(key, requester);
    mivoStdioFile* file = stdioOpenModeFirst("rb", key.c_str());
    if (!file)
    {
        logError(picture + " does not exist: neither the pack nor the disk holds it");
        return nullptr;
    }
    stdioClose(file);
    logError(picture + " refused: no reader takes its format (DDS, JPEG, PNG, HDR, TGA, BMP)");
    return nullptr;
}

mivoImage* mivoImageManager::getImage(const std::string& name, bool packList, const mivoImageRequester& requester)
{
    const std::string key = cacheKey(name);
    mivoImage* result = nullptr;
    const auto found = m_images.find(key);
    if (found == m_images.end())
    {
        result = loadWithLoaders(key, requester);
        if (!result)
            return nullptr;
        // References still out on the name since a failed rebuild count on
        // the new image too.
        result->addRef(takeUncountedReferences(key));
        m_images.emplace(key, result);
    }
    else if (found->second->modified())
    {
        // The old object's holders keep their pointers, and a release names
        // no object: the old image stays, untouched, until every reference
        // on its name has come back.
        mivoImage* old = found->second;
        const int32_t references = old->refCount();
        if (references > 0)
            m_replaced[key].images.emplace_back(old, references);
        else
        {
            discard(old);
            discardReplaced(key);
        }
        result = loadWithLoaders(key, requester);
        if (!result)
        {
            m_images.erase(found);
            if (references > 0)
                m_replaced[key].uncounted = references;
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
    const std::string key = cacheKey(name);
    const auto found = m_images.find(key);
    if (found == m_images.end())
    {
        // The references out on a name whose rebuild failed.
        const auto replaced = m_replaced.find(key);
        if (replaced != m_replaced.end() && replaced->second.uncounted > 0 && --replaced->second.uncounted == 0)
            discardReplaced(key);
        return;
    }
    mivoImage* image = found->second;
    if (image->refCount() == 1)
    {
        m_images.erase(found);
        discardReplaced(key);
    }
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
    {
        m_images.erase(key);
        discardReplaced(key);
    }
}
