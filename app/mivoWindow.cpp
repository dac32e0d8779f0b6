#include "app/mivoWindow.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "core/mivoLog.h"
#include "render/mivoRenderer.h"

namespace
{
constexpr uint32_t kClearColorAndDepth = 3;
}

void mivoWindow::close()
{
    m_visible = false;
    mivoBaseApp* app = mivoBaseApp::instance();
    if (app && app->pipeline())
        mivoShellSeam::sampleLastFrameRate(*app->pipeline());
    if (app)
        app->shutdown();
    delete m_renderer;
    m_renderer = nullptr;
}

mivoStatus mivoWindow::initialise()
{
    mivoPreviewPipeline* pipeline = mivoBaseApp::instance()->pipeline();
    if (!pipeline || mivoShellSeam::loadProduction(*pipeline, pipeline->settings().scriptFileName).failed())
    {
        logError("failed to unserialize script file!");
        return mivoStatus(mivoStatus::kFailure);
    }
    mivoShellSeam::startTimeLine(*pipeline);
    m_loading = false;
    return mivoStatus();
}

void mivoWindow::paintFrame()
{
    drawFrame();
    mivoBaseApp* app = mivoBaseApp::instance();
    if (m_visible && app->pipeline() && mivoShellSeam::currentSceneCounts(*app->pipeline()))
        app->countFrame();
}

void mivoWindow::drawFrame()
{
    mivoPreviewPipeline* pipeline = mivoBaseApp::instance()->pipeline();
    if (!pipeline || !m_renderer)
        return;
    mivoShellSeam::beginFrame(*pipeline);
    if (updateTimeLine())
        return;

    if (mivoShellSeam::hasCurrentScene(*pipeline))
        mivoShellSeam::drawCurrentScene(*this, *pipeline);
    else
        drawEmptyFrame();

    mivoShellSeam::frameHousekeeping(*m_renderer);
    m_renderer->swapBuffers();
    m_renderer->flush();
    m_renderer->restoreContext();
    if (!m_loading)
        mivoShellSeam::countTimeLineFrame(*pipeline);
}

bool mivoWindow::updateTimeLine()
{
    m_renderer->clearDebugLines();
    return mivoShellSeam::advanceTimeLine(*this, *mivoBaseApp::instance()->pipeline());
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
