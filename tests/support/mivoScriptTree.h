#pragma once

#include <string>
#include <vector>

// A copy of the tree's scripts in the folder `tree`, for a test that runs one
// of them with stand-ins for its steps. The scripts named (paths from the
// root: "play", "tools/build.sh") are copied from `source`, the tree's root,
// so that each finds the copy as its tree; the tools they run in turn (the
// display wrapper, the unattended run, the key driver and tools/lib) are
// linked to those of `source`, unless the copy holds one already. The steps'
// stand-ins are written in the copy (mivoTestFixture::writeProgram).
void mivoCopyScriptTree(const std::string& source, const std::string& tree, const std::vector<std::string>& scripts);
