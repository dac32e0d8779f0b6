#pragma once

#include "core/mivoDigest.h"
#include "core/mivoStatus.h"
#include "render/mivoSystemSideResource.h"

#include <cstdint>
#include <string>

// Vertex or index data in system memory. Static buffers are named by the MD5
// digest of their data and cached as "<cache root>memoryBuffers/<hex>.mbo",
// the bytes alone; dynamic buffers are anonymous blocks lent out by size.
class mivoMemoryBuffer : public mivoSystemSideResource
{
public:
    // A buffer's file holds one value's data, which stays within the engine's
    // per-value memory budget of 512 MiB: a larger file is refused unread.
    static constexpr uint32_t kMaxFileBytes = uint32_t(512) << 20;

    // No data, the zero digest and its hex name.
    mivoMemoryBuffer();
    // An uninitialised dynamic block of `size` bytes, with no digest name.
    explicit mivoMemoryBuffer(int32_t size);
    // A copy of the data, named by the digest; not dirty.
    mivoMemoryBuffer(const void* data, int32_t size, const mivoDigest& digest);
    ~mivoMemoryBuffer() override;

    // Replaces the data by the content of the digest's file; failure (a file
    // missing, unreadable or past kMaxFileBytes) leaves no data.
    mivoStatus load(const mivoDigest& digest);
    // Writes the data to its file when dirty and records the file with the
    // pipeline; a buffer whose data was released leaves its file as it is.
    // The dirty flag stays set.
    void save();
    void releaseData() override;

    // The buffer's file: cache root + "memoryBuffers/" + hex name + ".mbo".
    std::string filePath() const;
    // The file of a static buffer of that digest.
    static std::string filePathOf(const mivoDigest& digest);

    void setInUse(bool inUse) { m_inUse = inUse; }
    bool isInUse() const { return m_inUse; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool isDirty() const { return m_dirty; }

    // Null when released or not loaded; never null with data, even of size 0.
    void* data() const { return m_data; }
    int32_t size() const { return m_size; }
    const mivoDigest& digest() const { return m_digest; }
    const std::string& hexName() const { return m_hexName; }

private:
    void freeData();

    bool m_inUse = false;
    mivoDigest m_digest;
    void* m_data = nullptr;
    int32_t m_size = 0;
    bool m_dirty = false;
    std::string m_hexName;
};
