/*
 * Allocates the Win32 configuration and diagnostics dialogs and hands both to the pipeline,
 * keeping no pointer to them.
 */
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "app/mivoWin32ConfigurationPanel.h"
#include "app/mivoWin32DiagnosticsPanel.h"

namespace mivoShellSeam
{
void createPanels(mivoPreviewPipeline& pipeline)
{
    pipeline.setConfigurationPanel(new mivoWin32ConfigurationPanel);
    pipeline.setDiagnosticsPanel(new mivoWin32DiagnosticsPanel);
}
} // namespace mivoShellSeam
