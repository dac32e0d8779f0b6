#include "app/mivoWin32App.h"

#include "app/mivoControllerInput.h"
#include "app/mivoControllersManager.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "app/mivoWin32Window.h"
#include "core/mivoCompressedPack.h"
#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "core/mivoStartErrors.h"
#include "media/mivoAVManager.h"
#include "media/mivoFMODSoundManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// Shared by the application and its mounting thread, so that a thread left
// to end on its own never touches a deleted application.
struct mivoWin32App::MountingProgress
{
    // Set once the thread will touch nothing of the application any more.
    std::atomic<bool> handedOver{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
};

mivoWin32App::mivoWin32App(const std::string& windowName, const std::string& packName, void* moduleInstance)
{
    mount(packName);
    m_window = new mivoWin32Window(windowName, moduleInstance);
    finishConstruction();
}

mivoWin32App::mivoWin32App(const std::string& windowName, const mivoPlatformSDLWindow* parentWindow)
{
    m_window = new mivoWin32Window(windowName, parentWindow);
    finishConstruction();
}

mivoWin32App::~mivoWin32App()
{
    stopMounting();
    // An early end deletes the application without a shutdown.
    if (m_pipeline)
        mivoControllersManager::instance().deleteControllers();
    if (&mivoSceneSeam::instance() == &m_sceneSeam)
        mivoSceneSeam::setInstance(nullptr);
}

void mivoWin32App::finishConstruction()
{
    m_pipeline->setWindow(m_window);
    createControllers();
    m_pipeline->setSoundManager(new mivoFMODSoundManager);
    mivoSceneSeam::setInstance(&m_sceneSeam);
    m_installPath = mivoShellSeam::readInstallPath();
    m_pipeline->setAVManager(new mivoAVWin32Manager);
}

mivoWin32Window* mivoWin32App::win32Window() const
{
    return static_cast<mivoWin32Window*>(m_window);
}

void mivoWin32App::mount(const std::string& packName)
{
    m_packName = packName;
    m_mountingProgress = std::make_shared<MountingProgress>();
    const bool started = m_mountingThread.start(
        [this, progress = m_mountingProgress]
        {
            mountingThreadMain();
            progress->handedOver.store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(progress->mutex);
            progress->finished = true;
            progress->ended.notify_all();
        });
    if (!started)
        logError("Error while creating mounting thread");
}

void mivoWin32App::mountingThreadMain()
{
    // A damaged or stopped unpacking is not mounted: the files then come from
    // the disk, as without a pack. Why not is kept for a start that then
    // misses a file.
    mivoStartPackStep();
    try
    {
        m_packMount = mountCompressedPack(m_packName.c_str(), &m_unpackAbort);
    }
    catch (const std::bad_alloc&)
    {
        mivoReportMemoryShortage("unpacking " + m_packName, 0);
    }
    setMounted(1);
}

void mivoWin32App::stopMounting()
{
    if (!m_mountingThread.attached())
        return;
    MountingProgress& progress = *m_mountingProgress;
    if (!progress.handedOver.load(std::memory_order_acquire))
    {
        m_unpackAbort.store(1);
        m_mountingThread.join();
        return;
    }
    std::unique_lock<std::mutex> lock(progress.mutex);
    const bool finished =
        progress.ended.wait_for(lock, std::chrono::milliseconds(100), [&progress] { return progress.finished; });
    lock.unlock();
    if (finished)
        m_mountingThread.join();
    else
        m_mountingThread.detach();
}
