#include "tests/support/mivoTestApp.h"

mivoTestApp::mivoTestApp()
{
    m_window = new mivoTestWindow;
    m_pipeline = new mivoPreviewPipeline;
    m_pipeline->setTimeLine(&m_timeLine);
    setInstance(this);
}

mivoTestApp::~mivoTestApp()
{
    setInstance(nullptr);
    delete m_pipeline;
}
