#include "tests/support/mivoTestApp.h"

mivoTestApp::mivoTestApp()
{
    m_window = new mivoWindow;
    m_pipeline->setTimeLine(&m_timeLine);
    setInstance(this);
}

mivoTestApp::~mivoTestApp()
{
    setInstance(nullptr);
}
