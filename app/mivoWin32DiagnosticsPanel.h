#pragma once

#include "app/mivoConfigurationPanel.h"
#include "platform/mivoPlatformDialog.h"

// The diagnostics dialog: the graphics driver's vendor, renderer and version,
// and one row per OpenGL extension the renderer checked, marked "FOUND" in
// green or "NOT FOUND" in red. The dialog grows with the number of rows.
class mivoWin32DiagnosticsPanel : public mivoConfigurationPanel, private mivoDialogHandler
{
public:
    mivoWin32DiagnosticsPanel();

    mivoStatus show() override;

private:
    bool handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent event, int32_t id) override;
    void fill(mivoPlatformDialog& dialog);
};
