#pragma once

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"

// An application object for tests: a plain window and pipeline, data in the
// working directory, installed as the global application for its lifetime.
class mivoTestApp : public mivoBaseApp
{
public:
    mivoTestApp();
    ~mivoTestApp() override;

    void mount(const std::string& packName) override { m_packName = packName; }
    std::string dataDirectory() const override { return "./"; }
    std::string installDirectory() const override { return std::string(); }
    int platformCode() const override { return 1; }
    bool swapsConfirmButtons() const override { return false; }
    void stopMounting() override {}

    mivoEditorTimeLine& timeLine() { return m_timeLine; }
    // Makes `renderer` (not owned) the window's renderer; null for none.
    void setRenderer(mivoRenderer* renderer);

private:
    mivoEditorTimeLine m_timeLine;
};
