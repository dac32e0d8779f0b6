/*
 * Opens the diagnostics dialog, number 102, with a scripted viewer and checks that it repeats what
 * the renderer says about itself: vendor, renderer, version and one row per required extension.
 * Two tests use a renderer with made-up answers, so texts, positions and sizes can be compared
 * with fixed numbers. The last uses the OpenGL renderer of the machine and takes its expectations
 * from that same object. In each test the renderer has to be handed to the app before a panel is
 * shown, and the steps have to dismiss the dialog.
 */
#include "app/mivoWin32DiagnosticsPanel.h"

#include "app/mivoWin32ConfigurationPanel.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "tests/support/mivoDialogDriver.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestScreen.h"

#include <string>
#include <vector>

namespace
{
constexpr int32_t kDiagnosticsOk = 1011;
constexpr int32_t kVendor = 1009;
constexpr int32_t kRenderer = 1010;
constexpr int32_t kVersion = 1012;

// A driver described as the test wants it.
class DescribedRenderer : public mivoRecordingRenderer
{
public:
    // Fills the inherited fields directly, so no graphics driver is asked.
    explicit DescribedRenderer(std::vector<mivoRendererRequirement> records)
    {
        m_gpuVendor = "Harbour Graphics";
        m_gpuRenderer = "Lighthouse 9000/PCIe";
        m_openGLVersion = "2.1 Harbour 7.3";
        m_requirements = std::move(records);
    }
};

// Every third record, from index 1 on, is unsupported: of 16 records these are 1, 4, 7, 10 and 13.
// The marks thus both change and repeat between neighbouring rows, and a mark taken from the wrong
// row is likely to show.
std::vector<mivoRendererRequirement> alternatingRecords(int count)
{
    std::vector<mivoRendererRequirement> records;
    for (int i = 0; i < count; ++i)
        records.push_back({"GL_HARBOUR_extension_" + std::to_string(i), i % 3 != 1});
    return records;
}

// Shows the panel with `steps` acting as the viewer.
mivoStatus showWith(mivoConfigurationPanel& panel, int32_t dialogId, const mivoDialogDriver::Steps& steps)
{
    mivoDialogDriver driver(steps);
    const mivoStatus status = panel.show();
    EXPECT_TRUE(driver.ran());
    EXPECT_EQ(driver.dialogId(), dialogId);
    return status;
}

// Checks the rows against the records: a name and a coloured mark per record.
void expectRows(const mivoDialogDriver& viewer, const std::vector<mivoRendererRequirement>& records)
{
    const std::vector<mivoDialogDriver::Label> labels = viewer.addedLabels();
    // Has to stop here on a mismatch, since the loop reads the labels in pairs: row i has its name
    // at 2 * i and its mark right after it.
    ASSERT_EQ(labels.size(), 2 * records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(records[i].extension);
        // Rows are 18 pixels apart from 100 down, so the sixteenth, index 15, starts at 370 and
        // ends at 388.
        const int32_t y = 100 + 18 * static_cast<int32_t>(i);
        const mivoDialogDriver::Label& name = labels[2 * i];
        const mivoDialogDriver::Label& mark = labels[2 * i + 1];
        EXPECT_EQ(name.id, 5000 + static_cast<int32_t>(i));
        EXPECT_EQ(name.text, records[i].extension);
        EXPECT_EQ(name.rect, (mivoDialogDriver::Rect{25, y, 300, 18}));
        EXPECT_FALSE(name.rightAligned);

        // Both labels of a row share one id, so only their order tells the name from the mark.
        EXPECT_EQ(mark.id, name.id);
        EXPECT_EQ(mark.text, records[i].supported ? "FOUND" : "NOT FOUND");
        EXPECT_EQ(mark.rect, (mivoDialogDriver::Rect{330, y, 85, 18}));
        // The colour is optional and has to be present before it is dereferenced below.
        ASSERT_TRUE(mark.ink.has_value());
        const mivoDialogColor expected = records[i].supported ? mivoDialogColor{0, 200, 0} : mivoDialogColor{255, 0, 0};
        EXPECT_EQ(mark.ink->red, expected.red);
        EXPECT_EQ(mark.ink->green, expected.green);
        EXPECT_EQ(mark.ink->blue, expected.blue);
        // Right-aligned in its 85-pixel cell.
        EXPECT_GE(mark.inkRight, 85 - 4);
        // Text starting at the left edge of the cell would fail this, even if it were wide enough
        // to reach the right edge.
        EXPECT_GT(mark.inkLeft, 20);
    }
}

using DiagnosticsPanelTest = mivoTestFixture;

TEST_F(DiagnosticsPanelTest, ListsTheDriverAndEveryRecordWithItsMark)
{
    const std::vector<mivoRendererRequirement> records = alternatingRecords(16);
    // Declared before the app, which keeps a pointer to it, so that it is destroyed later.
    DescribedRenderer renderer(records);
    mivoTestApp app;
    app.setRenderer(&renderer);
    mivoWin32DiagnosticsPanel panel;

    const mivoStatus status =
        showWith(panel, 102,
                 [&](mivoDialogDriver& viewer)
                 {
                     EXPECT_EQ(viewer.title(), "Dialog");
                     EXPECT_EQ(viewer.editText(kVendor), "Harbour Graphics");
                     EXPECT_EQ(viewer.editText(kRenderer), "Lighthouse 9000/PCIe");
                     EXPECT_EQ(viewer.editText(kVersion), "2.1 Harbour 7.3");
                     expectRows(viewer, records);
                     // 16 rows: 180 + 288 pixels high, OK below the rows.
                     EXPECT_EQ(viewer.controlRect(kDiagnosticsOk), (mivoDialogDriver::Rect{180, 398, 80, 20}));
                     const mivoTestScreen screen = mivoCurrentTestScreen();
                     // The height is 180 plus 16 rows of 18, which makes 468; the width is 440, as
                     // it is without rows to fit.
                     const mivoDialogDriver::Rect centred{screen.centredX(440), screen.centredY(468), 440, 468};
                     EXPECT_EQ(viewer.windowRectOnceAt(centred), centred);
                     viewer.click(kDiagnosticsOk);
                 });

    EXPECT_TRUE(status.ok());
    // The panel still knows its size after the dialog has closed.
    EXPECT_EQ(panel.width(), 440);
    EXPECT_EQ(panel.height(), 468);
}

// There is nothing to cancel here, so Escape and the close box give success, unlike in the
// configuration dialog.
TEST_F(DiagnosticsPanelTest, OkEscapeAndTheCloseBoxAllConfirm)
{
    // No records at all is the smallest layout: no labels are added and the height stays at its
    // base of 180.
    DescribedRenderer renderer({});
    mivoTestApp app;
    app.setRenderer(&renderer);
    const std::vector<std::pair<const char*, void (*)(mivoDialogDriver&)>> ways = {
        {"OK", [](mivoDialogDriver& viewer) { viewer.click(kDiagnosticsOk); }},
        {"Escape", [](mivoDialogDriver& viewer) { viewer.pressEscape(); }},
        {"close box", [](mivoDialogDriver& viewer) { viewer.pressCloseBox(); }},
    };
    for (const auto& [name, dismiss] : ways)
    {
        SCOPED_TRACE(name);
        mivoWin32DiagnosticsPanel panel;
        const mivoStatus status =
            showWith(panel, 102,
                     [dismiss](mivoDialogDriver& viewer)
                     {
                         EXPECT_TRUE(viewer.addedLabels().empty());
                         // OK sits 10 pixels below the end of the rows: 100 + 0 + 10 here, and 100
                         // + 288 + 10 = 398 with 16 rows.
                         EXPECT_EQ(viewer.controlRect(kDiagnosticsOk), (mivoDialogDriver::Rect{180, 110, 80, 20}));
                         dismiss(viewer);
                     });
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(panel.height(), 180);
    }
}

TEST_F(DiagnosticsPanelTest, ShowThisMachinesRenderer)
{
    // The renderer works through this window's address, so the window is opened first and outlives
    // it.
    mivoPlatformSDLWindow glWindow;
    ASSERT_TRUE(glWindow.open("dialogs", 64, 64));
    mivoTestApp app;
    mivoOpenGLRenderer renderer(app.window(), &glWindow);
    mivoStatus initialized;
    renderer.initialize(initialized);
    ASSERT_TRUE(initialized.ok());
    // With an empty list, expectRows would have nothing to compare and would pass without testing
    // a row.
    ASSERT_FALSE(renderer.requirements().empty());
    app.setRenderer(&renderer);

    std::vector<std::string> modes;
    renderer.listMultisampleModes(modes);
    // The dialog lists "none" ahead of the driver's modes, so the expected list needs it in front
    // too.
    modes.insert(modes.begin(), "none");
    mivoWin32ConfigurationPanel configuration;
    showWith(configuration, 101,
             [&](mivoDialogDriver& viewer)
             {
                 // In dialog 101 the multisampling list is control 1001 and OK is control 1.
                 EXPECT_EQ(viewer.comboItems(1001), modes);
                 viewer.click(1);
             });

    mivoWin32DiagnosticsPanel diagnostics;
    const mivoStatus status = showWith(diagnostics, 102,
                                       [&](mivoDialogDriver& viewer)
                                       {
                                           // Two empty texts would also be equal, so the vendor is
                                           // first required to say something.
                                           EXPECT_FALSE(viewer.editText(kVendor).empty());
                                           EXPECT_EQ(viewer.editText(kVendor), renderer.gpuVendor());
                                           EXPECT_EQ(viewer.editText(kRenderer), renderer.gpuRenderer());
                                           EXPECT_EQ(viewer.editText(kVersion), renderer.openGLVersion());
                                           expectRows(viewer, renderer.requirements());
                                           viewer.click(kDiagnosticsOk);
                                       });
    EXPECT_TRUE(status.ok());
    // The number of rows depends on the renderer, so the height is computed from it.
    EXPECT_EQ(diagnostics.height(), 180 + 18 * static_cast<int32_t>(renderer.requirements().size()));
}
} // namespace
