// mivooverlaypictures: draws the pictures of the production's overlays and
// puts the font beside them:
//
//   mivooverlaypictures <font folder> <data folder>
//
// The font folder is what mivofont wrote (fonts.fdes, fonts.png,
// fonts-LICENSE.txt); what is drawn and written into the data folder is
// described in tools/mivoOverlayPictures.h.
#include "tools/mivoOverlayPictures.h"

#include "tools/mivoToolArguments.h"

#include <string>

int main(int argc, char** argv)
{
    std::string fontFolder;
    std::string dataFolder;
    mivoToolArguments arguments("mivooverlaypictures",
                                "Draws the pictures of the production's overlays (the menu, the player's display, "
                                "the pad hints and the credits) into a data folder and puts the font beside them.");
    arguments.operand("font folder", "the folder mivofont wrote the font into", mivoToolArguments::text(fontFolder));
    arguments.operand("data folder", "the production folder the pictures and the font go into, e.g. data",
                      mivoToolArguments::text(dataFolder));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    return arguments.run("drawing the overlays' pictures into " + dataFolder,
                         [&]
                         {
                             mivoFontAtlas font;
                             std::string error;
                             if (!mivoReadFontAtlas(fontFolder, font, error))
                             {
                                 arguments.say("no font in " + fontFolder + ": " + error);
                                 return 1;
                             }
                             // A file that cannot be written is named, with the cause, by its writer.
                             return mivoWriteOverlayPictures(font, dataFolder) ? 0 : 1;
                         });
}
