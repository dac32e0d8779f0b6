// links: mivo_render mivo_media mivo_core mivo_platform
// Feeds arbitrary text to the font description reader: it must read it or
// refuse it without crashing, whatever the text, and every glyph it keeps
// must lie on its page.

#include "core/mivoLog.h"
#include "render/mivoTextResource.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Inside [0, 1], allowing for the rounding of two quotients summed.
bool onPage(float start, float extent)
{
    return std::isfinite(start) && std::isfinite(extent) && start >= 0.0f && extent >= 0.0f &&
           start + extent <= 1.0f + 1e-6f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream("fonts.fdes", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    mivoTextResource font;
    const bool ok = font.loadFile("fonts.fdes", "node fuzz").ok();
    if ((ok && !font.isLoaded()) || (!font.isLoaded() && !font.glyphs().empty()))
        std::abort();
    for (const auto& [character, glyph] : font.glyphs())
        if (!onPage(glyph.s0, glyph.s1) || !onPage(glyph.t0, glyph.t1))
            std::abort();
    // Faults are logged; start the log afresh now and then so it stays small.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        mivoLogReopen();
    return 0;
}
