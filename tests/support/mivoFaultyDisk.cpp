/*
 * Runs a caller's writer in a forked child against a small tmpfs that has been filled, made
 * read-only or given a folder at the target. The child answers through a pipe in lines of text:
 * "ran", two 0/1 flags and then one path per stray file, or else the reason why the setup stopped.
 * The parent reads that text to its end, reaps the child and turns the lines into the result. The
 * mounts belong to the child's own namespace and go with it, so the pipe is the only way its
 * findings get out.
 */
#include "tests/support/mivoFaultyDisk.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

const char* const kMivoEarlierFileBytes = "the earlier file, as it was\n";

const char* mivoDiskFaultName(mivoDiskFault fault)
{
    switch (fault)
    {
    case mivoDiskFault::kFull:
        return "full disk";
    case mivoDiskFault::kReadOnly:
        return "read-only folder";
    case mivoDiskFault::kTargetIsFolder:
        return "target is a folder";
    case mivoDiskFault::kNone:
        return "a disk with room";
    }
    return "";
}

const char* mivoDiskFaultCause(mivoDiskFault fault)
{
    switch (fault)
    {
    case mivoDiskFault::kFull:
        return std::strerror(ENOSPC);
    case mivoDiskFault::kReadOnly:
        return std::strerror(EROFS);
    case mivoDiskFault::kTargetIsFolder:
        return std::strerror(EISDIR);
    case mivoDiskFault::kNone:
        return "";
    }
    return "";
}

std::string mivoOwnMounts()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    // A new namespace starts with the propagation of the old one, and where "/" is shared a mount
    // made here would still show up outside. Making the whole tree private stops that, so it has
    // to come before the first tmpfs mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    return std::string();
}

std::string mivoMountSmallDisk(const std::string& folder, const char* size, bool readOnly)
{
    std::error_code error;
    // The error is not looked at here: a folder that could not be made makes the mount below fail,
    // and that is reported.
    fs::create_directories(folder, error);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, size) != 0)
        return std::string("tmpfs: ") + std::strerror(errno);
    return std::string();
}

namespace
{
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Sets up the fault in a fresh mount namespace; empty, or why not.
std::string bringAbout(mivoDiskFault fault, const fs::path& folder, const fs::path& target, size_t roomLeft)
{
    if (std::string why = mivoOwnMounts(); !why.empty())
        return why;
    // Full: one page, which the earlier file fills, and the room asked for.
    constexpr size_t kPage = 4096;
    // The room is rounded up to whole pages and added to the earlier file's page: roomLeft 0 gives
    // size=4096, 1 gives 8192 and 5000 gives 12288.
    const std::string size = fault == mivoDiskFault::kFull
                                 ? "size=" + std::to_string(kPage + (roomLeft + kPage - 1) / kPage * kPage)
                                 : std::string("size=1m");
    if (std::string why = mivoMountSmallDisk(folder, size.c_str()); !why.empty())
        return why;
    std::error_code error;
    // This has to follow the mount, which hides whatever the folder held before.
    fs::create_directories(target.parent_path(), error);
    // The "inside" folder is a marker: a target folder that was removed and made anew lacks it,
    // and so counts as not kept.
    if (fault == mivoDiskFault::kTargetIsFolder)
        fs::create_directories(target / "inside", error);
    else
        std::ofstream(target, std::ios::binary) << kMivoEarlierFileBytes;
    // The remount comes last, since the earlier file could not be written to a file system that
    // was read-only from the start.
    if (fault == mivoDiskFault::kReadOnly &&
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("read-only: ") + std::strerror(errno);
    return std::string();
}
} // namespace

mivoFaultyWrite mivoWriteUnderFault(mivoDiskFault fault, const std::string& folder, const std::string& target,
                                    const std::function<bool(const std::string& path)>& write, size_t roomLeft)
{
    mivoFaultyWrite result;
    const fs::path root = fs::absolute(folder);
    const fs::path file = root / target;
    fs::create_directories(root);
    int report[2];
    if (::pipe(report) != 0)
    {
        result.setupFailure = "pipe";
        return result;
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(report[0]);
        std::string text = bringAbout(fault, root, file, roomLeft);
        if (text.empty())
        {
            const bool reported = write(folder + "/" + target);
            const bool kept = fault == mivoDiskFault::kTargetIsFolder
                                  ? fs::is_directory(file) && fs::is_directory(file / "inside")
                                  : fs::is_regular_file(file) && readBytes(file) == kMivoEarlierFileBytes;
            // A writer that reports success and destroys the earlier file gives "ran", "1", "0".
            // The parent reads the lines in this order, so both sides must change together.
            text = std::string("ran\n") + (reported ? "1" : "0") + "\n" + (kept ? "1" : "0") + "\n";
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
                if (!entry.is_directory() && entry.path() != file)
                    text += fs::relative(entry.path(), root).string() + "\n";
        }
        // A write to a pipe may take only part of the text, so the loop goes on from where the
        // last one stopped.
        for (size_t at = 0; at < text.size();)
        {
            const ssize_t put = ::write(report[1], text.data() + at, text.size() - at);
            if (put <= 0)
                break;
            at += size_t(put);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char block[4096];
    // The read returns 0 only once no write end is open, which is why the parent closed its own.
    // Reading comes before waitpid because a child with more text than the pipe holds would block
    // while the parent waited for it.
    for (ssize_t got; (got = ::read(report[0], block, sizeof block)) > 0;)
        text.append(block, size_t(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (child < 0 || line != "ran")
    {
        // An empty first line means that the child ended before it wrote anything, for example by
        // a crash in the writer.
        result.setupFailure = child < 0 ? "fork failed" : line.empty() ? "the child process failed" : line;
        return result;
    }
    std::getline(lines, line);
    result.reported = line == "1";
    std::getline(lines, line);
    result.earlierKept = line == "1";
    while (std::getline(lines, line))
        result.beside.push_back(line);
    return result;
}

bool mivoCloseFilesBehindTheirWriters(const std::string& folder)
{
    // The links under /proc/self/fd hold absolute paths, hence the absolute folder. The final
    // slash keeps "/a/bc" from matching the folder "/a/b".
    const std::string inside = fs::absolute(folder).lexically_normal().string() + "/";
    std::vector<int> descriptors;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error))
    {
        const fs::path file = fs::read_symlink(entry.path(), error);
        if (!error && file.string().starts_with(inside))
            descriptors.push_back(std::stoi(entry.path().filename().string()));
    }
    // Closing waits until the walk is over, because each close removes an entry from the directory
    // being walked.
    for (const int descriptor : descriptors)
        ::close(descriptor);
    return !descriptors.empty();
}
