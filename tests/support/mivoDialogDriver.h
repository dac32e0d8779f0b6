#pragma once

#include "platform/mivoPlatformDialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Acts as the viewer on the next modal dialog: once a dialog is on screen it
// runs the given steps inside the dialog's loop, then closes the dialog with
// its close box if the steps left it open, so a failing test never hangs.
// Controls are addressed by their numeric ids. Create it before the dialog
// is shown, on the main thread.
class mivoDialogDriver
{
public:
    using Steps = std::function<void(mivoDialogDriver&)>;

    struct Rect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Rect&) const = default;
    };

    // A text control added to the dialog at run time, as drawn.
    struct Label
    {
        int32_t id = 0;
        std::string text;
        Rect rect;
        bool rightAligned = false;
        // The colour of the fully covered text pixels, when any were drawn.
        std::optional<mivoDialogColor> ink;
        // The first and last pixel columns holding text.
        int32_t inkLeft = -1;
        int32_t inkRight = -1;
    };

    explicit mivoDialogDriver(Steps steps);
    ~mivoDialogDriver();

    mivoDialogDriver(const mivoDialogDriver&) = delete;
    mivoDialogDriver& operator=(const mivoDialogDriver&) = delete;

    // Whether the steps ran on a dialog, and that dialog's resource id.
    bool ran() const { return m_dialogId != 0; }
    int32_t dialogId() const { return m_dialogId; }

    std::string title() const;
    // The window's place on the screen and its size.
    Rect windowRect() const;
    // The same once it is `expected`, two seconds at most: a window manager
    // places the dialog some moments after it is shown.
    Rect windowRectOnceAt(const Rect& expected);
    // A control's place in the dialog and its size.
    Rect controlRect(int32_t id) const;

    std::vector<std::string> comboItems(int32_t id) const;
    std::string comboText(int32_t id) const;
    // Chooses the item with this text, as a viewer would in the list.
    void chooseComboItem(int32_t id, const std::string& text);
    bool checked(int32_t id) const;
    // Clicks the check box when it is not in the wanted state.
    void setChecked(int32_t id, bool checked);
    std::string editText(int32_t id) const;
    // The size of the picture a button shows; empty without one.
    std::optional<Rect> buttonPicture(int32_t id) const;
    std::vector<Label> addedLabels() const;

    void click(int32_t id);
    void pressEscape();
    void pressCloseBox();

    // Lets the dialog's loop handle everything already waiting, without
    // blocking; then tells whether the dialog is still on screen.
    bool handlePendingEvents();

private:
    static int poll(void* self);

    Steps m_steps;
    unsigned m_source = 0;
    void* m_window = nullptr;
    int32_t m_dialogId = 0;
};
