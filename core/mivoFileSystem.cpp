/*
 * Turns paths into handles and handles back into file objects. Opening asks the mounted packs and
 * then the disk, and registerFile enters the result in two maps under one handle: m_descriptors
 * holds its type, rights and parent, m_files the object itself. Reading, writing and positioning
 * find the object again through both maps, mostly by way of fileFor. Closing runs the other way:
 * close resolves the handle, closeTree takes the children first, and closeOne drops the entries,
 * finishes the writing and releases the object. The free functions at the end forward to the
 * single instance.
 */
#include "core/mivoFileSystem.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"
#include "core/mivoPackFile.h"
#include "core/mivoStdFile.h"
#include "core/mivoUnpackedMemFile.h"

#include <cstring>
#include <string>
#include <vector>

using Lock = std::lock_guard<std::recursive_mutex>;

mivoFileSystemInternal& mivoFileSystemInternal::instance()
{
    // A local static is initialised once even when two threads arrive together, so the first use
    // needs no lock.
    static mivoFileSystemInternal* fileSystem = new mivoFileSystemInternal;
    return *fileSystem;
}

mivoHandle mivoFileSystemInternal::open(const char* path, int32_t mode)
{
    // The mutex has to be recursive: registerFile takes it again while it is held here, and a
    // plain mutex would deadlock.
    Lock lock(m_mutex);
    char member[kMivoPathBufferSize];
    for (const Mount& mount : m_mounts)
    {
        // A mount that covers the path but lacks the member is passed over, so an older mount, or
        // the disk, can still supply it.
        if (!stripPathPrefix(member, mount.prefix, path) || !mount.pack->contains(member))
            continue;
        mivoFile* file = mount.pack->openMember(member, mode == kMivoFileRead ? kMivoFileRead : kMivoFileWrite);
        if (!file)
        {
            reportEngineError(ePackErrorUnpackingFile);
            return kMivoNoHandle;
        }
        // Every mode but reading was passed to openMember as kMivoFileWrite, so the wanted mode,
        // such as kMivoFileAppend, is set afterwards. The cast relies on openMember returning a
        // mivoUnpackedMemFile whenever it is asked to write.
        if (mode != kMivoFileRead)
            static_cast<mivoUnpackedMemFile*>(file)->setMode(mode);
        return registerFile(file, mount.id);
    }

    // No pack has the member yet. Plain writing creates it in the newest mount whose prefix fits;
    // the appending and read-write modes go on to the disk instead.
    if (mode == kMivoFileWrite)
        for (const Mount& mount : m_mounts)
            if (stripPathPrefix(member, mount.prefix, path))
            {
                mivoFile* file = new mivoUnpackedMemFile(kMivoFileWrite, mount.pack, member,
                                                         mivoUnpackedMemFile::kMaximumMemberSize);
                return registerFile(file, mount.id);
            }

    // The disk sees the normal form only, so that no name reaches outside the
    // working directory; callers already pass normalised paths.
    const std::string diskPath = normalizedPath(path);
    if (diskPath.empty())
        return kMivoNoHandle;
    mivoStdFile* file = new mivoStdFile(diskPath.c_str(), mode);
    if (!file->isOpen())
    {
        file->release();
        return kMivoNoHandle;
    }
    // Said only of a file in use: one that did not open was named with its cause.
    if (!m_diskExpected)
        logWarning(std::string("using file from local directory: ") + path);
    return registerFile(file, kMivoNoHandle);
}

void mivoFileSystemInternal::setDiskExpected(bool expected)
{
    Lock lock(m_mutex);
    m_diskExpected = expected;
}

mivoHandle mivoFileSystemInternal::registerFile(mivoFile* file, mivoHandle parent)
{
    Lock lock(m_mutex);
    const mivoHandle handle = generateHandle();
    // All access bits are set, kOwnsObject among them, so the handle itself refuses no operation
    // and any limit of the mode is left to the file object. The parent is what lets closeTree find
    // this file when its mount is closed.
    m_descriptors[handle] = {mivoHandleDescriptor::kFile, 0xFFFFFFFFu, parent, kMivoNoHandle, handle};
    m_files[handle] = file;
    return handle;
}

