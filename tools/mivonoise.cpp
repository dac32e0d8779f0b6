// mivonoise: writes the engine's one-dimensional noise picture, the source of
// the camera shake, into a cache root:
//
//   mivonoise <cache root>      e.g. mivonoise data/mivo
//
// The picture (tools/mivoCachePictures.h) is stored as a JPEG under
// "texturesWIN32/" and the digest text of "textures/1Dnoise.jpg", which is
// the name the camera asks the image manager for. The path written is
// printed; a picture that cannot be written is named, with the cause, and
// the tool ends 1.
#include "tools/mivoCachePictures.h"
#include "tools/mivoToolArguments.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string root;
    mivoToolArguments arguments(
        "mivonoise", "Writes the engine's noise picture, the source of the camera shake, into a cache root.");
    arguments.operand("cache root", "the folder the picture is written under, in texturesWIN32/, e.g. data/mivo",
                      mivoToolArguments::text(root));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    return arguments.run("writing the noise picture into " + root,
                         [&]
                         {
                             const std::filesystem::path path = mivoWriteNoisePicture(root);
                             if (path.empty())
                                 return 1;
                             std::printf("%s\n", path.string().c_str());
                             return 0;
                         });
}
