#pragma once

#include "platform/mivoPlatformEvent.h"

class mivoNodeContainer;

// Creates the player's controllers and registers them with the controllers
// manager, once at start-up: "keyboard1", "mouse1" and "pad1" (the pad is
// registered whether or not one is plugged in). They are polled in that order.
void createControllers();

// Hands one event of the application window to the controllers: a key press
// or release (auto-repeats included, as key messages come) reaches
// "keyboard1" as its Windows virtual-key code with 1 or 0, dispatched with the
// current scene (may be null), a release to the scene current at its press
// (mivoBaseController::dispatchFromDevice); a press of the left mouse
// button sets the latch that "mouse1" reads at its next poll, and its release
// says when it was let go. The event's time goes with it. Other events are
// ignored. The window's event loop calls it for every event it takes.
void routeControllerEvent(const mivoPlatformEvent& event, mivoNodeContainer* scene);
