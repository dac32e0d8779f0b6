#include "tests/support/mivoReadme.h"

#include "app/mivoWinMain.h"
#include "nodes/demo/mivoMusicStreamNode.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <fstream>
#include <numeric>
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

// The text's words joined by single blanks, so that a phrase the README
// wraps or lines up is found whole.
std::string oneBlank(const std::string& text)
{
    std::string joined;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

std::string joinedSection(const std::string& heading)
{
    std::string lines;
    for (const std::string& line : mivoReadme::section(heading))
        lines += line + "\n";
    return oneBlank(lines);
}

// The folders the music nodes of data/'s scenes name: the "SA fn" line
// among those of a "CN mivoMusicStream" node.
std::set<std::string> musicFolders()
{
    std::set<std::string> folders;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(fs::path(mivoProductionData::dataFolder()) / "mivo"))
    {
        if (entry.path().extension() != ".pa")
            continue;
        std::ifstream script(entry.path());
        bool music = false;
        for (std::string line; std::getline(script, line);)
        {
            if (line.rfind("CN ", 0) == 0)
                music = line.rfind("CN mivoMusicStream ", 0) == 0;
            const size_t value = line.find("SA fn \"");
            if (music && value != std::string::npos)
                folders.insert(line.substr(value + 7, line.rfind('"') - value - 7));
        }
    }
    return folders;
}

// What a maker of a production reads in the README and the code or data/
// decides: each row's text, made from them, stands in its section.
TEST_F(ReadmeTest, AMakersFactsAreThoseOfTheCodeAndTheSample)
{
    const fs::path data = mivoProductionData::dataFolder();
    const std::string making = "## Making a production of one's own";
    const std::string madeText = joinedSection(making);
    ASSERT_FALSE(madeText.empty()) << "README.md has no heading \"" << making << "\"";

    const std::set<std::string> folders = musicFolders();
    ASSERT_EQ(folders.size(), 1u) << "data/'s music nodes name one folder";

    std::smatch dialog;
    const std::string resource = readFile((data.parent_path() / "platform/resources/dialog101.ui").string());
    ASSERT_TRUE(std::regex_search(resource, dialog, std::regex("<property name=\"title\">([^<]*)</property>")));

    // The sample's script loads its scenes with one loader value before the
    // first and two for each, adding up to the loader scene's whole length.
    std::istringstream script(readFile((data / "script.pss").string()));
    int scenes = 0;
    std::vector<float> values;
    for (std::string line; std::getline(script, line);)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        scenes += command == "loadScene" ? 1 : 0;
        int count = 0;
        if (command == "loaderPointsTable" && words >> count)
            for (float value = 0.0f; words >> value;)
                values.push_back(value);
    }
    EXPECT_EQ(values.size(), static_cast<size_t>(1 + 2 * scenes)) << "data/script.pss";
    EXPECT_NEAR(std::accumulate(values.begin(), values.end(), 0.0), 1.0, 1e-4) << "data/script.pss";

    // The digest example: the text the README writes with printf, digested.
    std::smatch printed;
    ASSERT_TRUE(std::regex_search(madeText, printed, std::regex("printf '([^']*)' > (\\S+)")))
        << "no printf example in \"" << making << "\"";
    writeFile(printed[2].str(), printed[1].str());
    mivoProgramStart digest;
    digest.arguments = mivoGuarded({MIVO_DIGEST_TOOL, printed[2].str()}, 60);
    ASSERT_EQ(mivoRunProgram(digest), 0) << readFile("stderr.txt");
    std::string digestLine = readFile("stdout.txt");
    digestLine = digestLine.substr(0, digestLine.find('\n'));
    const std::string digestText = digestLine.substr(0, digestLine.find(' '));
    EXPECT_TRUE(fs::exists(data / "mivo/texturesWIN32" / digestText)) << digestLine;

    const struct
    {
        const char* what;
        std::string heading;
        std::string text;
    } rows[] = {
        {"the music's path", making, "`mivo/" + *folders.begin() + mivoMusicStreamNode::kMusicFileName + "`"},
        {"the player window's caption", making,
         std::string("the player's window is \"") + kMivoPlayerWindowCaption + "\""},
        {"the dialog's caption", making, "the configuration dialog \"" + dialog[1].str() + "\""},
        {"the loader values of the sample", "### The timeline script",
         "the sample loads " + std::to_string(scenes) + " scenes with " + std::to_string(values.size()) + " values"},
        {"mivodigest's example output", making, digestLine},
        {"the picture it names", making, "`data/mivo/texturesWIN32/" + digestText + "`"},
    };
    for (const auto& row : rows)
        EXPECT_NE(joinedSection(row.heading).find(oneBlank(row.text)), std::string::npos)
            << row.what << ": \"" << row.text << "\" is not in README.md under \"" << row.heading << "\"";
}
} // namespace
