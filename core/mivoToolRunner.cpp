#include "core/mivoToolRunner.h"

#include "core/mivoLog.h"
#include "platform/mivoPlatformProcess.h"
#include "platform/mivoPlatformThread.h"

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
    std::FILE* out = std::fopen(destination, "wb");
    if (!out)
    {
        std::fclose(in);
        return -1;
    }
    constexpr size_t kBlock = 16000;
    char block[kBlock];
    int result = 0;
    for (;;)
    {
        const size_t got = std::fread(block, 1, kBlock, in);
        if (std::fwrite(block, 1, got, out) != got)
        {
            result = -1;
            break;
        }
        if (got < kBlock)
            break;
    }
    if (std::ferror(in))
        result = -1;
    std::fclose(in);
    if (std::fclose(out) != 0)
        result = -1;
    return result;
}
