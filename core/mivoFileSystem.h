#pragma once

#include "core/mivoCacheFileSystem.h"
#include "core/mivoPath.h"
#include "core/mivoRefCounter.h"

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

class mivoFile;
class mivoPackFile;

// What a handle stands for: a mount or a file.
struct mivoHandleDescriptor
{
    static constexpr uint32_t kMount = 1;
    static constexpr uint32_t kFile = 2;
    static constexpr uint32_t kMayClose = 1;
    static constexpr uint32_t kMayRead = 2;
    static constexpr uint32_t kMayWrite = 4;
    static constexpr uint32_t kOwnsObject = 0x80000000u;

    uint32_t type;
    uint32_t access;
    mivoHandle parent; // the mount a file was opened through, or kMivoNoHandle
    mivoHandle copyOf; // kMivoNoHandle: no handle is a copy in this system
    mivoHandle handle;
};

// The one file system of the process: handles, mounted packs and the memory
// cache. Opening a name tries the mounted packs first (newest mount first) and
// only then the disk, with a warning; writes under a mount become members of
// its pack. Every public operation holds one recursive lock, so the mounting
// thread and the main thread may use it at once.
class mivoFileSystemInternal : public mivoRefCounter
{
public:
    // Built on first use and kept to the end of the process: files still open
    // then are neither released nor written back.
    static mivoFileSystemInternal& instance();

    // Opens a normalised path in a file mode; kMivoNoHandle on failure.
    mivoHandle open(const char* path, int32_t mode);
    // Whether the disk is where the program's files are, as for a tool that
    // mounts no pack: a file opened there is then not warned of.
    void setDiskExpected(bool expected);
    // Registers a file object under a new handle, taking over its reference.
    mivoHandle registerFile(mivoFile* file, mivoHandle parent);
    // Closes a handle and every handle opened through it; false when a file
    // written through them could not be kept whole (logged).
    bool close(mivoHandle handle);
    bool closeTree(mivoHandle handle);
    bool closeOne(mivoHandle handle);
    void unmount(mivoHandle id);
    // Mounts the pack made of the two files under the prefix, taking over the
    // caller's reference to each; returns the mount id.
    mivoHandle mountPack(const char* prefix, mivoFile* headerFile, mivoFile* dataFile);
    // True when a mounted pack lies over the normalised path: opening it for
    // writing would make a member of that pack rather than a file on disk.
    bool isUnderMount(const char* path);

    uint32_t readFile(mivoHandle handle, void* buffer, uint32_t count, bool peek);
    uint32_t writeFile(mivoHandle handle, const void* buffer, uint32_t count);
    void abandonWriting(mivoHandle handle);
    uint8_t* lendWriteSpace(mivoHandle handle, uint32_t count);
    void commitWrite(mivoHandle handle, uint32_t count);
    void setReadPosition(mivoHandle handle, uint32_t position);
    uint32_t readPosition(mivoHandle handle);
    uint32_t writePosition(mivoHandle handle);
    uint32_t fileSize(mivoHandle handle);
    bool isFileHandle(mivoHandle handle);
    // A copy of the handle's descriptor; false when it is not registered.
    bool findDescriptor(mivoHandle handle, mivoHandleDescriptor& descriptor);

    mivoCacheFileSystem& cacheFileSystem() { return m_cache; }
    mivoHandle openCacheFile(const char* path, int32_t mode);

private:
    struct Mount
    {
        mivoHandle id;
        char prefix[kMivoPathBufferSize];
        mivoPackFile* pack;
    };

    mivoFileSystemInternal() = default;
    // The file behind a handle for an operation needing the access bit
    // (0 for none), or null after reporting why not.
    mivoFile* fileFor(mivoHandle handle, uint32_t accessBit, int accessError);

    std::recursive_mutex m_mutex;
    mivoCacheFileSystemMEM m_cache;
    std::map<mivoHandle, mivoFile*> m_files;
    std::map<mivoHandle, mivoHandleDescriptor> m_descriptors;
    std::list<Mount> m_mounts; // the newest first
    bool m_diskExpected = false;
};

// The file system's operations on handles, for every reader and writer.
mivoHandle openFile(const char* path, int32_t mode);
// False when the file written through the handle could not be kept (logged,
// and an earlier file of that name left as it was).
bool closeFile(mivoHandle handle);
// Closes a handle whose writing went wrong: a disk file written anew is
// dropped, and an earlier file of its name stays as it was.
void abandonFile(mivoHandle handle);
// With peek the read position moves back by the bytes read, so that they can
// be read again.
uint32_t readFile(mivoHandle handle, void* buffer, uint32_t count, bool peek = false);
uint32_t writeFile(mivoHandle handle, const void* buffer, uint32_t count);
// Writing in place (see mivoFile::lendWriteSpace): null when the file behind
// the handle cannot lend space; commitWrite stores what was written there.
uint8_t* lendWriteSpace(mivoHandle handle, uint32_t count);
void commitWrite(mivoHandle handle, uint32_t count);
void setReadPosition(mivoHandle handle, uint32_t position);
uint32_t readPosition(mivoHandle handle);
uint32_t writePosition(mivoHandle handle);
uint32_t fileSize(mivoHandle handle);
// True for a registered file handle; an unregistered handle is reported.
bool isFileHandle(mivoHandle handle);
// Opens a client of the memory cache in a cache mode as a file handle.
mivoHandle openCacheFile(const char* path, int32_t mode);
mivoCacheFileSystem& cacheFileSystem();
mivoHandle mountPack(const char* prefix, mivoFile* headerFile, mivoFile* dataFile);
// See mivoFileSystemInternal::isUnderMount; the path is normalised first.
bool isUnderMount(const std::string& path);
