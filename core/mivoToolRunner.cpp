/*
 * Starts external tools once no process of the same name is found, and copies files through a
 * whole-file writer. runToolAndWait polls by name, spawns the tool and blocks until the child
 * ends; its exit status is not looked at, so true means only that it started.
 */
#include "core/mivoToolRunner.h"

#include "core/mivoLog.h"
#include "platform/mivoPlatformProcess.h"
#include "platform/mivoPlatformThread.h"
#include "platform/mivoWholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool isProcessRunning(const std::string& exeName)
{
    constexpr size_t kMaxName = 263;
    return mivoPlatformProcessRunning(exeName.substr(0, kMaxName));
}

void waitWhileProcessRuns(const char* exeName)
{
    while (isProcessRunning(exeName))
        mivoPlatformSleep(100);
}

bool runToolAndWait(const char* directory, const char* exeName, const std::vector<std::string>& arguments)
{
    waitWhileProcessRuns(exeName);

    const bool onPath = !directory || !directory[0];
    const std::string program = onPath ? std::string(exeName) : std::string(directory) + exeName;
    std::vector<std::string> argv;
    // The extra slot is for argv[0], the program itself.
    argv.reserve(arguments.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const int pid = mivoPlatformSpawn(program, argv, onPath);
    if (pid < 0)
    {
        logError("runToolAndWait: cannot start " + program + ": " + std::strerror(errno));
        waitWhileProcessRuns(exeName);
        return false;
    }
    mivoPlatformWaitForChild(pid);
    return true;
}

int copyFile(const char* source, const char* destination)
{
    std::FILE* in = std::fopen(source, "rb");
    if (!in)
        return -1;
    // The copy replaces the destination only when whole.
    mivoWholeFileWriter out(destination, "copyFile: cannot create ", "copyFile: cannot write ");
    constexpr size_t kBlock = 16000;
    char block[kBlock];
    bool copied = out.isOpen();
    while (copied)
    {
        const size_t got = std::fread(block, 1, kBlock, in);
        copied = out.write(block, got);
        // A short block ends the loop: 40000 bytes come as 16000, 16000 and 8000, while 32000
        // bytes need a third, empty read.
        if (got < kBlock)
            break;
    }
    // fread comes up short on a failure as well as at the end, and only ferror tells them apart.
    if (std::ferror(in))
        copied = false;
    std::fclose(in);
    return copied && out.commit() ? 0 : -1;
}
