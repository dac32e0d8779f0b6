#pragma once

#include <cstdint>
#include <string>

struct _GtkBuilder;
struct _GtkWidget;
struct _GMainLoop;

class mivoPlatformDialog;

// What a running dialog tells its handler.
enum class mivoDialogEvent
{
    // The controls exist and the window is not shown yet: fill and place them.
    kInitialize,
    // A button was pressed; the id is the button's. Escape, the window's
    // close box and the window destroyed by another program press the Cancel
    // id (mivoPlatformDialog::kCancel).
    kCommand,
};

// The behaviour of a dialog.
class mivoDialogHandler
{
public:
    virtual ~mivoDialogHandler() = default;

    // Answers true for an event it handled. Runs on the main thread inside the
    // dialog's loop; the handler may use every control operation of the
    // dialog and ends the dialog with end().
    virtual bool handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent event, int32_t id) = 0;
};

struct mivoDialogColor
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A modal dialog made from one of the program's dialog resources (101, 102),
// with its controls addressed by their numeric ids. Positions and sizes are
// in pixels. Main thread only.
class mivoPlatformDialog
{
public:
    static constexpr int32_t kCancel = 2;
    // runModal's answer when no dialog could be shown.
    static constexpr int32_t kNoDialog = -1;

    // Shows dialog `resourceId` and runs it until the handler calls end;
    // returns the value given to end, or kNoDialog without a display or when
    // the resource cannot be loaded (logged). A watched quit signal
    // (mivoPlatformQuitSignal.h) presses the Cancel id at once, and so does
    // the window destroyed by another program, named once on standard error
    // and in the log (mivoPlatformDisplay.h).
    static int32_t runModal(int32_t resourceId, mivoDialogHandler& handler);

    mivoPlatformDialog(const mivoPlatformDialog&) = delete;
    mivoPlatformDialog& operator=(const mivoPlatformDialog&) = delete;

    void end(int32_t result);

    void addComboItem(int32_t id, const std::string& text);
    void selectComboItem(int32_t id, int32_t index);
    // The selected item's text; empty when none is selected.
    std::string comboText(int32_t id) const;

    bool isChecked(int32_t id) const;
    void setChecked(int32_t id, bool checked);

    void setEditText(int32_t id, const std::string& text);

    // Shows picture resource `pictureId` on a button, centred and clipped to
    // the button's size.
    void setButtonPicture(int32_t id, int32_t pictureId);

    enum class Align
    {
        kLeft,
        kRight,
    };
    // Adds a text control; `color` null keeps the theme's text colour.
    void createLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const std::string& text,
                     Align align, const mivoDialogColor* color);

    void moveControl(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

    // Gives the dialog this size and centres it on the primary screen.
    void resizeCentred(int32_t width, int32_t height);

private:
    mivoPlatformDialog(_GtkBuilder* builder, _GtkWidget* window, _GtkWidget* fixed, mivoDialogHandler& handler);

    void command(int32_t id);
    _GtkWidget* control(int32_t id) const;

    static void onClicked(_GtkWidget* button, void* self);
    static int onDelete(_GtkWidget* window, void* event, void* self);
    static int onKeyPress(_GtkWidget* window, void* event, void* self);
    static int onQuitSignal(int descriptor, unsigned condition, void* self);
    // GDK's filter of the X events of the dialog's window.
    static int onWindowEvent(void* xEvent, void* event, void* self);

    _GtkBuilder* m_builder;
    _GtkWidget* m_window;
    _GtkWidget* m_fixed;
    mivoDialogHandler& m_handler;
    _GMainLoop* m_loop = nullptr;
    bool m_ended = false;
    bool m_quitSignalled = false;
    // The dialog's X window while it is shown; 0 off X.
    unsigned long m_xWindow = 0;
    bool m_windowLost = false;
    int32_t m_result = 0;
};
