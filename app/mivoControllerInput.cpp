/*
 * Registers the three devices and feeds window events to two of them. Key events go straight into
 * the keyboard controller, while left-button events only set platform latches that the mouse
 * controller reads when it is polled.
 */
#include "app/mivoControllerInput.h"

#include "app/mivoControllersManager.h"
#include "app/mivoGamePadController.h"
#include "app/mivoShellClock.h"
#include "app/mivoWin32Controllers.h"
#include "platform/mivoPlatformMouse.h"

void createControllers()
{
    mivoControllersManager& manager = mivoControllersManager::instance();
    manager.addController("keyboard1", new mivoWin32KeyboardController);
    manager.addController("mouse1", new mivoWin32MouseController);
    manager.addController("pad1", new mivoGamePadController);
}

void routeControllerEvent(const mivoPlatformEvent& event, mivoNodeContainer* scene)
{
    using Type = mivoPlatformEvent::Type;
    switch (event.type)
    {
    case Type::keyDown:
    case Type::keyUp:
    {
        // The cast gives null when "keyboard1" is not registered or is another kind of controller;
        // the key is then dropped, as is one whose virtual-key code is 0.
        auto* keyboard =
            dynamic_cast<mivoWin32KeyboardController*>(mivoControllersManager::instance().findController("keyboard1"));
        if (event.virtualKey != 0 && keyboard)
            keyboard->keyEvent(static_cast<int32_t>(event.virtualKey), event.type == Type::keyDown ? 1.0f : 0.0f, scene,
                               shellClockAt(event.time));
        break;
    }
    case Type::mouseButtonDown:
        // The raw event time goes to the latch, not converted with shellClockAt as a key's is.
        if (event.button == mivoPlatformMouseButton::left)
            mivoPlatformLatchLeftButtonPress(event.time);
        break;
    case Type::mouseButtonUp:
        if (event.button == mivoPlatformMouseButton::left)
            mivoPlatformLatchLeftButtonRelease(event.time);
        break;
    default:
        break;
    }
}
