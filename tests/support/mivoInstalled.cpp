/*
 * Answers from the environment alone whether the installation's mark is set and whether a program
 * can be found.
 */
#include "tests/support/mivoInstalled.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

bool mivoInstallationRan()
{
    const char* installed = std::getenv("MIVO_INSTALLED");
    return installed && std::strcmp(installed, "1") == 0;
}

bool mivoProgramOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
    {
        // An empty entry is passed over, so the working folder never counts through one.
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}
