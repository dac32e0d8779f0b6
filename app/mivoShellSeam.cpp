#include "app/mivoShellSeam.h"

#include "app/mivoBaseApp.h"
#include "app/mivoInitializationFile.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWin32ConfigurationPanel.h"
#include "app/mivoWin32DiagnosticsPanel.h"
#include "core/mivoRegistryUtils.h"
#include "graph/mivoMeshNode.h"
#include "render/mivoRenderer.h"

namespace mivoShellSeam
{
// The key is made when missing; a missing value is logged by the reader and
// leaves the path empty.
std::string readInstallPath()
{
    std::string path;
    mivoRegistryKey* key = nullptr;
    RegistryUtils::CreateKey(mivoRegistryRoot::localMachine, "SOFTWARE\\Tamsel\\mivoMayaPlugin\\installPath",
                             mivoRegistryAccess::read, &key);
    if (!key)
        return path;
    RegistryUtils::ReadStringValue(key, "MIVO_MAYA_PLUGIN_INSTALL_PATH", path);
    RegistryUtils::CloseKey(key);
    return path;
}

void createPanels(mivoPreviewPipeline& pipeline)
{
    pipeline.setConfigurationPanel(new mivoWin32ConfigurationPanel);
    pipeline.setDiagnosticsPanel(new mivoWin32DiagnosticsPanel);
}

// A pipeline without its dialog takes the settings as read, as if confirmed.
mivoStatus showConfigurationPanel(mivoPreviewPipeline& pipeline)
{
    mivoConfigurationPanel* panel = pipeline.configurationPanel();
    return panel ? panel->show() : mivoStatus();
}

void registerEngineNodeTypes(mivoPreviewPipeline& pipeline)
{
    pipeline.registerEngineNodeTypes();
}

mivoStatus unserializeSettings(mivoInitializationFile& settings)
{
    return settings.unserialize();
}

// Until production loading is built there is no production to load.
mivoStatus loadProduction(mivoPreviewPipeline&, const std::string&)
{
    return mivoStatus(mivoStatus::kFailure);
}

// Timeline switches come with the pipeline's registry of timelines.
void beginFrame(mivoPreviewPipeline&)
{
    mivoPauseMechanism::applySceneCameraRequest();
}

bool photoRequested()
{
    return false;
}

void drawCurrentScene(mivoWindow&, mivoPreviewPipeline&) {}

void frameHousekeeping(mivoRenderer& renderer)
{
    renderer.purgeUnusedResources();
    mivoMeshNode::releaseSharedStreams();
    if (mivoBaseApp* app = mivoBaseApp::instance(); app && app->pipeline())
        app->pipeline()->imageManager().purgeUnused();
}
} // namespace mivoShellSeam
