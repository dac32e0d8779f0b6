// mivofont: renders the glyph atlas of the production's text and writes its
// font description:
//
//   mivofont <out folder> [--size <pixels>] [--atlas <width>x<height>]
//
// What is rendered and written is described in tools/mivoFontAtlas.h: the
// folder gets fonts.fdes, fonts.dds, fonts.png and fonts-LICENSE.txt. Without
// --atlas the picture is the smallest power-of-two square that holds every
// cell.
#include "tools/mivoFontAtlas.h"
#include "tools/mivoToolArguments.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string folder;
    int size = 48;
    int width = 0;
    int height = 0;
    mivoToolArguments arguments("mivofont", "Renders the glyph atlas of the production's text in DejaVu Sans and "
                                            "writes its font description: fonts.fdes, fonts.dds, fonts.png and "
                                            "fonts-LICENSE.txt.");
    arguments.operand("out folder", "the folder the font is written into", mivoToolArguments::text(folder));
    arguments.option("--size", "<pixels>", "the glyphs' size", "48 when left out",
                     mivoToolArguments::wholeNumber(size, 6, 256));
    arguments.option("--atlas", "<width>x<height>", "the atlas's size in texels",
                     "when left out, the smallest power-of-two square that holds every glyph",
                     mivoToolArguments::size(width, height, 16, 8192));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    return arguments.run("rendering the font into " + folder,
                         [&]
                         {
                             mivoFontAtlas atlas;
                             std::string error;
                             if (!mivoRenderFontAtlas(size, width, height, atlas, error))
                             {
                                 arguments.say(error);
                                 return 1;
                             }
                             // A file that cannot be written is named, with the cause, by its writer.
                             if (!mivoWriteFontAtlas(atlas, folder))
                                 return 1;
                             std::printf("font %s, %d pixels, line %d, ascender %d, FreeType %s\n",
                                         atlas.fontFile.c_str(), atlas.size, atlas.lineHeight, atlas.ascender,
                                         atlas.freeType.c_str());
                             std::printf("atlas %d x %d, %d glyphs '%c' to '%c'\n", atlas.width, atlas.height,
                                         atlas.glyphs, char(kMivoFontFirst), char(kMivoFontLast));
                             return 0;
                         });
}