bool mivoFileSystemInternal::close(mivoHandle handle)
{
    Lock lock(m_mutex);
    const auto found = m_descriptors.find(handle);
    if (found == m_descriptors.end())
    {
        reportEngineError(eMivoInvalidHandle);
        // An unknown handle counts as kept: false is reserved for a finishWriting that failed.
        return true;
    }
    // Copied, because closing erases the map entry that found points to.
    const mivoHandleDescriptor descriptor = found->second;
    if (!(descriptor.access & mivoHandleDescriptor::kMayClose))
        reportEngineError(eMivoHandleCantClose);
    return closeTree(descriptor.copyOf != kMivoNoHandle ? descriptor.copyOf : handle);
}

bool mivoFileSystemInternal::closeTree(mivoHandle handle)
{
    Lock lock(m_mutex);
    // The children are gathered before any is closed, since closeOne erases from m_descriptors and
    // would upset a loop still walking it.
    std::vector<mivoHandle> children;
    for (const auto& [child, descriptor] : m_descriptors)
        if (descriptor.parent == handle)
            children.push_back(child);
    bool kept = true;
    // The call stands left of && so that one child that could not be kept does not stop the others
    // from being closed. Children go before their parent, so members written through a mount are
    // released while that mount still holds its pack.
    for (mivoHandle child : children)
        kept = closeTree(child) && kept;
    return closeOne(handle) && kept;
}

bool mivoFileSystemInternal::closeOne(mivoHandle handle)
{
    Lock lock(m_mutex);
    const auto found = m_descriptors.find(handle);
    if (found == m_descriptors.end())
        return true;
    const mivoHandleDescriptor descriptor = found->second;
    m_descriptors.erase(found);
    // Without kOwnsObject the descriptor is all there is to remove, and no object is touched.
    if (!(descriptor.access & mivoHandleDescriptor::kOwnsObject))
        return true;
    bool kept = true;
    if (descriptor.type == mivoHandleDescriptor::kMount)
        unmount(handle);
    else if (descriptor.type == mivoHandleDescriptor::kFile)
    {
        const auto file = m_files.find(handle);
        if (file == m_files.end())
        {
            reportEngineError(eMivoPanicCloseFileHandle);
            return true;
        }
        mivoFile* object = file->second;
        m_files.erase(file);
        // finishWriting has to precede release, which may destroy the object, and its result is
        // the one that travels up through closeTree to the caller of close.
        kept = object->finishWriting();
        // A pack member is appended to its pack here.
        object->release();
    }
    else
        reportEngineError(eMivoPanicCloseHandleBadType);
    return kept;
}

// Takes the mount out of m_mounts and gives up its reference to the pack. The descriptor is not
// touched here: closeOne has erased it before calling, and closeTree has closed the files opened
// through the mount.
void mivoFileSystemInternal::unmount(mivoHandle id)
{
    Lock lock(m_mutex);
    for (auto mount = m_mounts.begin(); mount != m_mounts.end(); ++mount)
        if (mount->id == id)
        {
            mivoPackFile* pack = mount->pack;
            m_mounts.erase(mount);
            pack->release();
            return;
        }
    reportEngineError(eMivoInvalidHandle);
}

mivoHandle mivoFileSystemInternal::mountPack(const char* prefix, mivoFile* headerFile, mivoFile* dataFile)
{
    Lock lock(m_mutex);
    mivoPackFile* pack = new mivoPackFile(headerFile, dataFile);
    // The pack must have taken its own references in its constructor, because the caller's are
    // given up here. Either file may be null.
    if (headerFile)
        headerFile->release();
    if (dataFile)
        dataFile->release();

    Mount mount;
    mount.id = generateHandle();
    // A prefix longer than kMivoMaxPathLength is cut to that length, and the buffer needs one more
    // byte for the closing zero.
    const size_t length = strnlen(prefix, kMivoMaxPathLength);
    std::memcpy(mount.prefix, prefix, length);
    mount.prefix[length] = 0;
    mount.pack = pack;
    // Adding at the front keeps the newest mount first, the order in which open searches.
    m_mounts.push_front(mount);
    // With neither kMayRead nor kMayWrite, reading or writing through a mount id fails on access;
    // fileSize, which asks for no access bit, fails on the type instead.
    m_descriptors[mount.id] = {mivoHandleDescriptor::kMount,
                               mivoHandleDescriptor::kOwnsObject | mivoHandleDescriptor::kMayClose, kMivoNoHandle,
                               kMivoNoHandle, mount.id};
    return mount.id;
}

