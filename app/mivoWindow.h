#pragma once

#include "app/mivoFrameWatch.h"
#include "core/mivoStatus.h"
#include "render/mivoRenderWindow.h"

#include <cstdint>
#include <string>

class mivoDependencyNode;
class mivoNodeContainer;
class mivoRenderer;
class mivoTextureHolder;
class mivoView;

// The player's window: its drawing-area size, the views being rendered, the
// flags that gate the clock, the loading state and the per-frame sequence.
// The platform window derives from it and adds the system window, its message
// loop and its paint step. Main thread only.
class mivoWindow : public mivoRenderWindow
{
public:
    explicit mivoWindow(const std::string& name = std::string());
    virtual ~mivoWindow() = default;

    mivoWindow(const mivoWindow&) = delete;
    mivoWindow& operator=(const mivoWindow&) = delete;

    // Applies the display mode and runs the message loop until the window
    // has closed. The base has no loop and returns at once.
    virtual void run() {}
    virtual void hide() { m_visible = false; }
    virtual void show() { m_visible = true; }
    // Asks for the whole drawing area to be painted again.
    virtual void invalidate() {}
    // Paints one frame at once while the window is visible (the loader scene
    // between load steps).
    virtual mivoStatus repaint() { return mivoStatus(); }
    // Ends the window: no more frames, the application shut down (file
    // system, pipeline, controllers), the renderer deleted. An override runs
    // this base part first. Closing twice is harmless.
    virtual void close();
    // Windowed at the configured size or full screen, then shown.
    virtual void applyDisplayMode() {}

    const std::string& name() const { return m_name; }
    // Owned; null once the window has closed.
    mivoRenderer* renderer() const { return m_renderer; }

    // The view the frame renders through (the scene camera's), or none.
    mivoView* mainView() const { return m_mainView; }
    // Stores the view; a view binds its camera's colour, depth and render-data
    // outputs to the current scene's default render textures
    // ("mivoDefaultColorTexture", "mivoDefaultDepthTexture",
    // "mivoRenderDataTexture"), made when missing.
    void setMainView(mivoView* view);
    // The current scene's node of that name, else a new render texture of
    // that name in it; null without a scene or when it cannot be made.
    mivoDependencyNode* findOrCreateRenderTexture(const std::string& name);
    // The texture of that render texture's output, found or made as above.
    mivoTextureHolder* renderTexture(const std::string& name);

    // The view being rendered right now; culling reads its frustum.
    mivoView* currentView() const { return m_currentView; }
    void setCurrentView(mivoView* view) { m_currentView = view; }

    // Fraction of the window the final picture covers.
    float screenScale() const { return m_screenScale; }
    bool visible() const { return m_visible; }

    // Set from construction until the production has loaded; music
    // operations do nothing then and the clock does not run.
    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }
    // 0 to 1: how far the production has loaded; selects the loader scene's time.
    float loadingProgress() const { return m_loadingProgress; }
    void setLoadingProgress(float progress) { m_loadingProgress = progress; }

    bool startFlag() const { return m_startFlag; }
    void setStartFlag(bool start) { m_startFlag = start; }
    bool exitRequested() const { return m_exitRequest; }
    void requestExit() { m_exitRequest = true; }

    // Loads the production; on success the window leaves loading mode. A
    // failure is logged, unless the load was stopped (loadingStopped).
    mivoStatus initialise();
    // True while the window loads and the program has been asked to end:
    // loading then stops at its next step and fails, and the program ends
    // without reporting the failure.
    bool loadingStopped() const;
    // One frame, counted for the benchmark unless nothing or the credits play.
    // A frame longer than ten seconds is named once (mivoFrameWatch).
    void paintFrame();
    // Time, scene choice, input, evaluation, drawing and the buffer swap.
    void drawFrame();
    // The frame's clock and scene step; true when it closed the window. The
    // first step after the process was stopped and continued sets the music
    // to the timeline's time (mivoEditorTimeLine::setMusicToTime).
    bool updateTimeLine();
    // The frame's drawing of the current scene: its render layer chosen, its
    // render textures marked for rendering anew, then the main camera's
    // picture drawn to the screen (black without one).
    void drawRenderLayers(mivoNodeContainer& scene);

protected:
    mivoRenderer* m_renderer = nullptr;
    mivoView* m_mainView = nullptr;
    mivoView* m_currentView = nullptr;
    std::string m_name;
    bool m_exitRequest = false;
    bool m_visible = false;
    bool m_startFlag = true;
    float m_screenScale = 1.0f;
    bool m_loading = true;
    float m_loadingProgress = 0.0f;

private:
    mivoFrameWatch m_frameWatch;
    // The process's continues (mivoPlatformContinueCount) at the last clock
    // step, or when the window was made.
    uint32_t m_continuesSeen = 0;

    // Connects the camera's output to the render texture's "is", replacing
    // whatever either end was connected to.
    void bindCameraOutput(mivoDependencyNode* camera, mivoDependencyNode* texture, const std::string& output);
    // Clears the screen to black, with the start-up picture until the pack
    // is mounted.
    void drawEmptyFrame();
};
