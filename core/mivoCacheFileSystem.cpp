/*
 * Keeps named contents in memory behind a locked map that owns one reference to each. Opening a
 * client either shares the published content or gives it a private one. A writing client's bytes
 * reach the map from its destructor, through publish, so the file system must outlive such
 * clients.
 */
#include "core/mivoCacheFileSystem.h"

#include "core/mivoErrorCode.h"

#include <cstring>

void mivoCachePath::setPath(const char* path)
{
    // A longer path is cut at kMivoMaxPathLength, so two paths that differ only beyond it share
    // one entry.
    const size_t length = strnlen(path, kMivoMaxPathLength);
    std::memcpy(m_path, path, length);
    m_path[length] = 0;
}

mivoCacheServerFile::mivoCacheServerFile(const char* path) : mivoMemFile(kMivoFileReadWrite, kMaximumSize)
{
    setPath(path);
}

mivoCacheClientFile::mivoCacheClientFile(mivoCacheFileSystemMEM* fileSystem, int32_t mode)
    : mivoMemFile(mode, mivoCacheServerFile::kMaximumSize), m_fileSystem(fileSystem)
{
}

mivoCacheClientFile::~mivoCacheClientFile()
{
    if (m_mode == kMivoFileWrite || m_mode == kMivoFileReadAppend || m_mode == kMivoFileReadWrite)
    {
        m_mode = kMivoFileReadWrite;
        m_fileSystem->publish(*this);
    }
    // Gives back the reference openClient took for a shared reader.
    if (m_shared)
        m_shared->release();
}

uint32_t mivoCacheClientFile::read(void* buffer, uint32_t count)
{
    if (!m_shared)
        return mivoMemFile::read(buffer, count);
    // The position is the client's own, so readers of one shared content do not move each other.
    const uint32_t got = m_shared->readAt(m_readPosition, buffer, count);
    m_readPosition += got;
    return got;
}

void mivoCacheClientFile::holdCompressed(uint32_t offset, uint32_t count)
{
    if (m_shared)
        m_shared->holdCompressed(offset, count);
    else
        mivoMemFile::holdCompressed(offset, count);
}

mivoCacheFileSystemMEM::~mivoCacheFileSystemMEM()
{
    clear();
}

void mivoCacheFileSystemMEM::clear()
{
    std::lock_guard lock(m_mutex);
    for (auto& [path, server] : m_servers)
        server->release();
    m_servers.clear();
}

// The caller must hold m_mutex. It is not recursive, so openClient calls this and not
// getServerFile, which would lock again.
mivoCacheServerFile* mivoCacheFileSystemMEM::serverFile(const char* path)
{
    auto found = m_servers.find(std::string_view(path));
    if (found == m_servers.end())
        found = m_servers.emplace(path, new mivoCacheServerFile(path)).first;
    return found->second;
}

mivoCacheServerFile* mivoCacheFileSystemMEM::getServerFile(const char* path)
{
    std::lock_guard lock(m_mutex);
    return serverFile(path);
}

void mivoCacheFileSystemMEM::removeServerFile(const char* path)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_servers.find(std::string_view(path));
    if (found == m_servers.end())
        return;
    found->second->release();
    m_servers.erase(found);
}

mivoCacheClientFile* mivoCacheFileSystemMEM::openClient(const char* path, int32_t mode)
{
    std::lock_guard lock(m_mutex);
    mivoCacheClientFile* client = new mivoCacheClientFile(this, mode);
    if (mode != kMivoFileWrite && mode != kMivoFileRead && mode != kMivoFileReadAppend && mode != kMivoFileReadWrite)
    {
        reportEngineError(eMivoBadCacheClientFileMode);
        return client;
    }
    // A write open also creates a missing entry, but content already published stays readable
    // until the writer closes.
    mivoCacheServerFile* server = serverFile(path);
    client->setPath(server->path());
    if (mode == kMivoFileRead)
    {
        // Taken under the lock, so a publish or clear on another thread cannot drop the last
        // reference first.
        server->addRef();
        client->m_shared = server;
        client->m_size = server->size();
    }
    else if (mode != kMivoFileWrite)
    {
        server->setReadPosition(0);
        client->copyFrom(*server, server->size());
    }
    return client;
}

void mivoCacheFileSystemMEM::publish(mivoCacheClientFile& client)
{
    // A fresh published file: clients sharing the old one keep reading it.
    mivoCacheServerFile* server = new mivoCacheServerFile(client.path());
    // Done before locking, as no other thread can see the new file yet. Of two writers on one
    // path, the last to close wins.
    server->adoptContent(client);
    std::lock_guard lock(m_mutex);
    const auto found = m_servers.find(std::string_view(client.path()));
    if (found != m_servers.end())
    {
        // Drops only the map's reference; the new file's initial one becomes the map's.
        found->second->release();
        found->second = server;
    }
    else
        m_servers.emplace(client.path(), server);
}
