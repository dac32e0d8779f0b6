#pragma once

#include "render/mivoRenderer.h"

#include <cstdint>
#include <memory>

class mivoOpenGLCgRuntime;
class mivoPlatformGLWindow;
struct _CGcontext;

// The OpenGL and Cg renderer of a window: the context on the window, the Cg
// context, the required capabilities and their extension entry points, the
// graphics-chip class, the swap interval and the multisample modes.
class mivoOpenGLRenderer : public mivoRenderer
{
public:
    // `glWindow` is the window system's side of `window`; both outlive the renderer.
    mivoOpenGLRenderer(mivoWindow* window, mivoPlatformGLWindow* glWindow);
    // Releases the Cg context and the OpenGL context.
    ~mivoOpenGLRenderer() override;

    // Creates the OpenGL context (once) and the Cg context, then loads the
    // extensions. Their failure does not fail initialize: an empty
    // graphicsChipClass() then tells that nothing was loaded.
    void initialize(mivoStatus& status) override;
    void makeCurrent() override;
    void restoreContext() override;
    void beginFrame() override {}
    int32_t adjustRenderTargetSize(int32_t size) override { return size; }
    void listMultisampleModes(std::vector<std::string>& modes) override;
    void addRequirement(const std::string& capability) override;
    void initializeExtensions(mivoStatus& status) override;
    // A swap interval the window system refuses leaves the swaps as they are.
    void setSwapInterval(bool waitForRetrace) override;
    void flush() override;
    void bindDefaultFramebuffer() override;
    // Applies the clear colour, then clears the buffers the flags name.
    void clear(uint32_t flags) override;
    void createStartupPicture() override {}
    void deleteStartupPicture() override;
    void drawStartupPicture(int32_t unused) override;

    // A Cg program compiled for the renderer's chip class; needs initialize.
    mivoShadingProgram* createShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId,
                                             const std::string& sourceFileName, int32_t profileMode) override;

    _CGcontext* cgContext() const { return m_cgContext; }
    mivoPlatformGLWindow* glWindow() const { return m_glWindow; }

private:
    // Makes the context current unless it already is.
    void switchContext();

    mivoPlatformGLWindow* m_glWindow;
    _CGcontext* m_cgContext = nullptr;
    std::unique_ptr<mivoOpenGLCgRuntime> m_cgRuntime;
    uint32_t m_startupPicture = 0;
};
