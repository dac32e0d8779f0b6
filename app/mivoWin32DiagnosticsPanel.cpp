/*
 * Shows a modal dialog about the graphics driver and the extensions the renderer asked for. show
 * runs the dialog, whose initialise event makes fill write the driver's texts, add one row of two
 * labels per extension and fit the dialog to them. OK and Cancel both just close it.
 */
#include "app/mivoWin32DiagnosticsPanel.h"

#include "app/mivoBaseApp.h"
#include "render/mivoRenderer.h"

#include <string>

namespace
{
constexpr int32_t kDiagnosticsDialog = 102;

// These controls are not created here, so their numbers must agree with the dialog's own
// definition.
constexpr int32_t kVendor = 1009;
constexpr int32_t kRenderer = 1010;
constexpr int32_t kVersion = 1012;
constexpr int32_t kDiagnosticsOk = 1011;
// Row labels are numbered upwards from here, the two labels of a row sharing one number.
constexpr int32_t kFirstRow = 5000;

// Rows of extension records, in pixels.
constexpr int32_t kRowTop = 100;
constexpr int32_t kRowHeight = 18;
constexpr int32_t kNameLeft = 25;
constexpr int32_t kNameWidth = 300;
constexpr int32_t kStatusLeft = 330;
constexpr int32_t kStatusWidth = 85;

constexpr mivoDialogColor kFoundColor{0, 200, 0};
constexpr mivoDialogColor kMissingColor{255, 0, 0};
} // namespace

mivoWin32DiagnosticsPanel::mivoWin32DiagnosticsPanel() : mivoConfigurationPanel(440, 500) {}

mivoStatus mivoWin32DiagnosticsPanel::show()
{
    if (!mivoBaseApp::instance())
        return mivoStatus();
    const int32_t result = mivoPlatformDialog::runModal(kDiagnosticsDialog, *this);
    // The handler ends the dialog with 1 for OK and Cancel alike, so a 0 does not come from the
    // viewer's choice.
    return mivoStatus(result == 0 ? mivoStatus::kFailure : mivoStatus::kSuccess);
}

bool mivoWin32DiagnosticsPanel::handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent event, int32_t id)
{
    // fill uses the application without checking it, so this test has to come first.
    if (!mivoBaseApp::instance())
        return false;
    if (event == mivoDialogEvent::kInitialize)
    {
        fill(dialog);
        return true;
    }
    if (id == mivoPlatformDialog::kCancel || id == kDiagnosticsOk)
    {
        dialog.end(1);
        return true;
    }
    return false;
}

void mivoWin32DiagnosticsPanel::fill(mivoPlatformDialog& dialog)
{
    int32_t rows = 0;
    // Without a renderer the texts stay as they are and the layout below is made for zero rows.
    if (mivoRenderer* renderer = mivoBaseApp::instance()->renderer())
    {
        dialog.setEditText(kVendor, renderer->gpuVendor());
        dialog.setEditText(kRenderer, renderer->gpuRenderer());
        dialog.setEditText(kVersion, renderer->openGLVersion());
        for (const mivoRendererRequirement& record : renderer->requirements())
        {
            // The third row (rows = 2) gets y = 100 + 18 * 2 = 136 and the number 5002.
            const int32_t y = kRowTop + kRowHeight * rows;
            const int32_t rowId = kFirstRow + rows;
            dialog.createLabel(rowId, kNameLeft, y, kNameWidth, kRowHeight, record.extension,
                               mivoPlatformDialog::Align::kLeft, nullptr);
            dialog.createLabel(rowId, kStatusLeft, y, kStatusWidth, kRowHeight,
                               record.supported ? "FOUND" : "NOT FOUND", mivoPlatformDialog::Align::kRight,
                               record.supported ? &kFoundColor : &kMissingColor);
            ++rows;
        }
    }

    // With 10 rows the labels end at 280, the button sits at 290 and the dialog becomes 360 high.
    dialog.moveControl(kDiagnosticsOk, (m_width - 80) / 2, 110 + kRowHeight * rows, 80, 20);
    m_height = 180 + kRowHeight * rows;
    dialog.resizeCentred(m_width, m_height);
}
