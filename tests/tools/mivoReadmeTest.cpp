#include "tests/support/mivoReadme.h"

#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using ReadmeTest = mivoTestFixture;

// The lines of forms at the head of a usage, without "usage: " and the
// indent: "mivopack list <pack>".
std::vector<std::string> usageForms(const std::string& usage)
{
    std::vector<std::string> forms;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line) && !line.empty();)
    {
        if (line.rfind("usage: ", 0) == 0)
            line.erase(0, 7);
        forms.push_back(line.substr(line.find_first_not_of(' ')));
    }
    return forms;
}

// The section's tools block holds, as code lines, each tool's forms as its
// --help prints them, and no form the tool does not print.
TEST_F(ReadmeTest, TheToolsUsageLinesAreThoseTheToolsPrint)
{
    const std::vector<std::string> section = mivoReadme::section("## Making a production of one's own");
    ASSERT_FALSE(section.empty()) << "README.md has no heading \"## Making a production of one's own\"";
    for (const char* tool : {MIVO_PACK_TOOL, MIVO_SCENE_BUILDER, MIVO_MUSIC_TOOL, MIVO_FONT_TOOL, MIVO_OVERLAY_TOOL,
                             MIVO_DIGEST_TOOL, MIVO_DOF_KERNEL_TOOL, MIVO_NOISE_TOOL, MIVO_NOISE_VOLUME_TOOL})
    {
        const std::string name = fs::path(tool).filename().string();
        SCOPED_TRACE(name);
        mivoProgramStart start;
        start.arguments = mivoGuarded({tool, "--help"}, 60);
        ASSERT_EQ(mivoRunProgram(start), 0);
        const std::vector<std::string> printed = usageForms(readFile("stdout.txt"));
        ASSERT_FALSE(printed.empty());

        const std::string indent = "    ";
        std::vector<std::string> written;
        for (const std::string& line : section)
            if (line.rfind(indent + name + " ", 0) == 0)
                written.push_back(line.substr(indent.size()));
        std::string expected;
        for (const std::string& form : printed)
            expected += indent + form + "\n";
        EXPECT_EQ(written, printed) << "README.md's usage lines of " << name << " should read\n" << expected;
    }
}

// The keys column of the README's key table names every key the
// production's scenes bind ("keyboard1.<key>") and the player's own, and no
// other.
TEST_F(ReadmeTest, TheKeyTableNamesEveryKeyBoundAndNoOther)
{
    // Escape ends the player whatever the scenes bind.
    std::set<std::string> bound = {"ESC"};
    const std::regex binding("\"keyboard1\\.([A-Z0-9_]+)\"");
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(fs::path(mivoProductionData::dataFolder()) / "mivo"))
    {
        if (entry.path().extension() != ".pa")
            continue;
        std::ostringstream text;
        text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        const std::string script = text.str();
        for (std::sregex_iterator found(script.begin(), script.end(), binding), end; found != end; ++found)
            bound.insert((*found)[1].str());
    }
    ASSERT_GT(bound.size(), 1u) << "no scene of data/ binds a key";

    // "| `RIGHT`, `LEFT` | ... |": the names in backquotes in the first cell.
    std::set<std::string> listed;
    const std::regex name("`([^`]+)`");
    for (const std::string& line : mivoReadme::section("## Keys and the menu"))
    {
        const size_t cellEnd = line.find('|', 1);
        if (line.rfind("|", 0) != 0 || cellEnd == std::string::npos)
            continue;
        const std::string cell = line.substr(1, cellEnd - 1);
        for (std::sregex_iterator found(cell.begin(), cell.end(), name), end; found != end; ++found)
            listed.insert((*found)[1].str());
    }
    EXPECT_EQ(listed, bound) << "the first column of the table under \"## Keys and the menu\" in README.md";
}
} // namespace
