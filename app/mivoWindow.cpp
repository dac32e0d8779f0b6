/*
 * Carries the window's part of the production that does not depend on the window system: loading
 * it, advancing its time, choosing scene and camera, drawing a frame and closing down. paintFrame
 * times and counts what drawFrame draws; drawFrame first lets updateTimeLine set the current
 * scene, main view and scene time, then runs the controllers, evaluates the scene and draws it.
 * Reaching the timeline's end calls close in the middle of a frame, which shuts the application
 * down and deletes the renderer, so callers must check for that before going on. While m_loading
 * is set, the loader scene takes the timeline's place.
 */
#include "app/mivoWindow.h"

#include "app/mivoBaseApp.h"
#include "app/mivoControllersManager.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "app/mivoWin32Controllers.h"
#include "core/mivoLog.h"
#include "core/mivoLogTime.h"
#include "core/mivoMemoryShortage.h"
#include "core/mivoShownText.h"
#include "core/mivoStartErrors.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoView.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "render/mivoRenderer.h"
#include "render/mivoResourceCounts.h"

namespace
{
constexpr uint32_t kClearColorAndDepth = 3;
// A benchmark run never plays past 5 min 17.88 s.
constexpr int32_t kBenchmarkEnd = 317880;
// Frames of the credits do not count for the benchmark.
const char* const kCreditsScene = "GLH_kredyty";

// The current render layer's id ("crl" of the scene's "renderLayerManager")
// and its global flag ("g" of the layer its matching "rlmi" element feeds, 0
// when that element feeds none, 1 when no element matches). A scene without a
// manager draws layer 0 as a global layer.
void currentRenderLayer(mivoNodeContainer& scene, int32_t& layerId, int32_t& global)
{
    // Set before any lookup, so that each early return leaves the defaults for a scene without a
    // manager.
    layerId = 0;
    global = 1;
    mivoDependencyNode* manager = scene.findByName("renderLayerManager", std::string());
    const mivoAttributeHandle current = manager ? manager->findAttribute("crl") : mivoAttributeHandle();
    const mivoAttributeHandle layers = manager ? manager->findAttribute("rlmi") : mivoAttributeHandle();
    if (current.isNull() || layers.isNull())
        return;
    mivoStatus status;
    current.getInt(status, layerId);
    for (int i = 0; i < layers.numElements(); ++i)
    {
        const mivoAttributeHandle element = layers.elementAt(i);
        int32_t value = 0;
        element.getInt(status, value);
        // The element is matched by its value, not its index: with "crl" 2 and elements 0, 2, 5
        // the second one is used. The first match ends the search.
        if (value != layerId)
            continue;
        // From here the answer is 0 unless the fed layer has a "g" to read; only the element's
        // first destination is looked at.
        global = 0;
        if (element.numDestinations() > 0)
        {
            const mivoAttributeHandle layerGlobal = element.destination(0).node()->findAttribute("g");
            if (!layerGlobal.isNull())
                layerGlobal.getInt(status, global);
        }
        return;
    }
}

// Asked for afresh instead of being kept, because closing the window in mid-frame takes the
// pipeline away.
mivoPreviewPipeline* windowPipeline()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app ? app->pipeline() : nullptr;
}
} // namespace

// The continue count is taken now, so that a stop and continue from before the window existed is
// not mistaken for a new one.
mivoWindow::mivoWindow(const std::string& name) : m_name(name), m_continuesSeen(mivoPlatformContinueCount()) {}

void mivoWindow::close()
{
    m_visible = false;
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoEditorTimeLine* timeLine = app && app->pipeline() ? app->pipeline()->timeLine() : nullptr;
    // The timeline is reached through the pipeline, so the last frame-rate sample must be taken
    // before shutdown.
    if (timeLine && timeLine->statisticsEntry())
        timeLine->statisticsEntry()->sampleFrameRate();
    if (app)
        app->shutdown();
    // The renderer outlives the application's shutdown. The pointer is then cleared because
    // drawFrame tests it and the derived window's destructor deletes it again.
    delete m_renderer;
    m_renderer = nullptr;
}