bool mivoFileSystemInternal::isUnderMount(const char* path)
{
    Lock lock(m_mutex);
    char member[kMivoPathBufferSize];
    for (const Mount& mount : m_mounts)
        if (stripPathPrefix(member, mount.prefix, path))
            return true;
    return false;
}

// Takes no lock itself, so callers must hold m_mutex and keep it while they use the pointer, which
// is borrowed and gains no reference.
mivoFile* mivoFileSystemInternal::fileFor(mivoHandle handle, uint32_t accessBit, int accessError)
{
    const auto found = m_descriptors.find(handle);
    if (found == m_descriptors.end())
    {
        reportEngineError(eMivoInvalidHandle);
        return nullptr;
    }
    const mivoHandleDescriptor& descriptor = found->second;
    // An accessBit of 0 passes for any handle, as access & 0 equals 0.
    if ((descriptor.access & accessBit) != accessBit)
    {
        reportEngineError(accessError);
        return nullptr;
    }
    if (descriptor.type != mivoHandleDescriptor::kFile)
    {
        reportEngineError(eMivoHandleNotFile);
        return nullptr;
    }
    const mivoHandle target = descriptor.copyOf != kMivoNoHandle ? descriptor.copyOf : handle;
    const auto file = m_files.find(target);
    if (file == m_files.end())
    {
        // The descriptor has outlived its object, so it is removed too. The reference taken above
        // dangles after this call and must not be read again.
        closeTree(handle);
        reportEngineError(eMivoInvalidHandle);
        return nullptr;
    }
    return file->second;
}

uint32_t mivoFileSystemInternal::readFile(mivoHandle handle, void* buffer, uint32_t count, bool peek)
{
    Lock lock(m_mutex);
    mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayRead, eMivoHandleCantRead);
    if (!file)
        return 0;
    const uint32_t got = file->read(buffer, count);
    if (peek && got)
    {
        const uint32_t position = file->readPosition();
        // Steps back by what was read, not by what was asked: a peek of 100 bytes at position 50
        // that gets 30 leaves the position at 80 and returns it to 50.
        file->setReadPosition(position > got ? position - got : 0);
    }
    return got;
}

void mivoFileSystemInternal::abandonWriting(mivoHandle handle)
{
    Lock lock(m_mutex);
    if (mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayWrite, eMivoHandleCantWrite))
        file->abandonWriting();
}

uint32_t mivoFileSystemInternal::writeFile(mivoHandle handle, const void* buffer, uint32_t count)
{
    Lock lock(m_mutex);
    mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayWrite, eMivoHandleCantWrite);
    return file ? file->write(buffer, count) : 0;
}

uint8_t* mivoFileSystemInternal::lendWriteSpace(mivoHandle handle, uint32_t count)
{
    // Reports nothing: a handle that cannot lend is written through
    // writeFile, which reports what is wrong with it.
    Lock lock(m_mutex);
    const auto found = m_descriptors.find(handle);
    if (found == m_descriptors.end() || found->second.type != mivoHandleDescriptor::kFile ||
        (found->second.access & mivoHandleDescriptor::kMayWrite) == 0)
        return nullptr;
    // The lock ends with this call while the lent memory is still to be filled, so the caller must
    // keep the handle open and make no other write until commitWrite.
    const auto file = m_files.find(found->second.copyOf != kMivoNoHandle ? found->second.copyOf : handle);
    return file == m_files.end() ? nullptr : file->second->lendWriteSpace(count);
}

void mivoFileSystemInternal::commitWrite(mivoHandle handle, uint32_t count)
{
    Lock lock(m_mutex);
    if (mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayWrite, eMivoHandleCantWrite))
        file->commitWrite(count);
}

void mivoFileSystemInternal::setReadPosition(mivoHandle handle, uint32_t position)
{
    Lock lock(m_mutex);
    if (mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayRead, eMivoHandleCantRead))
        file->setReadPosition(position);
}

uint32_t mivoFileSystemInternal::readPosition(mivoHandle handle)
{
    Lock lock(m_mutex);
    mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayRead, eMivoHandleCantRead);
    return file ? file->readPosition() : 0;
}

