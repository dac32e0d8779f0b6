/*
 * Creates the copy's tools folder, copies the named scripts into the tree and links the helpers
 * they call.
 */
#include "tests/support/mivoScriptTree.h"

#include <filesystem>

void mivoCopyScriptTree(const std::string& source, const std::string& tree, const std::vector<std::string>& scripts)
{
    std::filesystem::create_directories(tree + "/tools");
    for (const std::string& script : scripts)
        std::filesystem::copy_file(source + "/" + script, tree + "/" + script);
    // Links are made after the copies, so a helper named in `scripts` stays a copy.
    for (const char* tool : {"with-display.sh", "run-unattended.sh", "drive-demo-keys.sh", "lib"})
        if (!std::filesystem::exists(tree + "/tools/" + tool))
            std::filesystem::create_symlink(source + "/tools/" + tool, tree + "/tools/" + tool);
}
