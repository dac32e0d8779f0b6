#pragma once

#include "app/mivoWindow.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "tests/support/mivoGLEntryPointsReset.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>
#include <memory>

// A hidden window for drawing tests, in a fresh working directory, with the
// OpenGL renderer made on demand (optionally over a wrapper of the window).
// Each test loads the extension entry points afresh.
class mivoGLTestFixture : public mivoTestFixture
{
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 64;

    void SetUp() override
    {
        mivoResetGLEntryPoints();
        ASSERT_TRUE(m_glWindow.open("mivo test", kWidth, kHeight));
        m_window.setSize(kWidth, kHeight);
    }

    void TearDown() override
    {
        m_renderer.reset();
        mivoResetGLEntryPoints();
    }

    // Creates and initialises the renderer; the status of initialize lands in `status`.
    mivoOpenGLRenderer* createRenderer(mivoStatus& status, mivoPlatformGLWindow* glWindow = nullptr)
    {
        m_renderer = std::make_unique<mivoOpenGLRenderer>(&m_window, glWindow ? glWindow : &m_glWindow);
        m_renderer->initialize(status);
        return m_renderer.get();
    }

    mivoOpenGLRenderer* createRenderer()
    {
        mivoStatus status;
        mivoOpenGLRenderer* renderer = createRenderer(status);
        EXPECT_TRUE(status.ok());
        return renderer;
    }

    mivoPlatformSDLWindow m_glWindow;
    mivoWindow m_window;
    std::unique_ptr<mivoOpenGLRenderer> m_renderer;
};

// The same with a test application whose window reports the renderer, for
// code that reaches the renderer or the settings through the application.
// The renderer is made and initialised before each test.
class mivoGLAppTestFixture : public mivoGLTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLTestFixture::SetUp();
        m_app.pipeline()->settings().quality = 0;
        m_app.setRenderer(createRenderer());
    }

    void TearDown() override
    {
        m_app.setRenderer(nullptr);
        mivoGLTestFixture::TearDown();
    }

    mivoOpenGLRenderer& renderer() { return *m_renderer; }

    mivoTestApp m_app;
};
