#include "app/mivoShellSeam.h"

#include "app/mivoBaseApp.h"
#include "app/mivoInitializationFile.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoMeshNode.h"
#include "render/mivoRenderer.h"

// Stand-ins: what the player does while the part behind each call is missing.
namespace mivoShellSeam
{
std::string readInstallPath()
{
    return std::string();
}

void createPanels(mivoPreviewPipeline&) {}

// Without dialogs the settings stand as read, as if confirmed.
mivoStatus showConfigurationPanel(mivoPreviewPipeline&)
{
    return mivoStatus();
}

void registerEngineNodeTypes(mivoPreviewPipeline&) {}

mivoStatus unserializeSettings(mivoInitializationFile&)
{
    return mivoStatus();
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
