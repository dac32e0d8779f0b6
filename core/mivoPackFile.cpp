/*
 * Keeps an archive as a directory of records and a data file, with a map of the records in memory
 * as the index for lookups. The map is filled by replaying the directory from its start position;
 * opening a member looks it up there and returns a window or a copy over the shared data file;
 * adding appends the bytes, then the record, then updates the map. The two file pointers are set
 * together or both stay null, so a pack that failed to open finds no member and refuses additions.
 */
#include "core/mivoPackFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"
#include "core/mivoRefReaderFile.h"
#include "core/mivoStdFile.h"
#include "core/mivoUnpackedMemFile.h"
#include "platform/mivoPlatformFiles.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pack records are stored little-endian");

namespace
{
void copyName(char* destination, const char* name)
{
    // At most 259 bytes are copied, so the fill writes at least the terminator; a 5-byte name is
    // followed by 255 zeros.
    const size_t length = strnlen(name, kMivoMaxPathLength);
    std::memcpy(destination, name, length);
    std::memset(destination + length, 0, kMivoPathBufferSize - length);
}
} // namespace

mivoPackFile::mivoPackFile(const char* baseName, bool create)
{
    std::string header = std::string(baseName) + ".phd";
    std::string data = std::string(baseName) + ".pdt";
    // The suffix keeps header non-empty, and both names begin alike, so one test serves both.
    // "./art" becomes "/art.phd" here and "./art.phd" once normalised.
    if (header.front() == '.')
    {
        header.erase(0, 1);
        data.erase(0, 1);
    }
    header = normalizedPath(header);
    data = normalizedPath(data);
    if (!create && (!mivoPlatformIsRegularFile(header.c_str()) || !mivoPlatformIsRegularFile(data.c_str())))
    {
        // Opening for appending would create an empty pack in its place.
        logError("pack not found: " + std::string(baseName));
        return;
    }
    const int32_t mode = create ? kMivoFileWrite : kMivoFileReadAppend;
    m_headerFile = new mivoStdFile(header.c_str(), mode);
    m_dataFile = new mivoStdFile(data.c_str(), mode);
    if (!create)
        m_directory = readDirectory(*m_headerFile);
}

mivoPackFile::mivoPackFile(mivoFile* headerFile, mivoFile* dataFile)
{
    if (!headerFile)
        reportEngineError(ePackNullHeaderFile);
    if (!dataFile)
        reportEngineError(ePackNullDataFile);
    if (!headerFile || !dataFile)
        return;
    m_headerFile = headerFile;
    m_dataFile = dataFile;
    // These references belong to the pack and are given back in the destructor; the caller keeps
    // its own.
    m_headerFile->addRef();
    m_dataFile->addRef();
    m_directory = readDirectory(*m_headerFile);
    // Walking the finished map instead of the records skips the bytes of replaced members.
    for (const auto& [name, entry] : m_directory)
        if (entry.size >= kHeldCompressedSize)
            m_dataFile->holdCompressed(entry.offset, entry.size);
}

mivoPackFile::~mivoPackFile()
{
    if (m_headerFile)
        m_headerFile->release();
    if (m_dataFile)
        m_dataFile->release();
}

mivoPackFile::Directory mivoPackFile::readDirectory(mivoFile& headerFile, std::vector<std::string>* repeated)
{
    Directory directory;
    mivoPackDirectoryEntry entry;
    for (;;)
    {
        const uint32_t got = headerFile.read(&entry, kRecordSize);
        // A short read is the only end mark: 600 bytes give two records of 272, and the 56 bytes
        // left over are logged.
        if (got < kRecordSize)
        {
            if (got > 0)
                logError("pack directory ends in a partial record");
            break;
        }
        // A damaged record may lack the terminator; names hold 259 characters.
        entry.name[kMivoMaxPathLength] = 0;
        // Map key and entry.name are both the normalised text. A name can fit its field and still
        // fail here, as "./" may be added in front.
        if (!normalizePathInPlace(entry.name))
        {
            logError("pack directory record with an unusable name skipped");
            continue;
        }
        const auto [stored, added] = directory.insert_or_assign(entry.name, entry);
        if (!added && repeated && std::find(repeated->begin(), repeated->end(), stored->first) == repeated->end())
            repeated->push_back(stored->first);
    }
    return directory;
}

const mivoPackDirectoryEntry* mivoPackFile::findEntry(const char* name) const
{
    // The name is compared as given: "art.png" does not find "./art.png".
    const auto found = m_directory.find(std::string_view(name));
    return found == m_directory.end() ? nullptr : &found->second;
}

mivoFile* mivoPackFile::openMember(const char* name, int32_t mode)
{
    const mivoPackDirectoryEntry* entry = findEntry(name);
    if (!entry || entry->flag != 0 || !m_dataFile)
        return nullptr;
    if (mode != kMivoFileRead && mode != kMivoFileWrite)
    {
        reportEngineError(ePackBadUnpackMode);
        return nullptr;
    }
    // A damaged or truncated pack may point past its data.
    if (static_cast<uint64_t>(entry->offset) + entry->size > m_dataFile->size())
    {
        logError("pack member lies outside the pack data: " + std::string(name));
        return nullptr;
    }
    mivoRefReaderFile* window = new mivoRefReaderFile(m_dataFile, entry->offset, entry->size, entry->name);
    if (mode == kMivoFileRead)
        return window;

    mivoUnpackedMemFile* member = new mivoUnpackedMemFile(kMivoFileReadAppend, this, entry->name, entry->size);
    member->copyFrom(*window, entry->size);
    // The window was only the source of the copy; left unreleased, it would keep the data file
    // referenced.
    window->release();
    return member;
}

mivoStatus mivoPackFile::addFile(const char* name, mivoFile& file)
{
    if (!m_headerFile || !m_dataFile)
    {
        reportEngineError(m_headerFile ? ePackNullDataFile : ePackNullHeaderFile);
        return mivoStatus(mivoStatus::kFailure);
    }
    mivoPackDirectoryEntry entry = {};
    // The name is not normalised here, so the caller must do it: "art.png" would be listed as such
    // now, but as "./art.png" once the directory is read again.
    copyName(entry.name, name);
    entry.offset = m_dataFile->writePosition();
    entry.size = file.size();

    file.setReadPosition(0);
    const bool fits = static_cast<uint64_t>(entry.offset) + entry.size <= 0xFFFFFFFFull;
    // The copy is not even started when the member's end would not fit in 32 bits.
    if (!fits || m_dataFile->copyFrom(file, entry.size) < entry.size)
    {
        // Recording the member anyway would make its name read other bytes.
        reportEngineError(ePackAddToDataFileError);
        return mivoStatus(mivoStatus::kFailure);
    }
    if (m_headerFile->write(&entry, kRecordSize) < kRecordSize)
    {
        reportEngineError(ePackAddToDataFileError);
        return mivoStatus(mivoStatus::kFailure);
    }
    // Updated last, so the map lists no member whose record was not written.
    m_directory[entry.name] = entry;
    return mivoStatus();
}
