/*
 * Ties the global application instance to this object's lifetime, deleting the pipeline first.
 */
#include "app/mivoOfflineApp.h"

#include "app/mivoPreviewPipeline.h"

mivoOfflineApp::mivoOfflineApp()
{
    setInstance(this);
}

mivoOfflineApp::~mivoOfflineApp()
{
    delete m_pipeline;
    m_pipeline = nullptr;
    setInstance(nullptr);
}
