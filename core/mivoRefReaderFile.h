#pragma once

#include "core/mivoFile.h"
#include "core/mivoPath.h"

// A read-only window onto a byte range of another file: how pack members are
// read without copying. Holds a reference to its parent.
class mivoRefReaderFile : public mivoFile
{
public:
    // A range that does not lie inside the parent is reported and clamped to
    // it. name is the pack record's 260-byte name, or null.
    mivoRefReaderFile(mivoFile* parent, uint32_t offset, uint32_t size, const char* name);
    ~mivoRefReaderFile() override;

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    bool isOpen() const override { return m_parent && m_parent->isOpen(); }
    uint32_t size() const override { return m_size; }
    uint32_t readPosition() const override { return m_readPosition; }
    uint32_t writePosition() const override { return 0; }
    void setReadPosition(uint32_t position) override;
    void setWritePosition(uint32_t position) override;

    const char* name() const { return m_name; }
    uint32_t offset() const { return m_offset; }

private:
    char m_name[kMivoPathBufferSize] = "/";
    mivoFile* m_parent;
    uint32_t m_offset;
    uint32_t m_size;
    uint32_t m_readPosition = 0;
};
