#pragma once

#include "core/mivoStatus.h"

#include <cstdint>

class mivoRenderer;
class mivoView;

// The player's window: its drawing-area size, the views being rendered, and
// the flags the frame reads. The platform window derives from it.
class mivoWindow
{
public:
    mivoWindow() = default;
    virtual ~mivoWindow() = default;

    mivoWindow(const mivoWindow&) = delete;
    mivoWindow& operator=(const mivoWindow&) = delete;

    mivoRenderer* renderer() const { return m_renderer; }

    // The view the frame renders through (the scene camera's), or none.
    mivoView* mainView() const { return m_mainView; }
    // Overrides also bind the scene's default render-texture nodes to the view.
    virtual void setMainView(mivoView* view) { m_mainView = view; }

    // The view being rendered right now; culling reads its frustum.
    mivoView* currentView() const { return m_currentView; }
    void setCurrentView(mivoView* view) { m_currentView = view; }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    void setSize(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
    }

    // Set while the production loads; music operations do nothing then.
    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }

    bool startFlag() const { return m_startFlag; }
    void setStartFlag(bool start) { m_startFlag = start; }
    bool exitRequested() const { return m_exitRequest; }
    void requestExit() { m_exitRequest = true; }

    // 0 to 1: how far the production has loaded; selects the loader scene's time.
    float loadingProgress() const { return m_loadingProgress; }
    void setLoadingProgress(float progress) { m_loadingProgress = progress; }
    // Paints one frame at once while the window is visible (the loader scene
    // between load steps).
    virtual mivoStatus repaint() { return mivoStatus(); }

    // Swaps the back buffer to the screen.
    virtual void present() {}

protected:
    mivoRenderer* m_renderer = nullptr;
    mivoView* m_mainView = nullptr;
    mivoView* m_currentView = nullptr;
    int32_t m_width = 640;
    int32_t m_height = 480;
    bool m_loading = true;
    float m_loadingProgress = 0.0f;
    bool m_startFlag = true;
    bool m_exitRequest = false;
};
