// mivodigest: prints the digest text of each file, the form in which the
// engine names cached and packed files (not md5sum's form):
//
//   mivodigest <file> ...
//
// Each file is opened as a disk file of the engine, registered with its file
// system (paths are taken as given, no pack is searched), and read through it
// in large pieces, hashed as it is read. Exit status 1 when a file could not
// be opened.
#include "core/mivoDigest.h"

#include "core/mivoFileSystem.h"
#include "core/mivoStdFile.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: mivodigest <file> ...\n");
        return 2;
    }
    int result = 0;
    for (int i = 1; i < argc; ++i)
    {
        mivoStdFile* disk = new mivoStdFile(argv[i], kMivoFileRead);
        if (!disk->isOpen())
        {
            disk->release();
            std::fprintf(stderr, "mivodigest: cannot open %s\n", argv[i]);
            result = 1;
            continue;
        }
        const mivoHandle file = mivoFileSystemInternal::instance().registerFile(disk, kMivoNoHandle);
        mivoDigest digest;
        md5DigestOfFile(file, digest);
        closeFile(file);
        std::printf("%s  %s\n", digest.toHexString().c_str(), argv[i]);
    }
    return result;
}
