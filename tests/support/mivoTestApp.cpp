#include "tests/support/mivoTestApp.h"

#include "app/mivoPauseMechanism.h"

namespace
{
class mivoTestWindow : public mivoWindow
{
public:
    void setRenderer(mivoRenderer* renderer) { m_renderer = renderer; }
};
} // namespace

mivoTestApp::mivoTestApp()
{
    m_window = new mivoTestWindow;
    m_pipeline->setTimeLine(&m_timeLine);
}

mivoTestApp::~mivoTestApp()
{
    // The pipeline goes before the timeline it points to.
    delete m_pipeline;
    m_pipeline = nullptr;
    // The next test starts unpaused, as a program does.
    mivoPauseMechanism::resetState();
}

void mivoTestApp::setRenderer(mivoRenderer* renderer)
{
    static_cast<mivoTestWindow*>(m_window)->setRenderer(renderer);
}
