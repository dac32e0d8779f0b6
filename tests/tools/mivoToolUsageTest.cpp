#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Every tool reads its whole command line before it writes anything: asked
// for its usage, it prints it on standard output and ends 0; given what it
// does not take, or a value outside its range, it names the fault on
// standard error with the usage after it and ends 2. Either way the folder it
// ran in is left as it was: no log, no folder, no picture.
class ToolUsageTest : public mivoTestFixture
{
protected:
    struct UsageRun
    {
        int status = -1;
        std::string output;
        std::string errors;
        // What the run left in its folder besides its standard output and error.
        std::vector<std::string> left;
    };

    // Runs the tool in a fresh empty folder of its own.
    static UsageRun runInEmptyFolder(const std::string& tool, const std::vector<std::string>& arguments)
    {
        static int runs = 0;
        const fs::path folder = fs::absolute("run" + std::to_string(++runs));
        fs::create_directory(folder);
        std::vector<std::string> command = {tool};
        command.insert(command.end(), arguments.begin(), arguments.end());
        mivoProgramStart start;
        // A tool that took the arguments for work would take long; a hang is stopped.
        start.arguments = mivoGuarded(command, 60);
        start.folder = folder.string();
        UsageRun run;
        run.status = mivoRunProgram(start);
        run.output = readFile((folder / "stdout.txt").string());
        run.errors = readFile((folder / "stderr.txt").string());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        {
            const std::string name = fs::relative(entry.path(), folder).string();
            if (name != "stdout.txt" && name != "stderr.txt")
                run.left.push_back(name);
        }
        return run;
    }
};

// A tool, a command line it takes, and the lines it refuses besides an
// unknown option.
struct UsageTool
{
    const char* path;
    std::vector<std::string> taken;
    // Each refused command line and the fault its message names.
    std::vector<std::pair<std::vector<std::string>, std::string>> refused;
    // What the usage says of each ranged value.
    std::vector<std::string> ranges = {};
};

TEST_F(ToolUsageTest, HelpPrintsTheUsageAndWhatAToolDoesNotTakeIsNamedBothWritingNothing)
{
    const std::string level = "level must be a whole number from -1 to 9, not ";
    const UsageTool tools[] = {
        {MIVO_PACK_TOOL,
         {"build", "production", "demo.pack"},
         {{{"build", "production", "demo.pack", "10"}, level + "\"10\""},
          {{"build", "production", "demo.pack", "fast"}, level + "\"fast\""},
          {{"build", "production", "demo.pack", "9", "extra"}, "unexpected argument extra"},
          {{"build", "production"}, "missing <pack>"},
          {{"pack", "production", "demo.pack"}, "unknown command pack: the commands are build, list or extract"},
          {{"extract", "demo.pack"}, "missing <folder>"}},
         {"-1 to 9"}},
        {MIVO_FONT_TOOL,
         {"fonts", "--size", "8"},
         {{{"fonts", "--size", "300"}, "--size must be a whole number from 6 to 256, not \"300\""},
          {{"fonts", "--atlas", "256"},
           "--atlas must be <width>x<height>, each a whole number from 16 to 8192, not \"256\""},
          {{"fonts", "--size"}, "--size needs <pixels>"},
          {{"fonts", "--size", "8", "--size", "9"}, "--size given twice"},
          {{"fonts", "other"}, "unexpected argument other"}},
         {"6 to 256", "16 to 8192"}},
        {MIVO_MUSIC_TOOL,
         {"music.mp3", "--wav", "music.wav"},
         {{{}, "missing <out.mp3> or --wav <out.wav>"}, {{"a.mp3", "b.mp3"}, "unexpected argument b.mp3"}}},
        {MIVO_OVERLAY_TOOL, {"fonts", "data"}, {{{"fonts"}, "missing <data folder>"}}},
        {MIVO_SCENE_BUILDER, {"data"}, {{{"data", "more"}, "unexpected argument more"}}},
        {MIVO_DOF_KERNEL_TOOL, {"data/mivo"}, {{{}, "missing <cache root>"}}},
        {MIVO_NOISE_TOOL, {"data/mivo"}, {{{"data/mivo", "more"}, "unexpected argument more"}}},
        {MIVO_NOISE_VOLUME_TOOL, {"data/mivo"}, {{{}, "missing <cache root>"}}},
        {MIVO_DIGEST_TOOL, {"a.txt", "b.txt"}, {{{}, "missing <file>"}}},
    };
    for (const UsageTool& tool : tools)
    {
        const std::string name = fs::path(tool.path).filename().string();
        SCOPED_TRACE(name);
        const UsageRun help = runInEmptyFolder(tool.path, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind("usage: " + name + " ", 0), 0u) << help.output;
        EXPECT_EQ(help.errors, "");
        EXPECT_TRUE(help.left.empty()) << help.left.front();
        for (const std::string& range : tool.ranges)
            EXPECT_NE(help.output.find(range), std::string::npos) << range;

        // Asked for among the arguments it would take, as much as alone.
        std::vector<std::string> withShortHelp = tool.taken;
        withShortHelp.insert(withShortHelp.begin() + 1, "-h");
        const UsageRun shortHelp = runInEmptyFolder(tool.path, withShortHelp);
        EXPECT_EQ(shortHelp.status, 0);
        EXPECT_EQ(shortHelp.output, help.output);
        EXPECT_EQ(shortHelp.errors, "");
        EXPECT_TRUE(shortHelp.left.empty()) << shortHelp.left.front();

        std::vector<std::pair<std::vector<std::string>, std::string>> refused = tool.refused;
        std::vector<std::string> unknown = tool.taken;
        unknown.push_back("--colour");
        refused.emplace_back(unknown, "unknown option --colour");
        for (const auto& [arguments, fault] : refused)
        {
            SCOPED_TRACE(fault);
            const UsageRun run = runInEmptyFolder(tool.path, arguments);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, name + ": " + fault + "\n" + help.output);
            EXPECT_TRUE(run.left.empty()) << run.left.front();
        }
    }
}
} // namespace
