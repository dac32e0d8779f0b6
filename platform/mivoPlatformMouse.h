#pragma once

// The left mouse button's "pressed since the last query" state, as Windows
// reports it for the asynchronous key state: a latch that a press of the
// button in the window sets and that reading clears. The window's event loop
// feeds it; holding the button down does not set it again.

// Records a press of the left button.
void mivoPlatformLatchLeftButtonPress();
// Whether the left button was pressed since the previous call; clears the latch.
bool mivoPlatformLeftButtonPressedSinceLastQuery();
