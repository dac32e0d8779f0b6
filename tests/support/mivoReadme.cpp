/*
 * Cuts one section out of the README.md that lies beside the data folder, in a single pass over
 * its lines.
 */
#include "tests/support/mivoReadme.h"

#include "tests/support/mivoProductionData.h"

#include <filesystem>
#include <fstream>

namespace mivoReadme
{
std::vector<std::string> section(const std::string& heading)
{
    // A file that cannot be opened yields no lines, so the result is empty.
    std::ifstream in(std::filesystem::path(mivoProductionData::dataFolder()).parent_path() / "README.md");
    std::vector<std::string> lines;
    bool inSection = false;
    for (std::string line; std::getline(in, line);)
    {
        // A heading starts at the line's first column; code is indented.
        if (line.rfind("#", 0) == 0)
        {
            if (inSection)
                break;
            // The whole line must match, number signs included: "Keys" does not find "### Keys".
            inSection = line == heading;
            continue;
        }
        if (inSection)
            lines.push_back(line);
    }
    return lines;
}
} // namespace mivoReadme
