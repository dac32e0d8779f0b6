// Arbitrary bytes as a compressed pack: unpacked into the pack pair, checked
// for what the mount refuses in a whole pack, then opened as a pack and every
// member read. A damaged pack must be reported, never crash or read outside
// its buffers.
#include "core/mivoCompressedPack.h"
#include "core/mivoFileSystem.h"
#include "core/mivoMemFile.h"
#include "core/mivoPackFile.h"

#include <iostream>
#include <streambuf>

namespace
{
// Swallows the unpacker's progress lines.
class Discard : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

mivoMemFile* memoryFile(const uint8_t* bytes, size_t size)
{
    mivoMemFile* file = new mivoMemFile(kMivoFileReadWrite, 1u << 28);
    file->write(bytes, static_cast<uint32_t>(size));
    return file;
}

// A handle on the file that keeps the caller's reference.
mivoHandle handleOf(mivoMemFile* file)
{
    file->addRef();
    return mivoFileSystemInternal::instance().registerFile(file, kMivoNoHandle);
}

// Reads every member, after telling why the pack would be refused, as the
// mount does.
void readMembers(mivoMemFile* header, mivoMemFile* data, uint64_t packSize, uint64_t packEnd)
{
    describeRefusedPack(*header, packSize, packEnd);
    header->setReadPosition(0);
    mivoPackFile* pack = new mivoPackFile(header, data);
    char buffer[4096];
    for (const auto& [name, entry] : pack->entries())
        if (mivoFile* member = pack->openMember(name.c_str(), kMivoFileRead))
        {
            while (member->read(buffer, sizeof buffer))
            {
            }
            member->release();
        }
    pack->release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Discard discard;
    std::streambuf* const standardOutput = std::cout.rdbuf(&discard);

    mivoMemFile* header = memoryFile(nullptr, 0);
    mivoMemFile* content = memoryFile(nullptr, 0);
    const mivoHandle input = mivoFileSystemInternal::instance().registerFile(memoryFile(data, size), kMivoNoHandle);
    const mivoHandle headerOut = handleOf(header);
    const mivoHandle dataOut = handleOf(content);
    unpackFilePair(dataOut, headerOut, input, nullptr);
    const uint64_t packEnd = readPosition(input);
    closeFile(input);
    closeFile(headerOut);
    closeFile(dataOut);
    readMembers(header, content, size, packEnd);
    header->release();
    content->release();
    // The standard output outlives the sink, which is destroyed at exit.
    std::cout.rdbuf(standardOutput);
    return 0;
}
