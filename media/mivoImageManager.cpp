/*
 * Keeps one current image per key and counts the references handed out on that key. getImage adds
 * a reference on a hit, runs the loaders on a miss, and on a modified image retires the old object
 * before loading its successor. m_images holds the current images, while m_replaced holds the
 * retired ones and the references left without an image by a failed rebuild. Since a release gives
 * only a name, both must agree on how many references that name still has.
 */
#include "media/mivoImageManager.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImage.h"

namespace
{
// The list is built on the first call, so registering a loader does not depend on the order in
// which static objects are initialised.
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
    m_replaced.discardAll([](mivoImage* image) { logError("an image has not been deleted: " + image->name()); });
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

mivoImage* mivoImageManager::loadWithLoaders(const std::string& key, const mivoImageRequester& requester)
{
    // Must exist before the first loader runs: it collects refusals and silences the readers' own
    // reports, so a missing file is not logged once per reader.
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
    // The readers' null does not tell a missing file from an unknown format, so the file is opened
    // once more just to choose the message.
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
        result->addRef(m_replaced.takeUncounted(key));
        m_images.emplace(key, result);
    }
    else if (found->second->modified())
    {
        // The old object's holders keep their pointers, and a release names
        // no object: the old image stays, untouched, until every reference
        // on its name has come back.
        const int32_t references = m_replaced.retire(key, found->second);
        result = loadWithLoaders(key, requester);
        if (!result)
        {
            // The retired image now belongs to m_replaced, so its entry must go. With 3 references
            // out, those 3 are kept under the key, and a later successful load starts at 1 and
            // adds them, giving 4.
            m_images.erase(found);
            m_replaced.keepUncounted(key, references);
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
        m_replaced.releaseUncounted(key);
        return;
    }
    mivoImage* image = found->second;
    // For the last reference the entry is erased before image->release(), so the map never keeps a
    // pointer to an image whose final reference is gone.
    if (image->refCount() == 1)
    {
        m_images.erase(found);
        m_replaced.release(key);
    }
    image->release();
}

void mivoImageManager::purgeUnused()
{
    // Erasing inside the range-for would invalidate its iterator, so the keys are gathered first
    // and erased afterwards.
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
        m_replaced.release(key);
    }
}
