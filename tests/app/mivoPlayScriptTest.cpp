// ./play's last lines name the settings and the log its own player wrote:
// the folder's log, or a log of its own beside the log of another running
// player. It runs in a copy of the tree whose steps are stand-ins; the
// player's stand-in names its log as the player does, in the file
// MIVO_LOG_NAME_FILE names (core/mivoLog.h), or names none, as a player
// that could write no log.

#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoScriptTree.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <string>

namespace
{
using PlayScript = mivoTestFixture;

TEST_F(PlayScript, ItsLastLineNamesTheLogItsOwnPlayerWrote)
{
    struct Case
    {
        std::string tree;
        // What the player's stand-in names.
        std::string named;
        std::string line;
    };
    const Case cases[] = {
        {"alone", "mivoLog.html", "log: build/play/mivoLog.html"},
        {"second", "mivoLog-4242.html", "log: build/play/mivoLog-4242.html"},
        {"no-log", "", "log: none written (standard error says why)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tree);
        const std::string tree = std::filesystem::absolute(c.tree).string();
        mivoCopyScriptTree(MIVO_SCRIPTS_DIR, c.tree, {"play"});
        writeFile(c.tree + "/tools/install-deps.sh", "exit 0\n");
        writeFile(c.tree + "/tools/build.sh", "exit 0\n");
        std::filesystem::create_directories(c.tree + "/data");
        writeProgram(c.tree + "/build/tools/mivopack", "#!/bin/bash\nexit 0\n");
        // Notes where it was asked to name its log, to see the file gone.
        writeProgram(c.tree + "/build/app/glass-harbour",
                     "#!/bin/bash\necho \"$MIVO_LOG_NAME_FILE\" >\"" + tree +
                         "/asked.txt\"\n[ -z \"$NAMED\" ] || echo \"$NAMED\" >\"$MIVO_LOG_NAME_FILE\"\n");

        EXPECT_EQ(mivoRunProgram({{"bash", tree + "/play"}, {"NAMED=" + c.named}, c.tree}), 0)
            << readFile(c.tree + "/stderr.txt");
        EXPECT_EQ(readFile(c.tree + "/stdout.txt"), "settings: build/play/mivo.ini\n" + c.line + "\n");
        std::string asked = readFile(c.tree + "/asked.txt");
        ASSERT_FALSE(asked.empty());
        asked.pop_back();
        EXPECT_FALSE(std::filesystem::exists(asked)) << asked << " is left";
    }
}
} // namespace