// Loads the production and starts its clock. Frames painted while the load runs still see
// m_loading set and show the loader scene. On failure m_loading stays set, which loadingStopped
// relies on to tell a requested end from a broken production.
mivoStatus mivoWindow::initialise()
{
    // The load is the start's next step: what it reports first is why it failed.
    mivoStartStep();
    mivoPreviewPipeline* pipeline = windowPipeline();
    // A load that ran short of memory would draw on into the next shortage.
    if (!pipeline || mivoShellSeam::loadProduction(*pipeline, pipeline->settings().scriptFileName).failed() ||
        mivoMemoryRanShort())
    {
        // A load stopped because the program is to end is no fault of the
        // production: the reader has said where it stopped.
        if (!loadingStopped())
            logError("failed to unserialize script file!");
        return mivoStatus(mivoStatus::kFailure);
    }
    mivoEditorTimeLine* timeLine = pipeline->timeLine();
    // The limit only shortens: a timeline of 400000 ms is cut to 317880, one of 200000 ms keeps
    // its end.
    if (timeLine && pipeline->settings().benchmark != 0 && timeLine->timeLineEnd > kBenchmarkEnd)
        timeLine->timeLineEnd = kBenchmarkEnd;
    m_loading = false;
    mivoStartSucceeded();
    // Restarted after the load, so that the time spent loading is not taken for time played.
    if (timeLine)
        timeLine->restartClock();
    return mivoStatus();
}

// True only for a quit request that came during the load; once m_loading is cleared, a request to
// quit is an ordinary end.
bool mivoWindow::loadingStopped() const
{
    const mivoBaseApp* app = mivoBaseApp::instance();
    return m_loading && app && app->quitRequested();
}

void mivoWindow::paintFrame()
{
    m_frameWatch.begin();
    drawFrame();
    // A frame that ended the production has shut the pipeline down.
    const mivoPreviewPipeline* pipeline = windowPipeline();
    // The application may be gone as well, so neither the frame watch nor the frame counter is
    // touched after such a frame.
    if (!pipeline)
        return;
    const mivoNodeContainer* scene = pipeline->currentScene();
    const mivoEditorTimeLine* timeLine = pipeline->timeLine();
    m_frameWatch.end(scene ? scene->sceneName() : std::string(), timeLine ? timeLine->timeLineAt : 0);
    if (m_visible && scene && scene->sceneName() != kCreditsScene)
        mivoBaseApp::instance()->countFrame();
}

void mivoWindow::drawFrame()
{
    mivoPreviewPipeline* pipeline = windowPipeline();
    if (!pipeline || !m_renderer)
        return;
    // What a node reports frame after frame is one report to the log.
    mivoLogNewFrame();
    mivoShellSeam::beginFrame(*pipeline);
    // True means close has run: the renderer is deleted and `pipeline` no longer valid, so nothing
    // below may be reached.
    if (updateTimeLine())
        return;

    if (mivoNodeContainer* scene = pipeline->currentScene())
    {
        // Input is delivered before the scene is evaluated and drawn, so that what the controllers
        // changed can show in this same frame.
        pollControllers(scene);
        mivoControllersManager::instance().flushCallbacks();
        updateControllerOutputs(scene);
        scene->evaluateRoots();
        mivoShellSeam::drawCurrentScene(*this, *pipeline);
    }
    else
    {
        drawEmptyFrame();
    }

    mivoShellSeam::frameHousekeeping(*m_renderer);
    m_renderer->swapBuffers();
    m_renderer->flush();
    m_renderer->restoreContext();
    // Frames of the loader scene are left out of the timeline's own count.
    if (!m_loading && pipeline->timeLine())
        ++pipeline->timeLine()->frameCount;
}

