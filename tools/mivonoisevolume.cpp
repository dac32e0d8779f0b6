// mivonoisevolume: writes the noise volume of the marble surfaces
// (mivoNoiseVolume.h) into a cache root:
//
//   mivonoisevolume <cache root>      e.g. mivonoisevolume data/mivo
#include "tools/mivoNoiseVolume.h"

#include "tools/mivoToolArguments.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string root;
    mivoToolArguments arguments(
        "mivonoisevolume",
        "Writes the marble surfaces' noise volume, 32 x 32 x 32 texels that repeat without seams, into a cache root.");
    arguments.operand("cache root", "the folder the volume is written under, in texturesWIN32/, e.g. data/mivo",
                      mivoToolArguments::text(root));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    // A volume that cannot be written is named, with the cause, by its writer.
    return arguments.run("writing the noise volume into " + root,
                         [&]
                         {
                             const std::filesystem::path path = writeNoiseVolume(root);
                             if (path.empty())
                                 return 1;
                             std::printf("%s\n", path.string().c_str());
                             return 0;
                         });
}
