#include "tests/support/mivoTestApp.h"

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
    setInstance(this);
}

mivoTestApp::~mivoTestApp()
{
    // As at the player's shutdown, the scenes go while the application is
    // still the global one: their nodes count down the pipeline's instances.
    delete m_pipeline;
    m_pipeline = nullptr;
    setInstance(nullptr);
}

void mivoTestApp::setRenderer(mivoRenderer* renderer)
{
    static_cast<mivoTestWindow*>(m_window)->setRenderer(renderer);
}
