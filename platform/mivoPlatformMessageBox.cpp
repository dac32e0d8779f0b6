#include "platform/mivoPlatformMessageBox.h"

#include "platform/mivoPlatformQuitSignal.h"
#include "platform/mivoPlatformSDLWindow.h"

#include <SDL2/SDL.h>
#include <cstdio>

namespace
{
// SDL's message box. Under a virtual display nobody answers it: whoever
// started the display dismisses it (tools/run-unattended.sh does).
class mivoSDLMessageBox : public mivoPlatformMessageBox
{
public:
    void show(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text) override
    {
        SDL_Window* window = owner ? owner->sdlWindow() : nullptr;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), window);
    }
};

mivoSDLMessageBox s_sdlBox;
mivoPlatformMessageBox* s_box = &s_sdlBox;
} // namespace

void mivoPlatformShowMessage(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // While the box waits for its answer, a requested end waits with it.
    const mivoPlatformViewerWait answer;
    s_box->show(owner, caption, text);
}

void mivoPlatformSetMessageBox(mivoPlatformMessageBox* box)
{
    s_box = box ? box : &s_sdlBox;
}
