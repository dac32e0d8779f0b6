/*
 * Holds a block of bytes named by a digest, whose hex form gives the path of its cache file. The
 * data can be released and later loaded again from that file, while digest and size stay behind.
 * Saving writes the block only while it is held, but registers the file with the engine services
 * either way.
 */
#include "render/mivoMemoryBuffer.h"

#include "core/mivoEngineServices.h"
#include "core/mivoPath.h"
#include "render/mivoResourceFile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A block of at least one byte, so that a loaded buffer of size 0 still holds data.
void* allocateBlock(int32_t size)
{
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

std::string filePathOfHexName(const std::string& hexName)
{
    return mivoEngineServices::currentCacheRoot(std::string()) + "memoryBuffers/" + hexName + ".mbo";
}
} // namespace

// The name is derived from m_digest, so that member must be declared before m_hexName.
mivoMemoryBuffer::mivoMemoryBuffer() : m_hexName(m_digest.toHexString()) {}

// The bytes are uninitialised until someone writes them.
mivoMemoryBuffer::mivoMemoryBuffer(int32_t size) : m_data(allocateBlock(size)), m_size(size) {}

mivoMemoryBuffer::mivoMemoryBuffer(const void* data, int32_t size, const mivoDigest& digest)
    : m_digest(digest), m_data(allocateBlock(size)), m_size(size), m_hexName(digest.toHexString())
{
    if (size > 0)
        std::memcpy(m_data, data, static_cast<size_t>(size));
}

mivoMemoryBuffer::~mivoMemoryBuffer()
{
    freeData();
}

void mivoMemoryBuffer::freeData()
{
    // Freeing null does nothing, so this may run repeatedly; m_size is left as it was.
    std::free(m_data);
    m_data = nullptr;
}

std::string mivoMemoryBuffer::filePath() const
{
    return filePathOfHexName(m_hexName);
}

std::string mivoMemoryBuffer::filePathOf(const mivoDigest& digest)
{
    return filePathOfHexName(digest.toHexString());
}

mivoStatus mivoMemoryBuffer::load(const mivoDigest& digest)
{
    // The old block goes before the read, so a failed load leaves no data, though the buffer
    // already carries the new digest and name.
    freeData();
    m_digest = digest;
    m_hexName = digest.toHexString();
    std::vector<char> bytes;
    if (!readResourceFile(filePath(), bytes, {kMaxFileBytes, "memory buffer", ""}))
        return mivoStatus(mivoStatus::kFailure);
    m_size = static_cast<int32_t>(bytes.size());
    m_data = allocateBlock(m_size);
    if (!bytes.empty())
        std::memcpy(m_data, bytes.data(), bytes.size());
    m_released = false;
    return mivoStatus();
}

void mivoMemoryBuffer::save()
{
    if (!m_dirty)
        return;
    const std::string path = normalizedPath(filePath());
    // Released data went to the GPU from this very file, which stays as it is.
    if (m_data)
        writeResourceFile(path, m_data, static_cast<size_t>(m_size));
    mivoEngineServices* services = mivoEngineServices::instance();
    if (!services)
        return;
    char stripped[kMivoPathBufferSize];
    // When the data directory's prefix cannot be stripped, the file is registered under its whole
    // normalized path.
    if (!stripPathPrefix(stripped, normalizedPath(services->dataDirectory()).c_str(), path.c_str()))
        normalizePath(stripped, path.c_str());
    services->registerCacheFile(stripped, 0, 1);
}

void mivoMemoryBuffer::releaseData()
{
    freeData();
    m_released = true;
}
