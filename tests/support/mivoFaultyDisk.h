#pragma once

#include <functional>
#include <string>
#include <vector>

// The faults of a machine a file written whole is tried against.
enum class mivoDiskFault
{
    kFull,           // no room left on the disk
    kReadOnly,       // the folder is on a read-only file system
    kTargetIsFolder, // a folder stands where the file would go
    kNone,           // a disk with room: the writer fails on its own
};

// The fault's name, for a test's message, and the system's text for it
// (empty for kNone).
const char* mivoDiskFaultName(mivoDiskFault fault);
const char* mivoDiskFaultCause(mivoDiskFault fault);

// Gives the calling process mounts of its own (a private mount namespace), so
// that what it mounts goes with it; empty, or why not.
std::string mivoOwnMounts();
// Mounts a small file system of `size` ("64k") on the folder, made when
// missing, read-only when asked; empty, or why not. Call mivoOwnMounts first.
std::string mivoMountSmallDisk(const std::string& folder, const char* size, bool readOnly = false);

// The bytes the earlier file holds before the write.
extern const char* const kMivoEarlierFileBytes;

// What a write under a fault came to.
struct mivoFaultyWrite
{
    // Empty when the fault could be brought about; else why not.
    std::string setupFailure;
    // What the writer reported: true for written.
    bool reported = false;
    // Whether the earlier file is byte for byte as it was (a folder still a
    // folder).
    bool earlierKept = false;
    // The files left in the faulty folder besides the target.
    std::vector<std::string> beside;
};

// Tries write(path) with the fault in place, in a child process that has
// mounts of its own (we are root: permissions do not stop us, a mount does),
// so that nothing outlives it. A small file system is mounted on `folder`
// (made in the working directory when missing), the earlier file put at
// folder/target (a folder for kTargetIsFolder), then the fault brought about:
// the file system filled or made read-only. A full one keeps roomLeft bytes
// free (in whole pages) for what a writer puts there before the target.
// write gets folder + "/" + target; it runs in the child (no test assertions
// there), and what it logs goes to the test's log.
mivoFaultyWrite mivoWriteUnderFault(mivoDiskFault fault, const std::string& folder, const std::string& target,
                                    const std::function<bool(const std::string& path)>& write, size_t roomLeft = 0);

// Closes the descriptors the calling process holds on files in the folder,
// behind the backs of their writers, whose own closes then fail (EBADF), as a
// close that reports a late write error does; true when it closed any.
bool mivoCloseFilesBehindTheirWriters(const std::string& folder);
