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
// Breaks the glass's fragment program of a copy of the production in
// `folder` ("mivo/compiledShaders/94.fs"), which draws both title words: its
// line 36 names a variable that does not exist, "undefinedThing", so the
// program does not compile. False when that line is not found.
bool breakTitleGlassProgram(const std::string& folder);
} // namespace mivoProductionData
