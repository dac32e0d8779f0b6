/*
 * Passes the engine's service calls on to whatever does the work: the window, the preview
 * pipeline, the controllers manager or the static pause mechanism. The pipeline lives from
 * construction until shutdown and the window may be missing, so calls to either test the pointer
 * first and fall back to null, 0, false, an empty string or no action. Time lines are looked up
 * anew on each call, and nothing about them is kept here. On the way out, shutdown ends the
 * mounting thread before it releases what that thread writes.
 */
#include "app/mivoBaseApp.h"

#include "app/mivoControllersManager.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoWindow.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "platform/mivoPlatformQuitSignal.h"

mivoBaseApp::mivoBaseApp() : m_pipeline(new mivoPreviewPipeline) {}

mivoBaseApp::~mivoBaseApp()
{
    delete m_window;
    // Deleted after the window: if the window's close has run shutdown, the pointer is null by now
    // and this does nothing; otherwise the pipeline goes here.
    delete m_pipeline;
}

// Ignores both arguments and returns the default status, so an application that does not override
// it publishes nothing and its caller sees no failure.
mivoStatus mivoBaseApp::publishPicture(const std::string&, const std::string&)
{
    return mivoStatus();
}

mivoRenderer* mivoBaseApp::renderer() const
{
    return m_window ? m_window->renderer() : nullptr;
}

void mivoBaseApp::startDemo()
{
    if (m_window)
        m_window->setStartFlag(true);
}

void mivoBaseApp::exitDemo()
{
    if (m_window)
        m_window->requestExit();
}

bool mivoBaseApp::quitRequested() const
{
    return mivoPlatformQuitSignal() != 0;
}

std::string mivoBaseApp::cacheRoot() const
{
    // Nothing is put between the two parts, so dataDirectory() has to end with a slash: "data/"
    // gives "data/mivo/".
    return dataDirectory() + "mivo/";
}

void mivoBaseApp::shutdown()
{
    // The mounting thread writes the mount and the cache files: it must be
    // gone before either is closed.
    stopMounting();
    logInfo("closing filesystem!");
    if (m_packMount != kMivoNoHandle)
    {
        closeFile(m_packMount);
        // Forgetting the handle keeps a second shutdown from closing the same mount twice.
        m_packMount = kMivoNoHandle;
    }
    cacheFileSystem().clear();
    delete m_pipeline;
    // The services below test this pointer, so from here on they answer as if there were no
    // pipeline, and the destructor's delete does nothing.
    m_pipeline = nullptr;
    mivoControllersManager::instance().deleteControllers();
}

// --- Engine services.

bool mivoBaseApp::windowLoading() const
{
    return m_window && m_window->loading();
}

int32_t mivoBaseApp::windowWidth() const
{
    return m_window ? m_window->width() : 0;
}

int32_t mivoBaseApp::windowHeight() const
{
    return m_window ? m_window->height() : 0;
}

mivoView* mivoBaseApp::currentView() const
{
    return m_window ? m_window->currentView() : nullptr;
}

void mivoBaseApp::setCurrentView(mivoView* view)
{
    if (m_window)
        m_window->setCurrentView(view);
}

mivoView* mivoBaseApp::mainView() const
{
    return m_window ? m_window->mainView() : nullptr;
}

void mivoBaseApp::setMainView(mivoView* view)
{
    if (m_window)
        m_window->setMainView(view);
}

mivoDependencyNode* mivoBaseApp::findOrCreateRenderTexture(const std::string& name)
{
    return m_window ? m_window->findOrCreateRenderTexture(name) : nullptr;
}

mivoTextureHolder* mivoBaseApp::renderTexture(const std::string& name)
{
    return m_window ? m_window->renderTexture(name) : nullptr;
}

mivoInitializationFile* mivoBaseApp::settings() const
{
    // The pipeline gives a reference; it is handed on as a pointer so that null can say the
    // pipeline is gone.
    return m_pipeline ? &m_pipeline->settings() : nullptr;
}

mivoImageManager* mivoBaseApp::imageManager() const
{
    return m_pipeline ? &m_pipeline->imageManager() : nullptr;
}

mivoMemoryBufferManager* mivoBaseApp::memoryBufferManager() const
{
    return m_pipeline ? &m_pipeline->memoryBufferManager() : nullptr;
}

mivoSoundFileManager* mivoBaseApp::soundFileManager() const
{
    return m_pipeline ? &m_pipeline->soundFileManager() : nullptr;
}

mivoSoundManager* mivoBaseApp::soundManager() const
{
    return m_pipeline ? m_pipeline->soundManager() : nullptr;
}

mivoNodeTypeRegistry* mivoBaseApp::nodeTypes() const
{
    return m_pipeline ? &m_pipeline->nodeTypes() : nullptr;
}

mivoInputRegistry* mivoBaseApp::inputs() const
{
    // Taken from the manager's own instance, so unlike the services around it this one needs no
    // pipeline and does not return null.
    return &mivoControllersManager::instance();
}

bool mivoBaseApp::hasCurrentTimeLine() const
{
    return m_pipeline && m_pipeline->timeLine();
}

int32_t mivoBaseApp::timeLineAt() const
{
    const mivoEditorTimeLine* timeLine = m_pipeline ? m_pipeline->timeLine() : nullptr;
    // 0 stands both for no time line and for one at its start; hasCurrentTimeLine tells the two
    // apart.
    return timeLine ? timeLine->timeLineAt : 0;
}

std::string mivoBaseApp::timeLineName() const
{
    const mivoEditorTimeLine* timeLine = m_pipeline ? m_pipeline->timeLine() : nullptr;
    return timeLine ? timeLine->name() : std::string();
}

