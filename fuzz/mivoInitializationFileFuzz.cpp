// links: mivo_core mivo_platform
// Feeds arbitrary text to the settings reader as "mivo.ini": it must read it
// without crashing, whatever the text, and what it read must be written and
// read back to the same settings.

#include "core/mivoInitializationFile.h"
#include "core/mivoLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>

namespace
{
auto fields(const mivoInitializationFile& s)
{
    return std::tie(s.width, s.height, s.windowed, s.vsync, s.multisampling, s.noMusic, s.loop, s.displayPanel,
                    s.scriptFileName, s.debugConsole, s.benchmark, s.quality);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream("mivo.ini", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    mivoInitializationFile read;
    if (!read.unserialize().ok())
        std::abort();
    read.serialize(".");
    mivoInitializationFile again;
    again.unserialize();
    if (fields(again) != fields(read))
        std::abort();
    // Every reading logs; start the log afresh now and then so it stays small.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        mivoLogReopen();
    return 0;
}