// Advances the clock and derives the frame's scene, view and scene time from it. Returns true only
// when the production has ended and the window was closed. The caller must have checked that
// pipeline and renderer exist, as both are used here unchecked.
bool mivoWindow::updateTimeLine()
{
    mivoPreviewPipeline& pipeline = *windowPipeline();
    mivoEditorTimeLine* timeLine = pipeline.timeLine();
    if (timeLine)
        timeLine->sampleElapsed();
    // -1 stands for no scene time to set, as when there is no scene.
    int32_t sceneTime = -1;
    m_renderer->clearDebugLines();
    // The first clock step after the process was stopped and continued.
    const uint32_t continues = mivoPlatformContinueCount();
    // Compared for inequality, so that several continues since the last frame count as one and a
    // counter that wraps round is still noticed.
    const bool continued = continues != m_continuesSeen;
    m_continuesSeen = continues;

    // Includes the timeline's presence, so the blocks guarded by clockRuns may use the pointer
    // without a test.
    const bool clockRuns = !m_loading && m_startFlag && timeLine;
    if (clockRuns)
    {
        // A requested photo lets time move on even while the pause mechanism has frozen it.
        const bool holdTime = mivoPauseMechanism::isFrozen() && !mivoShellSeam::photoRequested();
        const mivoTimeLineProgress progress = timeLine->advanceClock(pipeline.settings(), holdTime);
        if (progress == mivoTimeLineProgress::ended)
        {
            // After close the references held here are stale, so the return must follow at once.
            close();
            return true;
        }
        // A looping run reports what it holds on the GPU at every new start:
        // the counts stay flat from the second loop on. The line names the
        // timeline, since the menu's loops while it waits too.
        if (progress == mivoTimeLineProgress::looped)
            logInfo("timeline \"" + mivoShownWord(timeLine->name()) + "\" loop: GPU buffers " +
                    std::to_string(mivoResourceCounts::live(mivoResourceKind::gpuBuffer)) + ", textures " +
                    std::to_string(mivoResourceCounts::live(mivoResourceKind::texture)) + ", shaders " +
                    std::to_string(mivoResourceCounts::live(mivoResourceKind::shader)));
        // The music is set to the timeline's position again after the process was continued, but
        // not when time is held or this step has just looped.
        if (continued && !holdTime && progress == mivoTimeLineProgress::playing)
            timeLine->setMusicToTime(pipeline.settings());
    }

    mivoEditorTimeLineNode* entry = timeLine ? timeLine->currentEntry() : nullptr;
    trackCurrentEntry(entry);

    if (m_loading && pipeline.loaderScene())
    {
        mivoNodeContainer* loader = pipeline.loaderScene();
        // The scene must be set before the view, here and in the branches below: setMainView finds
        // or creates its textures in the current scene.
        pipeline.setCurrentScene(loader);
        if (pipeline.loaderCamera())
            setMainView(pipeline.loaderCamera()->renderTarget());
        const float span = static_cast<float>(loader->endTime() - loader->startTime());
        // The loader's time stands for progress: a loader scene from 0 to 4000 ms at progress 0.25
        // is shown at 1000 ms.
        sceneTime = truncateToInt(span * m_loadingProgress);
    }
    else if (entry)
    {
        pipeline.setCurrentScene(entry->scene);
        if (entry->scene)
        {
            setMainView(entry->camera ? entry->camera->renderTarget() : nullptr);
            sceneTime = entry->sceneTimeAt(timeLine->timeLineAt);
        }
        else
        {
            setMainView(nullptr);
        }
    }
    else
    {
        pipeline.setCurrentScene(nullptr);
        setMainView(nullptr);
    }

    if (clockRuns)
        timeLine->updateStatistics(entry);
    // A time other than -1 is set only in branches that made a non-null scene current, which is
    // why currentScene needs no check.
    if (sceneTime != -1)
        pipeline.currentScene()->setTimeMs(sceneTime);
    return false;
}

// Draws a frame when no scene is current: opaque black, then the start-up picture while the
// application reports nothing mounted. The picture has to follow the clear, which would wipe it
// out.
void mivoWindow::drawEmptyFrame()
{
    m_renderer->makeCurrent();
    m_renderer->beginFrame();
    m_renderer->bindDefaultFramebuffer();
    m_renderer->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_renderer->clear(kClearColorAndDepth);
    m_renderer->flush();
    m_renderer->restoreContext();
    if (!mivoBaseApp::instance()->mounted())
    {
        m_renderer->bindDefaultFramebuffer();
        m_renderer->drawStartupPicture(0);
    }
}

// Makes the view current and ties its camera's outputs to the scene's three named textures. It
// runs every frame and cheaply so, since existing textures are reused and correct connections left
// alone. A null view, or one without a node, is stored but binds nothing.
void mivoWindow::setMainView(mivoView* view)
{
    m_mainView = view;
    mivoDependencyNode* camera = view ? view->node() : nullptr;
    if (!camera)
        return;
    mivoDependencyNode* color = findOrCreateRenderTexture("mivoDefaultColorTexture");
    mivoDependencyNode* depth = findOrCreateRenderTexture("mivoDefaultDepthTexture");
    mivoDependencyNode* renderData = findOrCreateRenderTexture("mivoRenderDataTexture");
    bindCameraOutput(camera, renderData, "opps");
    bindCameraOutput(camera, color, "os");
    bindCameraOutput(camera, depth, "ods");
}

