// mivonoisevolume: writes the noise volume of the marble surfaces
// (mivoNoiseVolume.h) into a cache root:
//
//   mivonoisevolume <cache root>      e.g. mivonoisevolume data/mivo
#include "tools/mivoNoiseVolume.h"

#include "core/mivoLog.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: mivonoisevolume <cache root>\n");
        return 2;
    }
    mivoLogSetConsoleOpen(true);
    logInfo(std::string("writing the noise volume into ") + argv[1]);
    std::string failure;
    const std::filesystem::path path = writeNoiseVolume(argv[1], failure);
    if (path.empty())
    {
        std::fprintf(stderr, "mivonoisevolume: could not write %s\n", failure.c_str());
        return 1;
    }
    std::printf("%s\n", path.string().c_str());
    return 0;
}
