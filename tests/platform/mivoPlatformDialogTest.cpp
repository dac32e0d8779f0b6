#include "platform/mivoPlatformDialog.h"

#include "core/mivoLog.h"
#include "tests/support/mivoDescriptorLimit.h"
#include "tests/support/mivoDialogDriver.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"

#include <X11/Xlib.h>
#include <clocale>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <string>
#include <vector>

namespace
{
// Records every event and ends the dialog with `result` at the first event
// of kind `endOn` whose id is `endId`.
class EndingHandler : public mivoDialogHandler
{
public:
    EndingHandler(mivoDialogEvent endOn, int32_t endId, int32_t result)
        : m_endOn(endOn), m_endId(endId), m_result(result)
    {
    }

    bool handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent event, int32_t id) override
    {
        ids.push_back(id);
        if (event != m_endOn || id != m_endId)
            return false;
        dialog.end(m_result);
        return true;
    }

    std::vector<int32_t> ids;

private:
    mivoDialogEvent m_endOn;
    int32_t m_endId;
    int32_t m_result;
};

using PlatformDialogTest = mivoTestFixture;

TEST_F(PlatformDialogTest, AnUnknownDialogIsNotShown)
{
    EndingHandler handler(mivoDialogEvent::kInitialize, 0, 5);
    EXPECT_EQ(mivoPlatformDialog::runModal(999, handler), mivoPlatformDialog::kNoDialog);
    EXPECT_TRUE(handler.ids.empty());
    EXPECT_NE(logText().find("cannot load dialog 999"), std::string::npos);
}

// GTK ends the program when it cannot have a descriptor: with none to spare,
// or only a few, the dialog is not shown and the limit is named. GTK opens
// its display once per process, in one of its own.
TEST_F(PlatformDialogTest, WithoutADescriptorToSpareNoDialogIsShown)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    // The log's file is open before the descriptors run out.
    logInfo("descriptors run out");
    for (const int spare : {0, 2})
    {
        SCOPED_TRACE(spare);
        // Were it shown, it would end at once.
        EndingHandler handler(mivoDialogEvent::kInitialize, 0, 7);
        mivoDescriptorLimit limit(spare);
        ASSERT_TRUE(limit.lowered());
        const int32_t result = mivoPlatformDialog::runModal(101, handler);
        limit.restore();

        EXPECT_EQ(result, mivoPlatformDialog::kNoDialog);
        EXPECT_TRUE(handler.ids.empty());
        EXPECT_EQ(logCount("ERROR: dialog 101 not shown: Too many open files (the open-file limit, ulimit -n, is " +
                           std::to_string(limit.limit()) + ")<br>"),
                  1)
            << logText();
    }
    EXPECT_EQ(logCount("not shown"), 2) << logText();
}

TEST_F(PlatformDialogTest, EndingWhileInitialisingNeverShowsTheWindow)
{
    EndingHandler handler(mivoDialogEvent::kInitialize, 0, 7);
    mivoDialogDriver driver([](mivoDialogDriver&) {});
    EXPECT_EQ(mivoPlatformDialog::runModal(102, handler), 7);
    EXPECT_EQ(handler.ids.size(), 1u);
    EXPECT_FALSE(driver.ran());
}

TEST_F(PlatformDialogTest, ButtonsSendTheirIdsAndOnlyEndDoesEnd)
{
    EndingHandler handler(mivoDialogEvent::kCommand, 1, 3);
    mivoDialogDriver driver(
        [](mivoDialogDriver& viewer)
        {
            viewer.click(1015);
            viewer.click(1003); // a check box sends no command
            viewer.click(1);
        });
    EXPECT_EQ(mivoPlatformDialog::runModal(101, handler), 3);
    EXPECT_EQ(handler.ids, (std::vector<int32_t>{0, 1015, 1}));
}

// An X request of the dialog's connection that fails while the dialog is up
// (GDK's handler would end the program) is named in the log once the dialog
// has ended.
TEST_F(PlatformDialogTest, AFailedXRequestIsNamedAndEndsNothing)
{
    // GDK's handler, without the dialog's, ends the process.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    EndingHandler handler(mivoDialogEvent::kCommand, 2, 5);
    mivoDialogDriver driver(
        [](mivoDialogDriver&)
        {
            Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
            XUnmapWindow(display, XRootWindow(display, 0) + 1000000);
            XSync(display, False);
        });
    EXPECT_EQ(mivoPlatformDialog::runModal(102, handler), 5);
    EXPECT_TRUE(driver.ran());
    EXPECT_EQ(logCount("ERROR: dialog 102: an X request failed (error 3)<br>"), 1) << logText();
}

TEST_F(PlatformDialogTest, TheLocaleStaysC)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    EndingHandler handler(mivoDialogEvent::kCommand, 1011, 1);
    mivoDialogDriver driver([](mivoDialogDriver& viewer) { viewer.click(1011); });
    EXPECT_EQ(mivoPlatformDialog::runModal(102, handler), 1);
    EXPECT_TRUE(driver.ran());
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}
} // namespace
