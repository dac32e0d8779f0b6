/*
 * Runs the real configuration dialog, number 101, with a scripted viewer in place of a person, and
 * compares what the dialog shows and stores with the pipeline's settings. Tests put values into
 * the settings, call showWith with the steps to take inside the dialog, and read the same settings
 * object again afterwards. The renderer of the fixture offers a fixed list of multisample modes,
 * so the expected entries do not depend on the machine. Steps have to end by dismissing the
 * dialog, as its status tells how it was left: OK gives success, the ways of cancelling give
 * failure.
 */
#include "app/mivoWin32ConfigurationPanel.h"

#include "tests/support/mivoDialogDriver.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestScreen.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Control ids inside dialog 101, by which the driver finds the buttons, lists and check boxes.
constexpr int32_t kConfigurationOk = 1;
constexpr int32_t kCancel = 2;
constexpr int32_t kPictureButton = 1015;
constexpr int32_t kQuality = 1021;
constexpr int32_t kMultisampling = 1001;
constexpr int32_t kWindowed = 1003;
constexpr int32_t kNoMusic = 1004;
constexpr int32_t kLoop = 1005;
constexpr int32_t kBenchmark = 1006;

class ModesRenderer : public mivoRecordingRenderer
{
public:
    void listMultisampleModes(std::vector<std::string>& modes) override
    {
        // The modes are appended and "none" is not among them: the dialog puts that entry in front
        // itself.
        modes.insert(modes.end(), {"MSAA 2x", "MSAA 4x", "CSAA 8x(Quality)"});
    }
};

class ConfigurationPanelTest : public mivoTestFixture
{
protected:
    // The app keeps a plain pointer to the renderer; m_renderer is declared before m_app and so is
    // destroyed after it.
    ConfigurationPanelTest() { m_app.setRenderer(&m_renderer); }

    // Returns the live object by reference, so a test sees what the dialog stored without fetching
    // anything again.
    mivoInitializationFile& settings() { return m_app.pipeline()->settings(); }

    // Shows the dialog with `steps` acting as the viewer.
    mivoStatus showWith(const mivoDialogDriver::Steps& steps)
    {
        // The driver has to exist before show(), which comes back only once the dialog is
        // dismissed.
        mivoDialogDriver driver(steps);
        const mivoStatus status = m_panel.show();
        // Without this check, a dialog that never appeared would skip every expectation inside the
        // steps and the test could still pass.
        EXPECT_TRUE(driver.ran());
        EXPECT_EQ(driver.dialogId(), 101);
        return status;
    }

    ModesRenderer m_renderer;
    mivoTestApp m_app;
    mivoWin32ConfigurationPanel m_panel;
};

TEST_F(ConfigurationPanelTest, OpensWithTheSettingsAndOkStoresWhatIsShown)
{
    struct Case
    {
        int quality;
        std::string multisampling;
        int flags; // windowed, noMusic, loop and benchmark all take this value
        std::string shownQuality;
        std::string shownMode;
        int storedQuality;
    };
    // Each row gives the stored values, then what the dialog shows, then the quality OK writes
    // back. The last row shows that a mode is matched by its whole name: "MSAA" begins two offered
    // entries, yet it selects "none".
    const Case cases[] = {
        {0, "none", 0, "SD", "none", 0},
        {1, "MSAA 4x", 1, "HDReady", "MSAA 4x", 1},
        {2, "CSAA 8x(Quality)", 0, "fullHD", "CSAA 8x(Quality)", 2},
        // Out of range: "HDReady" is preselected, so OK lowers the quality to 1.
        {5, "MSAA 2x", 7, "HDReady", "MSAA 2x", 1},
        {-1, "none", 0, "HDReady", "none", 1},
        // Modes the renderer does not offer fall back to "none".
        {2, "MSAA 16x", 0, "fullHD", "none", 2},
        {2, "MSAA", 0, "fullHD", "none", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quality);
        SCOPED_TRACE(c.multisampling);
        settings().quality = c.quality;
        settings().multisampling = c.multisampling;
        settings().windowed = settings().noMusic = settings().loop = settings().benchmark = c.flags;

        const mivoStatus status = showWith(
            [&](mivoDialogDriver& viewer)
            {
                // The entries are the same in every row; only the selection depends on the
                // settings.
                EXPECT_EQ(viewer.comboItems(kQuality), (std::vector<std::string>{"SD", "HDReady", "fullHD"}));
                EXPECT_EQ(viewer.comboItems(kMultisampling),
                          (std::vector<std::string>{"none", "MSAA 2x", "MSAA 4x", "CSAA 8x(Quality)"}));
                EXPECT_EQ(viewer.comboText(kQuality), c.shownQuality);
                EXPECT_EQ(viewer.comboText(kMultisampling), c.shownMode);
                for (int32_t box : {kWindowed, kNoMusic, kLoop, kBenchmark})
                    EXPECT_EQ(viewer.checked(box), c.flags != 0) << box;
                viewer.click(kConfigurationOk);
            });

        EXPECT_TRUE(status.ok());
        EXPECT_EQ(settings().quality, c.storedQuality);
        // What was shown is what gets stored, so "MSAA 16x" has become "none" after OK.
        EXPECT_EQ(settings().multisampling, c.shownMode);
        // A check box holds only on or off: a flag of 7 is shown as checked and comes back as 1.
        const int storedFlag = c.flags != 0 ? 1 : 0;
        EXPECT_EQ(settings().windowed, storedFlag);
        EXPECT_EQ(settings().noMusic, storedFlag);
        EXPECT_EQ(settings().loop, storedFlag);
        EXPECT_EQ(settings().benchmark, storedFlag);
    }
}

