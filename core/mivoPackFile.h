#pragma once

#include "core/mivoPath.h"
#include "core/mivoRefCounter.h"
#include "core/mivoStatus.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoFile;

// One record of a pack directory (".phd"): 272 bytes, little-endian.
struct mivoPackDirectoryEntry
{
    char name[kMivoPathBufferSize]; // normalised member path, zero-terminated
    uint32_t offset;                // first byte of the member in the data file
    uint32_t size;
    uint8_t flag; // 0 for a plain member; any other value cannot be opened
    uint8_t reserved[3];
};
static_assert(sizeof(mivoPackDirectoryEntry) == 272);

// The engine's archive: a directory file of 272-byte records (no header, no
// count) and a data file holding the members back to back. Members are only
// ever appended; a name added again gets a new record, and the last record of
// a name wins.
class mivoPackFile : public mivoRefCounter
{
public:
    static constexpr uint32_t kRecordSize = sizeof(mivoPackDirectoryEntry);
    static constexpr uint32_t kHeldCompressedSize = 1u << 20;

    // Opens baseName + ".phd" and ".pdt" on disk: created empty when create
    // is true, else opened for reading and appending with the directory loaded
    // (a pack that does not exist is reported and stays empty).
    mivoPackFile(const char* baseName, bool create);
    // A pack over two open files (taking a reference to each), as mounted from
    // memory; the directory is loaded from the header file. A data file in
    // memory holds the bytes of each member of kHeldCompressedSize or more
    // compressed from then on: a large member (a picture, above all) is read
    // once, at its load, and its inflated bytes are not kept for the run.
    mivoPackFile(mivoFile* headerFile, mivoFile* dataFile);
    ~mivoPackFile() override;

    using Directory = std::map<std::string, mivoPackDirectoryEntry, std::less<>>;
    // The records of a directory file, read from its read position to its
    // end; the last record of a name wins, as a member added again replaces
    // the one before. A partial record at the end, and a record whose name is
    // unusable, are logged and left out. Names held by more than one record
    // are added to *repeated (when given) once each, in the order they are
    // first repeated: a pack built in one go holds each name once, so there
    // they mean two files that were given one name.
    static Directory readDirectory(mivoFile& headerFile, std::vector<std::string>* repeated = nullptr);

    // The record stored under exactly this (normalised) name, or null.
    const mivoPackDirectoryEntry* findEntry(const char* name) const;
    bool contains(const char* name) const { return findEntry(name) != nullptr; }
    size_t entryCount() const { return m_directory.size(); }
    // Every member's record by name, in name order.
    const Directory& entries() const { return m_directory; }

    // Mode 1: a read window onto the member's bytes. Mode 0: a private memory
    // copy of the member (a mivoUnpackedMemFile written back on its close),
    // which the caller gives its real mode. Null when the name is absent, its
    // flag is set or its bytes do not lie inside the data file.
    mivoFile* openMember(const char* name, int32_t mode);

    // Appends the whole content of file as the member name: its bytes at the
    // end of the data file, then its record. A member whose bytes or record
    // could not be appended is reported and not recorded at all.
    mivoStatus addFile(const char* name, mivoFile& file);

private:
    Directory m_directory;
    mivoFile* m_headerFile = nullptr;
    mivoFile* m_dataFile = nullptr;
};
