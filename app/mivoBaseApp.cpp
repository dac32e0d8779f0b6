#include "app/mivoBaseApp.h"

#include "app/mivoWindow.h"

mivoBaseApp::mivoBaseApp() = default;

mivoBaseApp::~mivoBaseApp()
{
    delete m_window;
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
