// mivodigest: prints the digest text of each file, the form in which the
// engine names cached and packed files (not md5sum's form):
//
//   mivodigest <file> ...
//
// Each file is opened as a disk file of the engine, registered with its file
// system (paths are taken as given, no pack is searched), and read through it
// in large pieces, hashed as it is read. A file that cannot be read is named
// with the cause, and the exit status is 1.
#include "core/mivoDigest.h"

#include "core/mivoFileSystem.h"
#include "core/mivoStdFile.h"
#include "platform/mivoPlatformFiles.h"
#include "tools/mivoToolArguments.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    mivoToolArguments arguments("mivodigest", "Prints the digest text of each file, the form in which the engine "
                                              "names cached and packed files (not md5sum's form).");
    arguments.operands("file", "a file to digest, read from the disk by the path given",
                       mivoToolArguments::texts(files));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    return arguments.run("digesting the files",
                         [&]
                         {
                             int result = 0;
                             for (const std::string& path : files)
                             {
                                 // What stands in the way of reading is said with its cause:
                                 // nothing there, a folder, no permission.
                                 mivoPlatformOpenFailure failure;
                                 std::FILE* readable = mivoPlatformOpenForReading(path.c_str(), &failure);
                                 if (!readable)
                                 {
                                     arguments.say("cannot read " + path + ": " + failure.cause);
                                     result = 1;
                                     continue;
                                 }
                                 std::fclose(readable);
                                 mivoStdFile* disk = new mivoStdFile(path.c_str(), kMivoFileRead);
                                 if (!disk->isOpen())
                                 {
                                     disk->release();
                                     result = 1;
                                     continue;
                                 }
                                 const mivoHandle file =
                                     mivoFileSystemInternal::instance().registerFile(disk, kMivoNoHandle);
                                 mivoDigest digest;
                                 md5DigestOfFile(file, digest);
                                 closeFile(file);
                                 std::printf("%s  %s\n", digest.toHexString().c_str(), path.c_str());
                             }
                             return result;
                         });
}
