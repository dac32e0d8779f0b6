#pragma once

#include <string>

class mivoPlatformSDLWindow;

// A modal message with an OK button; show returns once it has been answered,
// or closed by a quit signal (platform/mivoPlatformQuitSignal.h).
// Tests install a recorder in place of the window system's boxes.
class mivoPlatformMessageBox
{
public:
    virtual ~mivoPlatformMessageBox() = default;
    // owner: the window the box belongs to, or null for none.
    virtual void show(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text) = 0;
};

// Writes caption and text to standard error, so that a run nobody watches
// still shows them, then shows the box through the installed boxes.
void mivoPlatformShowMessage(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text);

// Installs the boxes that mivoPlatformShowMessage uses (not owned); null
// restores the window system's.
void mivoPlatformSetMessageBox(mivoPlatformMessageBox* box);
