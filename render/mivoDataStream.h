#pragma once

#include "core/mivoDigest.h"
#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoGPUBuffersPool;
class mivoMemoryBuffer;

// What vertex and index streams share: a named array of fixed-size elements
// with a system-memory copy that is written between lock and unlock, a
// storage kind (mivoStorageKind) deciding where the data lives and whether
// the copy survives the upload, and the MD5 digest that names shared data.
// Main thread only; task kernels may write a locked copy while the main
// thread waits for them.
class mivoDataStream
{
public:
    virtual ~mivoDataStream();

    mivoDataStream(const mivoDataStream&) = delete;
    mivoDataStream& operator=(const mivoDataStream&) = delete;

    // Writable storage of at least `count` elements, and count := `count`.
    // A memory-buffer-backed stream hands out its memory buffer's data
    // (loading the ".mbo" file when needed; null, with the error logged, when
    // `count` exceeds it) and falls back to its own copy when the file is
    // missing. Other streams grow their copy, keeping its content (new elements are zero).
    void* lockBytes(int32_t count, bool written);
    // A digest-keyed stream's digest becomes the MD5 of its `count` elements;
    // the stream is marked dirty (uploaded again at its next bind).
    mivoStatus unlock();
    // Digest-keyed and memory-buffer-backed streams give up their system
    // copy; a memory-buffer-backed one without a copy releases the data of
    // its memory buffer instead.
    void releaseSystemCopy();
    // Owned and transient streams free their system copy.
    void freeData();

    int32_t count() const { return m_count; }
    void setCount(int32_t count) { m_count = count; }
    int32_t capacity() const { return m_capacity; }
    int32_t elementBytes() const { return m_elementBytes; }
    size_t byteSize() const { return static_cast<size_t>(m_count) * static_cast<size_t>(m_elementBytes); }
    int32_t storageKind() const { return m_kind; }
    // Streams whose usage is not 0 are never written to scene files.
    int32_t usage() const { return m_usage; }
    bool isWritten() const { return m_written; }
    bool isDirty() const { return m_dirty; }
    bool hasSystemCopy() const { return m_systemCopy != nullptr; }
    const std::string& name() const { return *m_name; }
    int32_t nameHash() const { return m_nameHash; }
    const mivoDigest& digest() const { return m_digest; }
    void setDigest(const mivoDigest& digest) { m_digest.assign(digest); }

    // Where the stream came from (e.g. a scene's line), named by the errors
    // of its memory buffer.
    void setOrigin(const std::string& origin) { m_origin = origin; }
    const std::string& origin() const { return m_origin; }

    // The static memory buffer of the stream's digest, loaded from its file
    // when it holds no data; null when there is none. The stream holds one
    // reference on the buffer from the first load on and gives it back when
    // it goes (or loads another digest), so that unloading a scene leaves no
    // buffer registered. What the stream cannot use of a file it loads is
    // named once per stream, with its origin: a file that cannot be read, a
    // size that is not a whole number of elements (the whole ones are used),
    // and what checkLoadedElements finds.
    mivoMemoryBuffer* loadMemoryBuffer() const;

    // The process-wide interned copy of a stream name.
    static const std::string* internName(const std::string& name);

protected:
    // `name` is an interned text that outlives the stream.
    mivoDataStream(const std::string* name, int32_t storageKind, int32_t usage, int32_t elementBytes);

    void freeSystemCopy();
    // Gives back the reference loadMemoryBuffer took, when it took one.
    void releaseHeldBuffer() const;
    // The application renderer's GPU-buffer pool; null without a renderer.
    static mivoGPUBuffersPool* gpuBuffersPool();
    // Checks the elements of a memory buffer just read from its file, which
    // it may mend in place: every stream that uses the buffer sees them so.
    virtual void checkLoadedElements(void* data, int32_t elements) const;
    // Logs the text followed by the stream's origin, when it has one.
    void logWithOrigin(bool error, const std::string& text) const;

    // What the stream named already of its memory buffer, as kNamed* bits.
    static constexpr uint8_t kNamedUnreadBuffer = 1;
    static constexpr uint8_t kNamedPartialElement = 2;
    static constexpr uint8_t kNamedElements = 4;
    mutable uint8_t m_named = 0;

    void* m_systemCopy = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    bool m_dirty = false;
    int32_t m_usage;
    bool m_written = false;
    int32_t m_kind;
    mivoDigest m_digest;
    const std::string* m_name;
    int32_t m_nameHash;
    int32_t m_elementBytes;
    // The digest of the static buffer the stream holds a reference on.
    mutable bool m_holdsBuffer = false;
    mutable mivoDigest m_heldDigest;
    std::string m_origin;
};
