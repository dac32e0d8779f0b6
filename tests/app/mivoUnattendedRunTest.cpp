// tools/run-unattended.sh with the scripted viewer (MIVO_DRIVE_KEYS=1, which
// runs tools/drive-demo-keys.sh): its helpers, the box answerer and the key
// driver, look for the program at least every half second whatever step they
// are at, and so end soon after it; the run waits for them and ends with the
// program's status. The key driver once slept up to four seconds between
// looks, and the run ended that long after the player.

#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using UnattendedRun = mivoTestFixture;

// A player that has loaded (its log says so) and ends as soon as the key
// driver has found its window, while the driver holds still before its
// first key. The display's tools are stand-ins that note what they are
// asked; `sleep` notes how long each wait is.
TEST_F(UnattendedRun, TheHelpersLookForThePlayerEveryHalfSecond)
{
    const std::string here = std::filesystem::current_path().string();
    writeProgram("fake/xdotool",
                 "#!/bin/sh\necho \"xdotool $*\" >>\"" + here + "/asked.txt\"\n[ \"$1\" != search ] || echo 1\n");
    writeProgram("fake/xwininfo", "#!/bin/sh\nexit 0\n");
    writeProgram("fake/sleep",
                 "#!/bin/sh\necho \"$1\" >>\"" + here + "/waits.txt\"\nPATH=${PATH#*:} exec sleep \"$@\"\n");
    // The log is written again until the window has been looked for: the
    // driver counts only a log written since it started.
    writeProgram("player", "#!/bin/sh\nuntil grep -q search \"" + here +
                               "/asked.txt\" 2>/dev/null || [ $SECONDS -ge 60 ]; do\n"
                               "  echo 'Total loading time: 1 seconds' >mivoLog.html\n"
                               "  /bin/sleep 0.1\n"
                               "done\n"
                               "exit 3\n");

    mivoProgramGroup run({{"bash", MIVO_SCRIPTS_DIR "/tools/run-unattended.sh", here + "/player"},
                          {"DISPLAY", "MIVO_DRIVE_KEYS=1", "PATH=" + here + "/fake:" + std::getenv("PATH")},
                          ""});
    const int status = run.waitForEnd(60);

    EXPECT_EQ(status, 3) << readFile("stderr.txt");
    EXPECT_EQ(run.processesLeft(), std::vector<std::string>());
    EXPECT_NE(readFile("asked.txt").find("xdotool search"), std::string::npos) << readFile("asked.txt");
    std::istringstream waits(readFile("waits.txt"));
    for (std::string wait; std::getline(waits, wait);)
        EXPECT_LE(std::stod(wait), 0.5) << "a helper waited " << wait << " s without looking for the player";
}
} // namespace