uint32_t mivoFileSystemInternal::writePosition(mivoHandle handle)
{
    Lock lock(m_mutex);
    mivoFile* file = fileFor(handle, mivoHandleDescriptor::kMayWrite, eMivoHandleCantWrite);
    return file ? file->writePosition() : 0;
}

uint32_t mivoFileSystemInternal::fileSize(mivoHandle handle)
{
    Lock lock(m_mutex);
    // Needs no access bit, so the size can be asked of any file handle and eMivoUnknownError is
    // not reported from here.
    mivoFile* file = fileFor(handle, 0, eMivoUnknownError);
    return file ? file->size() : 0;
}

bool mivoFileSystemInternal::isFileHandle(mivoHandle handle)
{
    Lock lock(m_mutex);
    const auto found = m_descriptors.find(handle);
    if (found == m_descriptors.end())
    {
        reportEngineError(eMivoInvalidHandle);
        return false;
    }
    return found->second.type == mivoHandleDescriptor::kFile;
}

bool mivoFileSystemInternal::findDescriptor(mivoHandle handle, mivoHandleDescriptor& descriptor)
{
    Lock lock(m_mutex);
    const auto found = m_descriptors.find(handle);
    if (found == m_descriptors.end())
        return false;
    // Handed out as a copy, so it stays readable after the lock is gone, though the handle may be
    // closed meanwhile.
    descriptor = found->second;
    return true;
}

mivoHandle mivoFileSystemInternal::openCacheFile(const char* path, int32_t mode)
{
    Lock lock(m_mutex);
    // Having no parent, a cache file is not closed along with any pack.
    return registerFile(m_cache.openClient(path, mode), kMivoNoHandle);
}

mivoHandle openFile(const char* path, int32_t mode)
{
    // The path is passed on as it stands and matched against the mount prefixes that way; open
    // normalises it just for the disk, so callers must do so beforehand.
    return mivoFileSystemInternal::instance().open(path, mode);
}

bool closeFile(mivoHandle handle)
{
    return mivoFileSystemInternal::instance().close(handle);
}

void abandonFile(mivoHandle handle)
{
    // Comes before close, which runs finishWriting and would otherwise keep the spoilt file.
    mivoFileSystemInternal::instance().abandonWriting(handle);
    mivoFileSystemInternal::instance().close(handle);
}

uint32_t readFile(mivoHandle handle, void* buffer, uint32_t count, bool peek)
{
    return mivoFileSystemInternal::instance().readFile(handle, buffer, count, peek);
}

uint32_t writeFile(mivoHandle handle, const void* buffer, uint32_t count)
{
    return mivoFileSystemInternal::instance().writeFile(handle, buffer, count);
}

uint8_t* lendWriteSpace(mivoHandle handle, uint32_t count)
{
    return mivoFileSystemInternal::instance().lendWriteSpace(handle, count);
}

void commitWrite(mivoHandle handle, uint32_t count)
{
    mivoFileSystemInternal::instance().commitWrite(handle, count);
}

void setReadPosition(mivoHandle handle, uint32_t position)
{
    mivoFileSystemInternal::instance().setReadPosition(handle, position);
}

uint32_t readPosition(mivoHandle handle)
{
    return mivoFileSystemInternal::instance().readPosition(handle);
}

uint32_t writePosition(mivoHandle handle)
{
    return mivoFileSystemInternal::instance().writePosition(handle);
}

uint32_t fileSize(mivoHandle handle)
{
    return mivoFileSystemInternal::instance().fileSize(handle);
}

bool isFileHandle(mivoHandle handle)
{
    return mivoFileSystemInternal::instance().isFileHandle(handle);
}

mivoHandle openCacheFile(const char* path, int32_t mode)
{
    return mivoFileSystemInternal::instance().openCacheFile(path, mode);
}

mivoCacheFileSystem& cacheFileSystem()
{
    return mivoFileSystemInternal::instance().cacheFileSystem();
}

mivoHandle mountPack(const char* prefix, mivoFile* headerFile, mivoFile* dataFile)
{
    return mivoFileSystemInternal::instance().mountPack(prefix, headerFile, dataFile);
}

bool isUnderMount(const std::string& path)
{
    const std::string normal = normalizedPath(path);
    return mivoFileSystemInternal::instance().isUnderMount(normal.c_str());
}
