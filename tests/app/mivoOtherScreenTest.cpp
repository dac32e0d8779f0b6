// The tests whose windows and dialogs depend on the screen, run again on a
// screen unlike ./test's: 1280 x 720, with a window manager (openbox) that
// frames the windows, as at a desktop. Each test reads the screen's size and
// the frame, and passes on any screen it is given.

#include "tests/support/mivoInstalled.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <unistd.h>

namespace
{
// The tests that place a window or a dialog on the screen or fill it.
constexpr const char* kWindowTests = "Win32Window.WindowedOrFullScreen:"
                                     "Win32App.StartsTheWindowTheBackEndsAndTheMount:"
                                     "WinMainTest.WithoutAProductionTheRunEndsAfterTheInitialisationFailure:"
                                     "ConfigurationPanelTest.IsCentredAndShowsThePictureOnItsButton:"
                                     "DiagnosticsPanelTest.ListsTheDriverAndEveryRecordWithItsMark";

using OtherScreen = mivoTestFixture;

TEST_F(OtherScreen, TheWindowTestsPassOnASmallerScreenWithAWindowManager)
{
    MIVO_NEEDS_INSTALLED(mivoProgramOnPath("openbox"), "openbox, a window manager");
    const mivoPrivateScreen screen({"-screen", "0", "1280x720x24"});
    ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
    const pid_t manager = mivoStartProgram({{"openbox"}, {"DISPLAY=" + screen.display()}, ""});
    ASSERT_GT(manager, 0);
    for (int tries = 0; tries < 600 && !screen.managed(); ++tries)
        usleep(50000);
    const bool managed = screen.managed();
    const mivoOwnProcessRun run =
        managed ? mivoRunTestsAgain(kWindowTests, {}, {"DISPLAY=" + screen.display()}) : mivoOwnProcessRun();
    kill(manager, SIGTERM);
    mivoWaitForProgram(manager);

    ASSERT_TRUE(managed) << readFile("stderr.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    // Each of them ran.
    EXPECT_NE(run.output.find("[  PASSED  ] 5 tests."), std::string::npos) << run.output;
}
} // namespace
