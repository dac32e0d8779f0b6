#include "app/mivoControllerInput.h"

#include "app/mivoControllersManager.h"
#include "app/mivoGamePadController.h"
#include "app/mivoWin32Controllers.h"
#include "platform/mivoPlatformKeys.h"
#include "platform/mivoPlatformMouse.h"

#include <SDL2/SDL_events.h>

void createControllers()
{
    mivoControllersManager& manager = mivoControllersManager::instance();
    manager.addController("keyboard1", new mivoWin32KeyboardController);
    manager.addController("mouse1", new mivoWin32MouseController);
    manager.addController("pad1", new mivoGamePadController);
}

void routeControllerEvent(const SDL_Event& event, mivoNodeContainer* scene)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const uint32_t virtualKey = mivoPlatformVirtualKey(event.key.keysym.scancode);
        auto* keyboard =
            dynamic_cast<mivoWin32KeyboardController*>(mivoControllersManager::instance().findController("keyboard1"));
        if (virtualKey != 0 && keyboard)
            keyboard->keyEvent(static_cast<int32_t>(virtualKey), event.type == SDL_KEYDOWN ? 1.0f : 0.0f, scene);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            mivoPlatformLatchLeftButtonPress();
        break;
    default:
        break;
    }
}
