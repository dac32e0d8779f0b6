#pragma once

#include "platform/mivoPlatformMessageBox.h"

#include <functional>
#include <string>
#include <vector>

// Records message boxes in place of showing them, for its lifetime; a box
// then never waits for an answer.
class mivoMessageBoxRecorder : public mivoPlatformMessageBox
{
public:
    struct Box
    {
        bool owned;
        std::string caption;
        std::string text;
    };

    mivoMessageBoxRecorder() { mivoPlatformSetMessageBox(this); }
    ~mivoMessageBoxRecorder() override { mivoPlatformSetMessageBox(nullptr); }

    void show(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text) override
    {
        boxes.push_back({owner != nullptr, caption, text});
        if (onShow)
            onShow();
    }

    std::vector<Box> boxes;
    // Runs while a box is up, e.g. to look at the window behind it.
    std::function<void()> onShow;
};
