#include "app/mivoBaseApp.h"

#include "app/mivoControllersManager.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"

mivoBaseApp::mivoBaseApp() : m_pipeline(new mivoPreviewPipeline) {}

mivoBaseApp::~mivoBaseApp()
{
    delete m_window;
    delete m_pipeline;
}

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

std::string mivoBaseApp::cacheRoot() const
{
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
        m_packMount = kMivoNoHandle;
    }
    cacheFileSystem().clear();
    delete m_pipeline;
    m_pipeline = nullptr;
    mivoControllersManager::instance().deleteControllers();
}
