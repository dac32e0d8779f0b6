/*
 * Finds the authored data through a path fixed when the tests are built, copies it into the
 * working directory, and can spoil one shader program of such a copy.
 */
#include "tests/support/mivoProductionData.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mivoProductionData
{
std::string dataFolder()
{
    return MIVO_DATA_DIR;
}

void installCacheFolders()
{
    namespace fs = std::filesystem;
    // Both copies overwrite, so a folder used by an earlier run gets the authored files back.
    fs::copy(fs::path(dataFolder()) / "mivo", "mivo",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The font of the player's display lies beside the caches.
    fs::copy_file(fs::path(dataFolder()) / "fonts.fdes", "fonts.fdes", fs::copy_options::overwrite_existing);
}

bool breakTitleGlassProgram(const std::string& folder)
{
    const std::string path = folder + "/mivo/compiledShaders/94.fs";
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    std::string program = text.str();
    const std::string line36 = "mivoValue2=saturate(dot(p0.xyz,normal));";
    const size_t at = program.find(line36);
    // Left before the file is opened for writing, so the copy stays as it was; a file that cannot
    // be read gives an empty text and ends here too.
    if (at == std::string::npos)
        return false;
    program.replace(at, line36.size(), "mivoValue2=saturate(dot(p0.xyz,undefinedThing));");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << program;
    return true;
}
} // namespace mivoProductionData
