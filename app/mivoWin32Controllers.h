#pragma once

#include "app/mivoBaseController.h"
#include "platform/mivoPlatformButtonLatch.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// A controller of the player's own devices. Each one is on a process-wide
// list from its construction to its destruction; the frame polls the list in
// creation order.
class mivoWin32BaseController : public mivoBaseController
{
public:
    mivoWin32BaseController();
    ~mivoWin32BaseController() override;

protected:
    // Dispatches a button read through its latch (mivoPlatformButtonLatch),
    // each value at its event's time: the release of a press taken before,
    // the press latched and its release when let go already (each waiting
    // for a flush of its own, mivoControllersManager::takeDeviceValue); then
    // `down`, the button's state now, which adds nothing when it repeats the
    // value before it: a press again after the release, or, with nothing
    // latched, the button held or not.
    void dispatchButton(const std::string& input, mivoNodeContainer* scene, const mivoPlatformLatchedPress& press,
                        bool down);
};

// The frame's controller steps, with the current scene (which may be null;
// the devices dispatch with it through dispatchFromDevice, so an input held
// since an earlier scene's press goes on to that scene):
// pollControllers, then mivoControllersManager::flushCallbacks, then
// updateControllerOutputs. Each returns the sum of the controllers' results.
int pollControllers(mivoNodeContainer* scene);
int updateControllerOutputs(mivoNodeContainer* scene);

// "mouse1": inputs "X", "Y", "WHEEL", "LEFT_BUTTON", "RIGHT_BUTTON",
// "MIDDLE_BUTTON", of which only "LEFT_BUTTON" delivers values: each poll
// gives 1 when the button was pressed since the previous poll, else 0
// (dispatchButton, the button never counting as held: the 1 at the press's
// time, the 0 at the release's when it was let go before the poll).
class mivoWin32MouseController : public mivoWin32BaseController
{
public:
    mivoWin32MouseController();

    int poll(mivoNodeContainer* scene) override;
};

// "keyboard1": 104 keys named after the keys of a Windows keyboard ("A",
// "SPACE", "NUM_5", "LEFT_SHIFT"), each under its Windows virtual-key code.
// Keys are dispatched as they are pressed and released (keyEvent); a poll
// reads nothing.
class mivoWin32KeyboardController : public mivoWin32BaseController
{
public:
    mivoWin32KeyboardController();

    int poll(mivoNodeContainer* scene) override;
    // Dispatches the value to the key's input when the code is a known key
    // (dispatchFromDevice: a release reaches the scene current at the press),
    // with the time the key event came on the shell clock when it has one.
    void keyEvent(int32_t virtualKey, float value, mivoNodeContainer* scene,
                  std::optional<int32_t> time = std::nullopt);
    // The key's input name; empty for a code that is not a key here.
    std::string keyName(int32_t virtualKey) const;

private:
    void registerKey(const std::string& name, int32_t virtualKey);

    std::map<int32_t, std::string> m_keys;
};