int32_t mivoBaseApp::timeLineEnd() const
{
    const mivoEditorTimeLine* timeLine = m_pipeline ? m_pipeline->timeLine() : nullptr;
    return timeLine ? timeLine->timeLineEnd : 0;
}

// Fills the outputs only when there is a current entry; on false they keep what the caller put
// there.
bool mivoBaseApp::currentTimeLineEntry(int32_t& number, std::string& sceneName, float& speed) const
{
    mivoEditorTimeLine* timeLine = m_pipeline ? m_pipeline->timeLine() : nullptr;
    const mivoEditorTimeLineNode* current = timeLine ? timeLine->currentEntry() : nullptr;
    if (!current)
        return false;
    int32_t count = 0;
    for (const mivoEditorTimeLineNode& entry : *timeLine)
    {
        ++count;
        // Entries are matched by address, not by content, so two entries showing the same scene
        // stay distinct. Counting starts at 1: when the current entry is the third, the loop stops
        // with count 3 and number becomes 3.
        if (&entry == current)
            break;
    }
    number = count;
    sceneName = current->scene ? mivoSceneSeam::instance().sceneName(current->scene) : std::string();
    speed = current->speed;
    return true;
}

bool mivoBaseApp::timeLineEntryChanged() const
{
    // The :: picks the free function; without it the method would call itself without end.
    return ::timeLineEntryChanged();
}

bool mivoBaseApp::hasTimeLine(const std::string& name) const
{
    return m_pipeline && m_pipeline->findTimeLine(name);
}

bool mivoBaseApp::switchTimeLine(const std::string& name, int32_t startMs)
{
    mivoEditorTimeLine* target = m_pipeline ? m_pipeline->findTimeLine(name) : nullptr;
    if (!target)
        return false;
    m_pipeline->switchTimeLine(target, startMs);
    return true;
}

void mivoBaseApp::setTimeLineEnd(const std::string& name, int32_t ms)
{
    if (mivoEditorTimeLine* timeLine = m_pipeline ? m_pipeline->findTimeLine(name) : nullptr)
        timeLine->setEnd(ms);
}

void mivoBaseApp::saveTimeLinePosition()
{
    mivoEditorTimeLine* timeLine = m_pipeline ? m_pipeline->timeLine() : nullptr;
    if (!timeLine)
        return;
    m_pipeline->setSavedTime(timeLine->timeLineAt);
    m_pipeline->setSavedTimeLine(timeLine);
}

bool mivoBaseApp::savedTimeLinePosition(std::string& name, int32_t& ms) const
{
    name.clear();
    ms = 0;
    if (!m_pipeline || !m_pipeline->savedTimeLine())
        return false;
    name = m_pipeline->savedTimeLine()->name();
    ms = m_pipeline->savedTime();
    // The demo time line at 0 ms counts as nothing saved, though name and ms are filled in by
    // then. The demo at 1500 ms gives true, and so does another time line at 0 ms.
    return m_pipeline->savedTimeLine() != m_pipeline->demoTimeLine() || ms != 0;
}

void mivoBaseApp::forgetSavedTimeLinePosition()
{
    if (!m_pipeline)
        return;
    m_pipeline->setSavedTime(0);
    // The demo time line with 0 ms is the very pair savedTimeLinePosition answers with false.
    m_pipeline->setSavedTimeLine(m_pipeline->demoTimeLine());
}

void mivoBaseApp::restartDemo()
{
    if (m_pipeline)
        m_pipeline->resetDemoState();
}

float mivoBaseApp::pauseTransition() const
{
    return mivoPauseMechanism::transitionFactor();
}

bool mivoBaseApp::isPaused() const
{
    return mivoPauseMechanism::isPaused();
}

bool mivoBaseApp::isHalted() const
{
    return mivoPauseMechanism::isHalted();
}

void mivoBaseApp::togglePause()
{
    mivoPauseMechanism::togglePause();
}

void mivoBaseApp::resumePlay()
{
    mivoPauseMechanism::resume();
}

void mivoBaseApp::scrub(float speed)
{
    mivoPauseMechanism::scrub(speed);
}

void mivoBaseApp::addRequirement(const std::string& name)
{
    if (m_pipeline)
        m_pipeline->addRequirement(name);
}

void mivoBaseApp::removeRequirement(const std::string& name)
{
    if (m_pipeline)
        m_pipeline->removeRequirement(name);
}

void mivoBaseApp::registerCacheFile(const std::string& path, int kind, int value)
{
    if (m_pipeline)
        m_pipeline->registerCacheFile(path, kind, value);
}

bool mivoBaseApp::releaseUnusedResources(mivoRenderer* renderer)
{
    if (!m_pipeline)
        return false;
    // What was released is not reported: true means only that there was a pipeline to ask.
    m_pipeline->releaseUnusedResources(renderer);
    return true;
}

mivoDependencyNode* mivoBaseApp::createNode(mivoNodeContainer* container, const std::string& typeName,
                                            const std::string& nodeName, int32_t nodeId, int32_t parentId)
{
    // The :: reaches the free function that this method's name would otherwise hide; it takes the
    // pipeline as an extra last argument.
    return m_pipeline ? ::createNode(container, typeName, nodeName, nodeId, parentId, *m_pipeline) : nullptr;
}

void mivoBaseApp::connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId,
                                        const std::string& sourceAttribute, int32_t destinationId,
                                        const std::string& destinationAttribute, bool connect)
{
    if (m_pipeline)
        ::connectNodeAttributes(container, sourceId, sourceAttribute, destinationId, destinationAttribute, connect,
                                *m_pipeline);
}
