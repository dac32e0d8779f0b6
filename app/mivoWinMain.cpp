#include "app/mivoWinMain.h"

#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "app/mivoWin32App.h"
#include "app/mivoWin32Window.h"
#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "core/mivoStartErrors.h"
#include "platform/mivoPlatformMessageBox.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "render/mivoRenderer.h"

#include <string>

namespace
{
// What the shell is told: a failure (no window, a refused chip, a production
// that did not initialise) is not reported as success.
constexpr int kEndedWell = 0;
constexpr int kExitFailed = 1;

// The chip classes the renderer knows how to drive. "OTHERS" is a chip it
// does not know; an empty class means no extension could be loaded at all.
bool supportedGraphicsChip(const mivoRenderer* renderer)
{
    if (!renderer)
        return false;
    const std::string& chip = renderer->graphicsChipClass();
    return !chip.empty() && chip != "OTHERS";
}

void endApplication(mivoWin32App* app)
{
    delete app;
    mivoBaseApp::setInstance(nullptr);
}

int startAndPlay()
{
    mivoWin32App* app = new mivoWin32App(kMivoPlayerWindowCaption, "demo.pack", nullptr);
    mivoBaseApp::setInstance(app);
    mivoWin32Window* window = app->win32Window();

    // Nothing would ever end the message loop of a window that does not exist.
    if (!window->isOpen())
    {
        window->close();
        endApplication(app);
        return kExitFailed;
    }
    // Asked to end while starting: nothing has been shown yet.
    if (mivoPlatformQuitSignal() != 0)
    {
        window->close();
        endApplication(app);
        return kEndedWell;
    }
    if (!supportedGraphicsChip(app->renderer()))
    {
        mivoStartFailedWithBox(nullptr, "Glass Harbour Info",
                               "It seems that we currently don't support that graphics chipset. Visit our page "
                               "http://www.glassharbour.example for more info.");
        endApplication(app);
        return kExitFailed;
    }

    mivoPreviewPipeline& pipeline = *app->pipeline();
    mivoShellSeam::createPanels(pipeline);
    mivoShellSeam::registerEngineNodeTypes(pipeline);
    const mivoInitializationFile& settings = pipeline.settings();
    if (mivoShellSeam::unserializeSettings(pipeline.settings()).failed())
    {
        logError("failed to unserialize mivo.ini file!");
        window->close();
        endApplication(app);
        return kExitFailed;
    }

    // Known now: an open console is first echoed what was logged so far. One
    // that whoever runs the entry opened already stays open.
    const bool console = settings.debugConsole != 0;
    mivoLogSetConsoleOpen(console || mivoLogConsoleOpen());
    // Cancel, or a request to end the program while the dialog was up.
    if ((settings.displayPanel != 0 && mivoShellSeam::showConfigurationPanel(pipeline).failed()) ||
        mivoPlatformQuitSignal() != 0)
    {
        window->close();
        endApplication(app);
        if (console)
            mivoLogSetConsoleOpen(false);
        return kEndedWell;
    }

    const bool benchmark = settings.benchmark != 0;
    app->renderer()->setMultisampleMode(settings.multisampling, settings.sourceOf("multisampling"));
    window->run();
    const int status = window->initialisationFailed() || mivoMemoryRanShort() ? kExitFailed : kEndedWell;

    // A production that never loaded has no result to report.
    if (benchmark && !app->aborted() && !window->loading())
        mivoPlatformShowMessage(nullptr, "BENCHMARK INFO",
                                std::to_string(app->frameCounter()) + " frames were rendered\n");
    endApplication(app);
    if (console)
        mivoLogSetConsoleOpen(false);
    return status;
}
} // namespace

int WinMain()
{
    mivoStartStep();
    const int status = startAndPlay();
    // Every way of ending before the production has loaded says its cause
    // where the program was started from; the log may be read by no one.
    if (status != kEndedWell)
        mivoStartFailed();
    return status;
}
