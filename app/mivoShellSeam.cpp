#include "app/mivoShellSeam.h"

#include "app/mivoBaseApp.h"
#include "app/mivoConfigurationPanel.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "core/mivoBoundingBox.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoLog.h"
#include "core/mivoRegistryUtils.h"
#include "core/mivoShownText.h"
#include "core/mivoStdioFile.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoSoundManager.h"
#include "nodes/demo/mivoTimeLineControlNode.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"
#include "render/mivoRenderer.h"

#include <sstream>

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

// A script that cannot be opened, or passes its bound, fails the load
// unread, named with the line of "mivo.ini" that gave its name: there is no
// text for the reader to speak of.
mivoStatus loadProduction(mivoPreviewPipeline& pipeline, const std::string& scriptFileName)
{
    const mivoInitializationFile& settings = pipeline.settings();
    const bool named = scriptFileName == settings.scriptFileName && !settings.placeOf("scriptFileName").empty();
    const std::string reader = named ? settings.sourceOf("scriptFileName") : std::string();
    std::string text;
    const mivoWholeFile read =
        stdioReadWholeFile(scriptFileName, text, {mivoEditorTimeLine::kMaxScriptBytes, "timeline script", reader});
    if (read == mivoWholeFile::notOpened)
        logError("timeline script " + mivoPrintableText(scriptFileName) + (named ? " of " + reader : "") +
                 " cannot be opened");
    if (read != mivoWholeFile::read)
        return mivoStatus(mivoStatus::kFailure);
    std::istringstream script(text);
    if (pipeline.demoTimeLine()->unserialize(script, false, scriptFileName).failed())
        return mivoStatus(mivoStatus::kFailure);
    pipeline.resetDemoState();
    return mivoStatus();
}

void beginFrame(mivoPreviewPipeline& pipeline)
{
    pipeline.beginFrame();
}

bool photoRequested()
{
    return mivoTimeLineDisplayNode::photoRequested();
}

void drawCurrentScene(mivoWindow& window, mivoPreviewPipeline& pipeline)
{
    mivoNodeContainer& scene = *pipeline.currentScene();
    if (mivoSoundManager* sound = pipeline.soundManager())
    {
        const std::vector<mivoDependencyNode*>& controls = scene.nodesOfType(mivoTimeLineControlNode::kTypeId);
        int32_t value = 1;
        if (!controls.empty())
        {
            const mivoAttributeHandle rate = controls.front()->findAttribute("rt");
            mivoStatus status;
            if (!rate.isNull())
                rate.getInt(status, value);
        }
        sound->setControlValue(value);
    }
    // The box itself is not used: computing it stores the bounds of every
    // path below the root before drawing culls against them.
    if (mivoDependencyNode* root = scene.rootNode(); root && root->dagPath())
    {
        mivoStatus status;
        mivoBoundingBox box;
        static_cast<mivoDagNode*>(root)->boundingBox(status, root->dagPath(), box);
    }
    window.drawRenderLayers(scene);
}

void frameHousekeeping(mivoRenderer& renderer)
{
    if (mivoBaseApp* app = mivoBaseApp::instance(); app && app->pipeline())
        app->pipeline()->releaseUnusedResources(&renderer);
}
} // namespace mivoShellSeam
