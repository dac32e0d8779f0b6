#pragma once

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"

// A window whose renderer a test chooses.
class mivoTestWindow : public mivoWindow
{
public:
    void setRenderer(mivoRenderer* renderer) { m_renderer = renderer; }
};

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
    // The renderer the application's window reports (the window does not own it).
    void setRenderer(mivoRenderer* renderer) { static_cast<mivoTestWindow*>(m_window)->setRenderer(renderer); }

private:
    mivoEditorTimeLine m_timeLine;
};
