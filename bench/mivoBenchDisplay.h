#pragma once

#include "app/mivoOfflineApp.h"
#include "app/mivoWindow.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

// What the drawing benchmarks draw with: an offline application whose
// window reports the renderer, a window of the size asked for and the
// OpenGL renderer made on it. Needs a display (xvfb-run or
// tools/with-display.sh).
class mivoBenchDisplay
{
public:
    // Without `loading` the window's loading display stays away.
    explicit mivoBenchDisplay(bool loading = true) { m_app.window()->setLoading(loading); }
    ~mivoBenchDisplay() { m_app.setRenderer(nullptr); }

    // Opens the window and makes the renderer; false, without a renderer,
    // when there is no display.
    bool open(const char* title, int32_t width, int32_t height)
    {
        if (!m_glWindow.open(title, width, height))
            return false;
        m_renderer = std::make_unique<mivoOpenGLRenderer>(m_app.window(), &m_glWindow);
        mivoStatus status;
        m_renderer->initialize(status);
        if (status.failed())
        {
            m_renderer.reset();
            return false;
        }
        m_app.setRenderer(m_renderer.get());
        return true;
    }

    mivoOfflineApp& app() { return m_app; }
    mivoOpenGLRenderer* renderer() const { return m_renderer.get(); }

private:
    class Window : public mivoWindow
    {
    public:
        void setRenderer(mivoRenderer* renderer) { m_renderer = renderer; }
    };

    class App : public mivoOfflineApp
    {
    public:
        App() { m_window = new Window; }
        void setRenderer(mivoRenderer* renderer) { static_cast<Window*>(m_window)->setRenderer(renderer); }
    };

    // The window goes before the application: a display opened again in
    // the same process finds the platform as the first one did.
    App m_app;
    mivoPlatformSDLWindow m_glWindow;
    std::unique_ptr<mivoOpenGLRenderer> m_renderer;
};

// A fresh working folder under the temporary folder, named after the
// benchmark and the process, for the shader cache a benchmark authors; the
// previous working folder comes back and the folder goes with the object.
class mivoBenchScratchFolder
{
public:
    explicit mivoBenchScratchFolder(const std::string& name)
        : m_previous(std::filesystem::current_path()),
          m_path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    ~mivoBenchScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }

    mivoBenchScratchFolder(const mivoBenchScratchFolder&) = delete;
    mivoBenchScratchFolder& operator=(const mivoBenchScratchFolder&) = delete;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// The whole text of a file (a shader template of the production).
inline std::string mivoBenchReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
