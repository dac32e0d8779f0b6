// links: mivo_render mivo_media mivo_core mivo_platform
// Feeds arbitrary text to the text-layout document reader: it must parse it
// or refuse it without crashing, whatever the text, and lay out what it read.

#include "core/mivoLog.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextQuads.h"
#include "render/mivoTextResource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivoTextDescriptionDocument document;
    if (document.parse(std::string(reinterpret_cast<const char*>(data), size)).ok())
    {
        // Copies of the records must be as sound as the originals.
        const mivoTextDescriptionDocument copy = document;
        for (const mivoTextPage& page : copy.pages())
            for (const mivoTextRegion& region : page.regions)
                for (const mivoTextParagraph& paragraph : region.paragraphs)
                    (void)paragraph.text.size();
        // The quads walk the text by character: they stay within the room
        // its character count gives, whatever the bytes, with a font that
        // lacks every character.
        const mivoTextResource font;
        int32_t quads = countTextCharacters(copy);
        std::vector<float> positions(size_t(quads) * 16), normals(positions.size()), coordinates(positions.size());
        emitTextQuads(copy, font, quads, positions.data(), normals.data(), coordinates.data());
        (void)missingCharacters(copy, font);
    }
    // Unknown words log warnings; start the log afresh now and then so it stays small.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        mivoLogReopen();
    return 0;
}
