#pragma once

#include <string>

// The engine's authored data under data/ in the source tree: the cache
// folders of the sample production ("mivo/staticShaders", ...).
namespace mivoProductionData
{
// Copies data/mivo into the working directory's "mivo/", and the display's
// font "fonts.fdes" beside it, as the player finds them.
void installCacheFolders();
// The source tree's data folder.
std::string dataFolder();
} // namespace mivoProductionData