// A "multisampling" setting the list cannot show is dropped for "none", and
// the log names it once, with its line in mivo.ini, whether the dialog was
// shown or not: the mode then set after the dialog says nothing more.
TEST_F(ConfigurationPanelTest, ASettingTheListCannotShowIsNamedOnceWithItsLine)
{
    struct Case
    {
        std::string mode;
        bool dialog;
        // The one line the log holds about it.
        std::string line;
    };
    const std::string place = " of multisampling in settings file mivo.ini line 2";
    // Three kinds of message are told apart: a sample count that is refused, a name that is not
    // known, and a valid mode this renderer does not list. An offered mode logs nothing.
    const Case cases[] = {
        {"MSAA 64x", true, "ERROR: wrong multisample mode \"MSAA 64x\"" + place},
        {"MSAA 64x", false, "ERROR: wrong multisample mode \"MSAA 64x\"" + place},
        {"FXAA 4x", true, "ERROR: unknown multisample mode \"FXAA 4x\"" + place},
        {"MSAA 16x", true,
         "WARNING: multisample mode \"MSAA 16x\"" + place +
             " is not offered by the graphics driver, \"none\" is chosen"},
        {"MSAA 4x", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode + (c.dialog ? " with the dialog" : " without the dialog"));
        clearLog();
        writeFile("mivo.ini", "quality 1\nmultisampling " + c.mode + "\nwindowed 1\n");
        // Fresh settings keep the values and source lines of the previous row out of this one.
        settings() = mivoInitializationFile();
        settings().unserialize();
        // Loading keeps the text as written, even for a mode that cannot be used; it is judged
        // later.
        ASSERT_EQ(settings().multisampling, c.mode);
        if (c.dialog)
            showWith([](mivoDialogDriver& viewer) { viewer.click(kConfigurationOk); });
        // With the dialog, the setting is "none" or an offered mode by now, so nothing is added.
        // Without it, the unusable text is still there and arrives with its place in the file.
        m_renderer.setMultisampleMode(settings().multisampling, settings().sourceOf("multisampling"));

        // Collects every line with "multisample", so a second message about the same setting makes
        // the comparison fail. The key "multisampling" does not contain that word, so a line with
        // the key alone is not counted.
        std::vector<std::string> named;
        for (const std::string& line : logLinesWithoutLocalReads())
            if (line.find("multisample") != std::string::npos)
                named.push_back(line);
        // An empty expectation has to become an empty vector, not a vector holding one empty
        // string.
        EXPECT_EQ(named, c.line.empty() ? std::vector<std::string>() : std::vector{c.line});
    }
}

TEST_F(ConfigurationPanelTest, OkWritesTheViewersChoicesAndNothingElse)
{
    // Benchmark starts at 1 so that clearing its box is a visible change. Width and displayPanel
    // are not touched by the steps and have to come through OK unchanged.
    settings().benchmark = 1;
    settings().width = 1024;
    settings().displayPanel = 1;
    const mivoStatus status = showWith(
        [](mivoDialogDriver& viewer)
        {
            viewer.chooseComboItem(kQuality, "SD");
            viewer.chooseComboItem(kMultisampling, "CSAA 8x(Quality)");
            viewer.setChecked(kWindowed, true);
            viewer.setChecked(kNoMusic, true);
            viewer.setChecked(kLoop, true);
            viewer.setChecked(kBenchmark, false);
            viewer.click(kPictureButton); // does nothing
            viewer.click(kConfigurationOk);
        });

    EXPECT_TRUE(status.ok());
    EXPECT_EQ(settings().quality, 0);
    EXPECT_EQ(settings().multisampling, "CSAA 8x(Quality)");
    EXPECT_EQ(settings().windowed, 1);
    EXPECT_EQ(settings().noMusic, 1);
    EXPECT_EQ(settings().loop, 1);
    EXPECT_EQ(settings().benchmark, 0);
    EXPECT_EQ(settings().width, 1024);
    EXPECT_EQ(settings().displayPanel, 1);
}

