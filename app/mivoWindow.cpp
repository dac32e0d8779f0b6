#include "app/mivoWindow.h"

#include "app/mivoBaseApp.h"
#include "app/mivoControllersManager.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "app/mivoWin32Controllers.h"
#include "core/mivoLog.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "render/mivoRenderer.h"

namespace
{
constexpr uint32_t kClearColorAndDepth = 3;
// A benchmark run never plays past 5 min 17.88 s.
constexpr int32_t kBenchmarkEnd = 317880;
// Frames of the credits do not count for the benchmark.
const char* const kCreditsScene = "GLH_kredyty";

mivoPreviewPipeline* currentPipeline()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app ? app->pipeline() : nullptr;
}
} // namespace

void mivoWindow::close()
{
    m_visible = false;
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoEditorTimeLine* timeLine = app && app->pipeline() ? app->pipeline()->timeLine() : nullptr;
    if (timeLine && timeLine->statisticsEntry())
        timeLine->statisticsEntry()->sampleFrameRate();
    if (app)
        app->shutdown();
    delete m_renderer;
    m_renderer = nullptr;
}

mivoStatus mivoWindow::initialise()
{
    mivoPreviewPipeline* pipeline = currentPipeline();
    if (!pipeline || mivoShellSeam::loadProduction(*pipeline, pipeline->settings().scriptFileName).failed())
    {
        logError("failed to unserialize script file!");
        return mivoStatus(mivoStatus::kFailure);
    }
    mivoEditorTimeLine* timeLine = pipeline->timeLine();
    if (timeLine && pipeline->settings().benchmark != 0 && timeLine->timeLineEnd > kBenchmarkEnd)
        timeLine->timeLineEnd = kBenchmarkEnd;
    m_loading = false;
    if (timeLine)
        timeLine->restartClock();
    return mivoStatus();
}

void mivoWindow::paintFrame()
{
    drawFrame();
    const mivoPreviewPipeline* pipeline = currentPipeline();
    const mivoNodeContainer* scene = pipeline ? pipeline->currentScene() : nullptr;
    if (m_visible && scene && scene->sceneName() != kCreditsScene)
        mivoBaseApp::instance()->countFrame();
}

void mivoWindow::drawFrame()
{
    mivoPreviewPipeline* pipeline = currentPipeline();
    if (!pipeline || !m_renderer)
        return;
    mivoShellSeam::beginFrame(*pipeline);
    if (updateTimeLine())
        return;

    if (mivoNodeContainer* scene = pipeline->currentScene())
    {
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
    if (!m_loading && pipeline->timeLine())
        ++pipeline->timeLine()->frameCount;
}

bool mivoWindow::updateTimeLine()
{
    mivoPreviewPipeline& pipeline = *currentPipeline();
    mivoEditorTimeLine* timeLine = pipeline.timeLine();
    if (timeLine)
        timeLine->sampleElapsed();
    int32_t sceneTime = -1;
    m_renderer->clearDebugLines();

    const bool clockRuns = !m_loading && m_startFlag && timeLine;
    if (clockRuns)
    {
        const bool holdTime = mivoPauseMechanism::isFrozen() && !mivoShellSeam::photoRequested();
        if (timeLine->advanceClock(pipeline.settings(), holdTime) == mivoTimeLineProgress::ended)
        {
            close();
            return true;
        }
    }

    mivoEditorTimeLineNode* entry = timeLine ? timeLine->currentEntry() : nullptr;
    trackCurrentEntry(entry);

    if (m_loading && pipeline.loaderScene())
    {
        mivoNodeContainer* loader = pipeline.loaderScene();
        pipeline.setCurrentScene(loader);
        if (pipeline.loaderCamera())
            setMainView(pipeline.loaderCamera()->renderTarget());
        const float span = static_cast<float>(loader->endTime() - loader->startTime());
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
    if (sceneTime != -1)
        pipeline.currentScene()->setTimeMs(sceneTime);
    return false;
}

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
