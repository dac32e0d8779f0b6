// mivodofkernel: writes the depth of field's kernel image into a cache root:
//
//   mivodofkernel <cache root>      e.g. mivodofkernel data/mivo
//
// The kernel (tools/mivoCachePictures.h) is 19 x 19 texels of three bytes,
// stored as a DDS file under "texturesWIN32/" and the digest text of the name
// scenes give in the node's "kfn", "textures/dofKernel.dds". The path written
// is printed; an image that cannot be written is named, with the cause, and
// the tool ends 1.
#include "tools/mivoCachePictures.h"
#include "tools/mivoToolArguments.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string root;
    mivoToolArguments arguments("mivodofkernel",
                                "Writes the depth of field's kernel image, 19 x 19 texels, into a cache root.");
    arguments.operand("cache root", "the folder the image is written under, in texturesWIN32/, e.g. data/mivo",
                      mivoToolArguments::text(root));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    return arguments.run("writing the depth of field's kernel into " + root,
                         [&]
                         {
                             const std::filesystem::path path = mivoWriteDofKernel(root);
                             if (path.empty())
                                 return 1;
                             std::printf("%s\n", path.string().c_str());
                             return 0;
                         });
}
