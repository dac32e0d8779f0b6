#pragma once

#include "core/mivoStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class mivoWindow;
class mivoPreviewPipeline;
class mivoRenderer;

// The one application object: owns the window (and through it the renderer)
// and the preview pipeline. Every subsystem reaches the engine through the
// global instance, set once the application's constructor has returned.
class mivoBaseApp
{
public:
    mivoBaseApp();
    // Deletes the window.
    virtual ~mivoBaseApp();

    mivoBaseApp(const mivoBaseApp&) = delete;
    mivoBaseApp& operator=(const mivoBaseApp&) = delete;

    // The global application pointer; null until set.
    static mivoBaseApp* instance() { return s_instance; }
    static void setInstance(mivoBaseApp* app) { s_instance = app; }

    // Stores the pack name and starts mounting it.
    virtual void mount(const std::string& packName) = 0;
    // The folder the production's data lies in, ending with "/".
    virtual std::string dataDirectory() const = 0;
    virtual std::string installDirectory() const = 0;
    virtual int platformCode() const = 0;
    virtual bool swapsConfirmButtons() const = 0;
    virtual mivoStatus publishPicture(const std::string& fileName, const std::string& description);
    // Waits a short while for the mounting thread to end.
    virtual void stopMounting() = 0;

    mivoWindow* window() const { return m_window; }
    // The window's renderer; null once the window has closed.
    mivoRenderer* renderer() const;
    mivoPreviewPipeline* pipeline() const { return m_pipeline; }
    void startDemo();
    void exitDemo();
    // dataDirectory() + "mivo/": the root of the generated caches.
    std::string cacheRoot() const;

    // Raised (non-zero) when the viewer presses Escape or closes the window.
    bool aborted() const { return m_aborted; }
    void setAborted(bool aborted) { m_aborted = aborted; }
    // Read by the pack unpacker between blocks; raising it stops the unpack.
    std::atomic<uint32_t>& unpackAbort() { return m_unpackAbort; }

protected:
    mivoWindow* m_window = nullptr;
    mivoPreviewPipeline* m_pipeline = nullptr;
    std::atomic<int> m_mounted{0};
    uint32_t m_packMount = 0;
    std::string m_packName;
    bool m_aborted = false;
    int m_frameCounter = 0;
    std::atomic<uint32_t> m_unpackAbort{0};

private:
    static inline mivoBaseApp* s_instance = nullptr;
};
