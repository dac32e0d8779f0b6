#pragma once

#include "media/mivoImageRefusal.h"
#include "media/mivoReplacedObjects.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoImage;

// Makes an image from a path: a new image holding one reference, or null.
using mivoImageLoader = mivoImage* (*)(const std::string& path);

// The cache through which every texture user asks for images by name. A miss
// tries the registered loaders in order; every request counts one reference
// on the cached image, every release gives one back. Main thread only.
class mivoImageManager
{
public:
    mivoImageManager();
    // Reports every image still cached as a leak and deletes it.
    ~mivoImageManager();

    mivoImageManager(const mivoImageManager&) = delete;
    mivoImageManager& operator=(const mivoImageManager&) = delete;

    // The loader list is shared by every manager.
    static void registerLoader(mivoImageLoader loader);
    static void clearLoaders();

    // The image cached under "mivo/texturesWIN32/" + name, loaded on a miss
    // or when the cached one was marked modified; one more reference, or null.
    // A picture that is missing or refused is logged once, named by the
    // requester (the file as the scene names it and the node that asked)
    // with its cause. A reader that knows the file to be of its format and
    // refuses it ends the search: no other reader is tried.
    mivoImage* getImage(const std::string& name, bool packList, const mivoImageRequester& requester = {});
    // Gives back one reference taken by getImage; the entry goes with its
    // last reference. A name that is not cached changes nothing. A release
    // names no object, so the images a rebuild replaced go only with the
    // last reference on their name: until then any holder may still use one.
    void releaseImage(const std::string& name);
    // Deletes every cached image without references, and the images it replaced.
    void purgeUnused();

    // The cache key of a requested name.
    static std::string cacheKey(const std::string& name);
    // The cached image of a key, or null; no reference is taken.
    mivoImage* cachedImage(const std::string& key) const;
    size_t cachedCount() const { return m_images.size(); }
    // Keys of successful requests made with the pack flag set, and clear.
    const std::map<std::string, uint8_t>& packListNames() const { return m_packListNames; }
    const std::map<std::string, uint8_t>& otherNames() const { return m_otherNames; }

private:
    // First non-null image of the loaders for key, or null after logging why.
    static mivoImage* loadWithLoaders(const std::string& key, const mivoImageRequester& requester);

    std::map<std::string, mivoImage*> m_images;
    std::map<std::string, uint8_t> m_packListNames;
    std::map<std::string, uint8_t> m_otherNames;

    // Images replaced by a rebuild while their holders may still point at them.
    mivoReplacedObjects<mivoImage> m_replaced;
};
