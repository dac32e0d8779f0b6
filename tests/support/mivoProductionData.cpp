#include "tests/support/mivoProductionData.h"

#include <filesystem>

namespace mivoProductionData
{
std::string dataFolder()
{
    return MIVO_DATA_DIR;
}

void installCacheFolders()
{
    namespace fs = std::filesystem;
    fs::copy(fs::path(dataFolder()) / "mivo", "mivo",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The font of the player's display lies beside the caches.
    fs::copy_file(fs::path(dataFolder()) / "fonts.fdes", "fonts.fdes", fs::copy_options::overwrite_existing);
}
} // namespace mivoProductionData
