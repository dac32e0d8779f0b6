#pragma once

#include "app/mivoConfigurationPanel.h"
#include "platform/mivoPlatformDialog.h"

class mivoInitializationFile;

// The configuration dialog shown before the production plays: quality,
// multisampling, windowed mode, music, looping and benchmark mode. OK writes
// the choices to the application's settings (in memory only); Cancel makes
// show fail, and the player then ends.
class mivoWin32ConfigurationPanel : public mivoConfigurationPanel, private mivoDialogHandler
{
public:
    mivoWin32ConfigurationPanel();

    mivoStatus show() override;

private:
    bool handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent event, int32_t id) override;
    void fill(mivoPlatformDialog& dialog, const mivoInitializationFile& settings) const;
    static void store(const mivoPlatformDialog& dialog, mivoInitializationFile& settings);
};
