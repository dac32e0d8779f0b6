#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The objects of a cache that a rebuild replaced while their holders may
// still point at them, per cache key. A release names a key, never an
// object, so the cache counts every reference out on a name on the object it
// holds now, whichever object the reference was taken on; the replaced ones
// stay, untouched, until the last reference on their name comes back. After
// a failed rebuild, with nothing cached under the key, the references out on
// it wait here, uncounted, until the name loads again.
// T is reference counted (addRef, release, refCount). Main thread only.
template <typename T> class mivoReplacedObjects
{
public:
    mivoReplacedObjects() = default;
    mivoReplacedObjects(const mivoReplacedObjects&) = delete;
    mivoReplacedObjects& operator=(const mivoReplacedObjects&) = delete;

    // Deletes an object whatever its count, without the counter's report of
    // references still out.
    static void discard(T* object)
    {
        if (object->refCount() > 1)
            object->release(object->refCount() - 1);
        delete object;
    }

    // Takes key's cached object out of the cache for a rebuild. While
    // references are out on it, it is kept; with none, it goes at once with
    // the key's earlier replaced objects. Returns the references out on the
    // name, which the rebuilt object takes over.
    int32_t retire(const std::string& key, T* old)
    {
        const int32_t references = old->refCount();
        if (references > 0)
        {
            m_keys[key].objects.emplace_back(old, references);
            return references;
        }
        discard(old);
        release(key);
        return 0;
    }

    // Key's rebuild failed and nothing is cached under it: the references
    // out on the name are kept uncounted.
    void keepUncounted(const std::string& key, int32_t references)
    {
        if (references > 0)
            m_keys[key].uncounted = references;
    }

    // The uncounted references of key, which a newly loaded object takes over.
    int32_t takeUncounted(const std::string& key)
    {
        const auto found = m_keys.find(key);
        return found == m_keys.end() ? 0 : std::exchange(found->second.uncounted, 0);
    }

    // Gives back one reference on a key with nothing cached; the last one
    // lets its replaced objects go.
    void releaseUncounted(const std::string& key)
    {
        const auto found = m_keys.find(key);
        if (found != m_keys.end() && found->second.uncounted > 0 && --found->second.uncounted == 0)
            release(key);
    }

    // No reference on key's name is left: its replaced objects go. Only the
    // references the name gave out on an object are the cache's to give
    // back; one taken on it since, straight on the object, keeps it.
    void release(const std::string& key)
    {
        const auto found = m_keys.find(key);
        if (found == m_keys.end())
            return;
        for (const auto& [object, references] : found->second.objects)
            object->release(std::min(references, object->refCount()));
        m_keys.erase(found);
    }

    // Hands every object still kept to report, then deletes it.
    template <typename Report> void discardAll(Report report)
    {
        for (const auto& [key, replaced] : m_keys)
            for (const auto& [object, references] : replaced.objects)
            {
                report(object);
                discard(object);
            }
        m_keys.clear();
    }

private:
    struct Replaced
    {
        // Each object with the references out on it when it was replaced.
        std::vector<std::pair<T*, int32_t>> objects;
        int32_t uncounted = 0;
    };
    std::map<std::string, Replaced> m_keys;
};