TEST_F(ConfigurationPanelTest, CancelEscapeAndTheCloseBoxFailAndKeepTheSettings)
{
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one
    // table.
    const std::vector<std::pair<const char*, void (*)(mivoDialogDriver&)>> ways = {
        {"Cancel", [](mivoDialogDriver& viewer) { viewer.click(kCancel); }},
        {"Escape", [](mivoDialogDriver& viewer) { viewer.pressEscape(); }},
        {"close box", [](mivoDialogDriver& viewer) { viewer.pressCloseBox(); }},
    };
    for (const auto& [name, dismiss] : ways)
    {
        SCOPED_TRACE(name);
        settings().quality = 2;
        const mivoStatus status = showWith(
            [dismiss](mivoDialogDriver& viewer)
            {
                // Each choice differs from the stored value, so anything written despite the
                // dismissal would show: "SD" would turn quality 2 into 0.
                viewer.chooseComboItem(kQuality, "SD");
                viewer.chooseComboItem(kMultisampling, "MSAA 4x");
                viewer.setChecked(kBenchmark, true);
                dismiss(viewer);
            });

        EXPECT_TRUE(status.failed());
        EXPECT_EQ(settings().quality, 2);
        // The test never sets these two, so they are expected at their initial values.
        EXPECT_EQ(settings().multisampling, "none");
        EXPECT_EQ(settings().benchmark, 0);
    }
}

TEST_F(ConfigurationPanelTest, IsCentredAndShowsThePictureOnItsButton)
{
    showWith(
        [](mivoDialogDriver& viewer)
        {
            EXPECT_EQ(viewer.title(), "Glass Harbour");
            const mivoTestScreen screen = mivoCurrentTestScreen();
            // The dialog is 350 by 375 pixels, and its expected corner is worked out from the
            // current screen, whatever its size.
            const mivoDialogDriver::Rect centred{screen.centredX(350), screen.centredY(375), 350, 375};
            EXPECT_EQ(viewer.windowRectOnceAt(centred), centred);
            const auto picture = viewer.buttonPicture(kPictureButton);
            // Stops the steps here when the button has no picture, as the next checks dereference
            // the optional.
            ASSERT_TRUE(picture.has_value());
            const mivoDialogDriver::Rect button = viewer.controlRect(kPictureButton);
            EXPECT_EQ(picture->width, button.width);
            EXPECT_EQ(picture->height, button.height);
            viewer.click(kConfigurationOk);
        });
}

TEST_F(ConfigurationPanelTest, WithoutARendererOnlyNoneIsOffered)
{
    // Takes away the renderer the fixture set. "MSAA 4x" would have been offered by it, so the
    // fall to "none" comes from the missing renderer alone.
    m_app.setRenderer(nullptr);
    settings().multisampling = "MSAA 4x";
    const mivoStatus status = showWith(
        [](mivoDialogDriver& viewer)
        {
            EXPECT_EQ(viewer.comboItems(kMultisampling), std::vector<std::string>{"none"});
            viewer.click(kConfigurationOk);
        });
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(settings().multisampling, "none");
}

TEST_F(ConfigurationPanelTest, WithoutADisplayTheDialogCountsAsConfirmed)
{
    // GTK opens its display once per process.
    if (mivoRunInOwnProcess(mivoVideoHold::kHeld))
        return;
    // Both variables have to go, as GTK can reach a display through X11 or through Wayland.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // A shown dialog confirmed with OK would turn 7 into 1, so finding 7 afterwards proves that
    // nothing was stored.
    settings().quality = 7;
    // Had the dialog appeared, this click on Cancel would have made show() fail; success therefore
    // cannot come from the viewer.
    mivoDialogDriver driver([](mivoDialogDriver& viewer) { viewer.click(kCancel); });

    EXPECT_TRUE(m_panel.show().ok());
    EXPECT_FALSE(driver.ran());
    EXPECT_EQ(settings().quality, 7);
    EXPECT_NE(logText().find("dialog 101 not shown: no display"), std::string::npos);
}
} // namespace
