#pragma once

#include "core/mivoFile.h"
#include "platform/mivoWholeFileWriter.h"

#include <cstdio>
#include <memory>
#include <string>

// A disk file through a buffered standard stream: mode 0 "wb", 1 "rb",
// 2 "ab", 3 "ab+"; any other mode is refused. Written only sequentially, at
// its end: the write position is also the size. Mode 0 writes the file whole
// (platform/mivoWholeFileWriter.h): it replaces an earlier file of its name only
// when finished or destroyed with every byte written.
class mivoStdFile : public mivoFile
{
public:
    mivoStdFile(const char* path, int32_t mode);
    ~mivoStdFile() override;

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    bool isOpen() const override { return m_stream != nullptr || m_opened; }
    uint32_t size() const override { return m_writePosition; }
    uint32_t readPosition() const override { return m_readPosition; }
    uint32_t writePosition() const override { return m_writePosition; }
    void setReadPosition(uint32_t position) override;
    // Always refused: disk files are written only sequentially.
    void setWritePosition(uint32_t position) override;
    bool finishWriting() override;
    // Mode 0: drops what was written; an earlier file stays as it was.
    void abandonWriting() override;

private:
    bool seekStream(uint64_t position);

    std::FILE* m_stream = nullptr;
    // Mode 0: the whole file being written, till it is finished.
    std::unique_ptr<mivoWholeFileWriter> m_whole;
    bool m_opened = false;
    bool m_kept = true;
    uint32_t m_writePosition = 0;
    uint32_t m_readPosition = 0;
    // Where the stream stands, or ~0 when unknown.
    uint64_t m_streamPosition = ~0ull;
    bool m_lastWasWrite = false;
};

// Writes the whole of `source`, from its first byte, as the disk file at
// `path`, whole or not at all: a source that gives fewer bytes than it holds,
// or a write that fails, leaves an earlier file as it was and nothing beside
// it. True when written; a failed write is logged with the file and its cause.
bool mivoWriteWholeCopy(const char* path, mivoFile& source);
