#pragma once

#include "core/mivoCacheFileSystem.h"
#include "core/mivoFileSystem.h"
#include "core/mivoMemFile.h"
#include "core/mivoPackFile.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Pack fixtures: members are (name, bytes) pairs; names are normalised.
using mivoTestMembers = std::vector<std::pair<std::string, std::string>>;

// Appends the members to a pack through its writer.
inline void addTestMembers(mivoPackFile& pack, const mivoTestMembers& members)
{
    for (const auto& [name, bytes] : members)
    {
        mivoMemFile content(kMivoFileReadWrite, 1u << 30);
        content.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        pack.addFile(normalizedPath(name).c_str(), content);
    }
}

// Writes baseName.phd and baseName.pdt on disk.
inline void writeTestPack(const char* baseName, const mivoTestMembers& members)
{
    mivoPackFile* pack = new mivoPackFile(baseName, true);
    addTestMembers(*pack, members);
    pack->release();
}

// Writes the pack into the memory cache files "./<name>.phd" and
// "./<name>.pdt", publishes them and mounts shared-read views of them under
// the prefix, as the player mounts its production. Returns the mount id.
inline mivoHandle mountTestPack(const mivoTestMembers& members, const char* prefix = "./",
                                const std::string& name = "pack")
{
    const std::string header = "./" + name + ".phd";
    const std::string data = "./" + name + ".pdt";
    // Read and write: the pack reads its (empty) directory first.
    mivoCacheClientFile* headerWriter = cacheFileSystem().openClient(header.c_str(), kMivoFileReadWrite);
    mivoCacheClientFile* dataWriter = cacheFileSystem().openClient(data.c_str(), kMivoFileReadWrite);
    mivoPackFile* pack = new mivoPackFile(headerWriter, dataWriter);
    addTestMembers(*pack, members);
    pack->release();
    headerWriter->release();
    dataWriter->release();
    return mountPack(prefix, cacheFileSystem().openClient(header.c_str(), kMivoFileRead),
                     cacheFileSystem().openClient(data.c_str(), kMivoFileRead));
}

// The 272 bytes of one directory record, as a damaged or hand-made pack holds
// them. The name is copied without a terminator when it fills all 260 bytes.
inline std::string testPackRecord(const std::string& name, uint32_t offset, uint32_t size, uint8_t flag = 0)
{
    mivoPackDirectoryEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name));
    entry.offset = offset;
    entry.size = size;
    entry.flag = flag;
    return std::string(reinterpret_cast<const char*>(&entry), sizeof entry);
}

// The packs a test mounted, unmounted when it goes (newest first, those not
// closed already) together with every memory-cache file: the file system is
// process-wide, and the next test must find neither.
class mivoTestMounts
{
public:
    mivoTestMounts() = default;
    mivoTestMounts(const mivoTestMounts&) = delete;
    mivoTestMounts& operator=(const mivoTestMounts&) = delete;
    ~mivoTestMounts()
    {
        mivoFileSystemInternal& fileSystem = mivoFileSystemInternal::instance();
        for (auto mount = m_mounts.rbegin(); mount != m_mounts.rend(); ++mount)
        {
            mivoHandleDescriptor descriptor{};
            if (fileSystem.findDescriptor(*mount, descriptor))
                fileSystem.close(*mount);
        }
        cacheFileSystem().clear();
    }

    // Keeps the mount id and returns it.
    mivoHandle operator()(mivoHandle mount)
    {
        std::lock_guard lock(m_mutex);
        m_mounts.push_back(mount);
        return mount;
    }

private:
    std::mutex m_mutex;
    std::vector<mivoHandle> m_mounts;
};
