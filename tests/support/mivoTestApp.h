#pragma once

#include "app/mivoEditorTimeLine.h"
#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"

// An application object for tests: a plain window and pipeline, data in the
// working directory, installed as the global application for its lifetime.
class mivoTestApp : public mivoOfflineApp
{
public:
    mivoTestApp();
    ~mivoTestApp() override;

    void mount(const std::string& packName) override { m_packName = packName; }

    mivoEditorTimeLine& timeLine() { return m_timeLine; }
    // Makes `renderer` (not owned) the window's renderer; null for none.
    void setRenderer(mivoRenderer* renderer);

private:
    mivoEditorTimeLine m_timeLine;
};
