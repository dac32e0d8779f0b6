#pragma once

#include "core/mivoMemFile.h"
#include "core/mivoPath.h"

class mivoPackFile;

// A pack member held in memory for writing. When its last reference goes it
// is appended to its pack as the member's new content, written or not.
class mivoUnpackedMemFile : public mivoMemFile
{
public:
    static constexpr uint32_t kMaximumMemberSize = 64u << 20;

    // Holds a reference to pack (a null pack is reported).
    mivoUnpackedMemFile(int32_t mode, mivoPackFile* pack, const char* name, uint32_t maximumSize);
    ~mivoUnpackedMemFile() override;

    // Gives the member the mode it was opened with, once: 1 cannot grow;
    // 0 starts empty; 2 and 3 append; 0, 2, 3 and 4 may grow to 64 MiB.
    void setMode(int32_t mode);
    const char* name() const { return m_name; }

private:
    mivoPackFile* m_pack;
    char m_name[kMivoPathBufferSize] = {};
    bool m_modeSet = false;
};