mivoDependencyNode* mivoWindow::findOrCreateRenderTexture(const std::string& name)
{
    mivoPreviewPipeline* pipeline = windowPipeline();
    mivoNodeContainer* scene = pipeline ? pipeline->currentScene() : nullptr;
    if (!scene)
        return nullptr;
    if (mivoDependencyNode* node = scene->findByName(name, std::string()))
        return node;
    // Made once per scene: later frames find the node by its name above.
    return createNode(scene, "mivo2DRenderableTexture", name, mivoPreviewPipeline::nextNodeId(), -1, *pipeline);
}

mivoTextureHolder* mivoWindow::renderTexture(const std::string& name)
{
    mivoDependencyNode* node = findOrCreateRenderTexture(name);
    const mivoAttributeHandle output = node ? node->findAttribute("os") : mivoAttributeHandle();
    return output.isNull() ? nullptr : output.texture();
}

// Ensures that the camera's output feeds the texture's "is" input and that no other source does.
// When the view changes from one camera to another of the same scene, the old camera's connection
// is removed and the new one made. A missing texture or attribute leaves everything as it was.
void mivoWindow::bindCameraOutput(mivoDependencyNode* camera, mivoDependencyNode* texture, const std::string& output)
{
    const mivoAttributeHandle out = camera->findAttribute(output);
    const mivoAttributeHandle in = texture ? texture->findAttribute("is") : mivoAttributeHandle();
    if (out.isNull() || in.isNull())
        return;
    mivoPreviewPipeline& pipeline = *windowPipeline();
    mivoNodeContainer* scene = camera->container();
    // The same call connects and disconnects; the false before the pipeline argument asks for
    // disconnection.
    const auto disconnect = [&](const mivoAttributeHandle& from, const mivoAttributeHandle& to) {
        connectNodeAttributes(scene, from.node()->id(), from.plugName(), to.node()->id(), to.plugName(), false,
                              pipeline);
    };

    bool needed = out.numDestinations() == 0;
    // Only the first destination is compared, so an output that feeds this texture from a later
    // place loses its first connection.
    if (!needed && out.destination(0) != in)
    {
        disconnect(out, out.destination(0));
        needed = true;
    }
    // Read after the step above, so that it shows the input's source as it now stands.
    const mivoAttributeHandle inSource = in.source();
    if (!inSource.isNull() && inSource != out)
    {
        disconnect(inSource, in);
        needed = true;
    }
    // Skipped when the connection is already right, so that the graph is not altered on every
    // frame.
    if (needed)
        connectNodeAttributes(scene, camera->id(), output, texture->id(), "is", true, pipeline);
}

// Draws the scene through its current render layer: the layer is set, the textures marked for
// redrawing, the screen cleared and the main camera's colour texture drawn over it. Without a main
// view, or with a view whose node is not a camera, only the clear happens.
void mivoWindow::drawRenderLayers(mivoNodeContainer& scene)
{
    int32_t layerId = 0;
    int32_t global = 1;
    currentRenderLayer(scene, layerId, global);
    scene.setRenderLayerId(layerId);
    scene.setRenderLayerAttribute(global);
    // Render targets are free again after each frame, so every texture
    // holding one draws anew.
    for (mivoDependencyNode* texture : scene.renderableTextures().nodes())
        static_cast<mivoTextureNode*>(texture)->frameRedrawInput().propagateDirty();

    m_renderer->makeCurrent();
    m_renderer->beginFrame();
    // With the scene camera disabled the view is dropped before m_currentView copies it, so both
    // end up null.
    if (!mivoPauseMechanism::sceneCameraEnabled())
        setMainView(nullptr);
    m_currentView = m_mainView;
    if (!m_mainView)
    {
        // The clear is transparent while loading and opaque black afterwards.
        m_renderer->setClearColor(0.0f, 0.0f, 0.0f, m_loading ? 0.0f : 1.0f);
        m_renderer->clear(kClearColorAndDepth);
        m_renderer->flush();
        m_renderer->restoreContext();
        return;
    }
    m_renderer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_renderer->clear(kClearColorAndDepth);
    const mivoDependencyNode* camera = m_mainView->node();
    if (!camera || camera->typeId() != kMivoCameraNodeId)
        return;
    mivoDependencyNode* color = findOrCreateRenderTexture("mivoDefaultColorTexture");
    // The texture is found by name alone, so a scene's node of another type could carry it; the
    // cast needs this check.
    if (color && color->isOfType(mivo2DRenderableTextureNode::kTypeId))
        static_cast<mivo2DRenderableTextureNode*>(color)->drawToScreen(m_width, m_height, m_screenScale);
}
