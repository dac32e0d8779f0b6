#pragma once

#include "core/mivoMemFile.h"
#include "core/mivoPath.h"

#include <map>
#include <mutex>
#include <string>

class mivoCacheClientFile;

// Named files kept in memory, one published content per name. A writer builds
// a private content and publishes it when it closes; readers share the
// published content without copying it.
class mivoCacheFileSystem
{
public:
    virtual ~mivoCacheFileSystem() = default;
    // Drops every published file; contents still shared by open clients stay
    // alive until those close.
    virtual void clear() = 0;
    // A new client (count 1) for the path in a cache mode: 0 new, 1 shared
    // read, 3 and 4 a private copy; any other mode is refused (reported) and
    // gives an empty client that publishes nothing.
    virtual mivoCacheClientFile* openClient(const char* path, int32_t mode) = 0;
};

// The path of a cache file, "/" until set.
class mivoCachePath
{
public:
    const char* path() const { return m_path; }
    void setPath(const char* path);

private:
    char m_path[kMivoPathBufferSize] = "/";
};

// The published content of one path.
class mivoCacheServerFile : public mivoMemFile, public mivoCachePath
{
public:
    static constexpr uint32_t kMaximumSize = 368435456;

    explicit mivoCacheServerFile(const char* path);
    // Takes a client's bytes as this file's content.
    void adoptContent(mivoMemFile& content) { takeContent(content); }
};

class mivoCacheFileSystemMEM;

// One user's open cache file.
class mivoCacheClientFile : public mivoMemFile, public mivoCachePath
{
public:
    mivoCacheClientFile(mivoCacheFileSystemMEM* fileSystem, int32_t mode);
    // Publishes the content in modes 0, 3 and 4, then lets go of the shared
    // content.
    ~mivoCacheClientFile() override;

    // In mode 1 reads go through the shared content, which is never copied.
    uint32_t read(void* buffer, uint32_t count) override;
    // In mode 1 the shared content holds the range compressed.
    void holdCompressed(uint32_t offset, uint32_t count) override;

private:
    friend class mivoCacheFileSystemMEM;

    mivoCacheFileSystemMEM* m_fileSystem;
    mivoCacheServerFile* m_shared = nullptr;
};

// The cache's one implementation. Safe to use from several threads: the map
// of published files has its own lock.
class mivoCacheFileSystemMEM : public mivoCacheFileSystem
{
public:
    ~mivoCacheFileSystemMEM() override;

    void clear() override;
    mivoCacheClientFile* openClient(const char* path, int32_t mode) override;

    // The published file of a path, created empty when there is none; the
    // cache keeps its reference.
    mivoCacheServerFile* getServerFile(const char* path);
    // Releases and forgets the published file of a path.
    void removeServerFile(const char* path);
    // Makes the client's content the path's new published file.
    void publish(mivoCacheClientFile& client);

private:
    mivoCacheServerFile* serverFile(const char* path);

    std::mutex m_mutex;
    std::map<std::string, mivoCacheServerFile*, std::less<>> m_servers;
};
