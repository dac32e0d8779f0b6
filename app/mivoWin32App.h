#pragma once

#include "app/mivoBaseApp.h"
#include "app/mivoNodeContainerScenes.h"
#include "platform/mivoPlatformThread.h"

#include <memory>

class mivoPlatformSDLWindow;
class mivoWin32Window;

// The application object of the player: starts the thread that unpacks and
// mounts the compressed pack, creates the window with its renderer, the
// controllers, the sound back-end and the AVI manager.
class mivoWin32App : public mivoBaseApp
{
public:
    // The player's form: mounts packName while the rest starts.
    mivoWin32App(const std::string& windowName, const std::string& packName, void* moduleInstance);
    // The form for a host program: no pack is mounted, so mounted() never rises.
    mivoWin32App(const std::string& windowName, const mivoPlatformSDLWindow* parentWindow);
    // Stops the mounting thread when it still runs; without a shutdown before
    // (an early end) also deletes the controllers.
    ~mivoWin32App() override;

    // Starts the mounting thread; a thread that cannot be started is logged
    // and the production then never starts.
    void mount(const std::string& packName) override;
    std::string dataDirectory() const override { return "./"; }
    std::string installDirectory() const override { return m_installPath; }
    int platformCode() const override { return 1; }
    bool swapsConfirmButtons() const override { return false; }
    // Once the thread has mounted the pack it is given 100 ms to end, and is
    // left to end on its own after that. A thread still unpacking (an early
    // exit) is told to abort and waited for.
    void stopMounting() override;

    mivoWin32Window* win32Window() const;

private:
    struct MountingProgress;

    void finishConstruction();
    // The mounting thread's work; its last touch of this object raises mounted().
    void mountingThreadMain();

    std::string m_installPath;
    // The timeline's scene loading, over the scene containers.
    mivoNodeContainerScenes m_sceneSeam;
    mivoPlatformThread m_mountingThread;
    std::shared_ptr<MountingProgress> m_mountingProgress;
};
