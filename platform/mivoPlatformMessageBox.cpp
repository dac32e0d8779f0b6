#include "platform/mivoPlatformMessageBox.h"

#include "platform/mivoPlatformLog.h"
#include "platform/mivoPlatformQuitEndsChildren.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "platform/mivoPlatformSDLWindow.h"

#include <SDL2/SDL.h>
#include <cstdio>

namespace
{
// SDL's message box. Under a virtual display nobody answers it: whoever
// started the display dismisses it (tools/run-unattended.sh does). SDL shows
// it from a process of its own and waits for that process: a quit signal
// ends the process, which closes the box.
class mivoSDLMessageBox : public mivoPlatformMessageBox
{
public:
    void show(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text) override
    {
        SDL_Window* window = owner ? owner->sdlWindow() : nullptr;
        int shown = 0;
        {
            const mivoPlatformQuitEndsChildren closedByQuit;
            shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), window);
        }
        // A box that a quit signal closed was shown: the program ends as asked.
        if (shown != 0 && mivoPlatformQuitSignal() == 0)
            mivoPlatformLogWarning("the message box \"" + caption + "\" could not be shown: " + SDL_GetError());
    }
};

mivoSDLMessageBox s_sdlBox;
mivoPlatformMessageBox* s_box = &s_sdlBox;
} // namespace

void mivoPlatformShowMessage(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // While the box waits for its answer, a requested end waits with it; the
    // window system's box closes at the request.
    const mivoPlatformViewerWait answer;
    s_box->show(owner, caption, text);
}

void mivoPlatformSetMessageBox(mivoPlatformMessageBox* box)
{
    s_box = box ? box : &s_sdlBox;
}
