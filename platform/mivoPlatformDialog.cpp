/*
 * Shows a modal GTK dialog built from a compiled-in .ui resource and returns the number it was
 * ended with. The run loads the layout, lets the handler fill the controls while the window is
 * hidden, then turns a nested main loop until the dialog is ended. Button presses, Escape, the
 * close box, a quit signal and a destroyed window all reach the handler through one command path.
 * The static callbacks receive the dialog object, which lives on the runner's stack, as their user
 * pointer, so the window is destroyed before that object goes. Controls are found by the decimal
 * text of their ids, the names they carry in the .ui file.
 */
#include "platform/mivoPlatformDialog.h"

#include "platform/mivoPlatformDisplay.h"
#include "platform/mivoPlatformFiles.h"
#include "platform/mivoPlatformLog.h"
#include "platform/mivoPlatformQuitSignal.h"

#include <algorithm>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <string>

// The dialogs' .ui files and pictures, compiled into the program.
extern "C" void mivo_dialogs_register_resource(void);

namespace
{
const char* const kResourcePrefix = "/mivo/dialogs/";

// The layouts are in pixels from small dialog units: the controls get the
// small font of such dialogs and lose the theme's generous padding.
const char* const kDialogStyle = R"(
.mivo-dialog { font-size: 8pt; }
.mivo-dialog entry, .mivo-dialog button, .mivo-dialog combobox button {
    min-height: 0; padding-top: 1px; padding-bottom: 1px;
}
.mivo-dialog checkbutton { padding-top: 0; padding-bottom: 0; }
.mivo-dialog .mivo-picture { padding: 0; border-width: 0; }
)";

// Once per process; false without a display.
bool prepareToolkit()
{
    // The static is computed on the first call and kept, so a failed start is remembered too:
    // later dialogs get false without a new try.
    static const bool ready = []
    {
        // The engine reads and writes numbers in the C locale.
        gtk_disable_setlocale();
        // The checking form answers false without a display, where plain gtk_init would end the
        // program.
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        // GTK's own ending for a lost display says nothing where the user
        // looks; its warnings for a window destroyed by another program
        // neither name the dialog nor answer it.
        mivoPlatformWatchDisplay();
        // The builder and the picture loader find their paths only after this registration.
        mivo_dialogs_register_resource();
        GtkCssProvider* style = gtk_css_provider_new();
        gtk_css_provider_load_from_data(style, kDialogStyle, -1, nullptr);
        // The style goes to the whole screen, so its selectors are limited to .mivo-dialog. The
        // screen holds its own reference, which lets ours be dropped below.
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(style);
        return true;
    }();
    return ready;
}

// For example "dialog", 101 and ".ui" give "/mivo/dialogs/dialog101.ui".
std::string resourcePath(const char* kind, int32_t id, const char* extension)
{
    return std::string(kResourcePrefix) + kind + std::to_string(id) + extension;
}

// The numeric id of a button from the .ui file; 0 for one without.
int32_t controlId(GtkWidget* widget)
{
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    // strtol stops at the first character that is no digit, so "2" gives 2 (kCancel) and a name
    // such as "fixed" gives 0.
    return name ? static_cast<int32_t>(std::strtol(name, nullptr, 10)) : 0;
}

// Handles what is queued without waiting for more, so that the window's removal is carried out
// even though no main loop runs afterwards.
void finishPendingEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}
} // namespace

// Runs in a fixed order: check, load, initialize, loop, tear down. Each failure before the dialog
// object exists returns kNoDialog and leaves the handler uncalled.
int32_t mivoPlatformDialog::runModal(int32_t resourceId, mivoDialogHandler& handler)
{
    // GTK ends the program when it cannot have a descriptor.
    if (const std::string shortage = mivoPlatformDescriptorShortage(); !shortage.empty())
    {
        mivoPlatformLogError("dialog " + std::to_string(resourceId) + " not shown: " + shortage);
        return kNoDialog;
    }
    if (!prepareToolkit())
    {
        mivoPlatformLogWarning("dialog " + std::to_string(resourceId) + " not shown: no display");
        return kNoDialog;
    }

    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    const std::string path = resourcePath("dialog", resourceId, ".ui");
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    if (gtk_builder_add_from_resource(builder, path.c_str(), &error))
    {
        window = GTK_WIDGET(gtk_builder_get_object(builder, std::to_string(resourceId).c_str()));
        fixed = GTK_WIDGET(gtk_builder_get_object(builder, "fixed"));
    }
    // With a null error the file was loaded but lacks an object named by the dialog's number or
    // one named "fixed"; both are needed.
    if (!window || !fixed)
    {
        mivoPlatformLogError("cannot load dialog " + std::to_string(resourceId) + ": " +
                             (error ? error->message : "no window"));
        if (error)
            g_error_free(error);
        g_object_unref(builder);
        return kNoDialog;
    }

    mivoPlatformDialog dialog(builder, window, fixed, handler);
    handler.handleDialogEvent(dialog, mivoDialogEvent::kInitialize, 0);
    // The handler may call end() while initializing. No loop exists yet, so only the result is
    // recorded, and the window is never shown.
    if (!dialog.m_ended)
    {
        // A request to end the program answers the dialog with Cancel.
        const int quit = mivoPlatformQuitSignalDescriptor();
        // 0 stands for no source, which GLib never uses as a source id.
        const guint quitSource =
            quit >= 0 ? g_unix_fd_add(quit, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(onQuitSignal), &dialog) : 0;
        // So does its window destroyed by another program, as a desktop's
        // tools close windows, from the moment the window exists: the dialog
        // takes the news before GDK, which would only warn of it.
        gtk_widget_realize(window);
        GdkWindow* shown = gtk_widget_get_window(window);
        if (GDK_IS_X11_WINDOW(shown))
        {
            // The errors such a loss brings are read at any moment, inside
            // GDK's own traps too, where GDK's handler would end the program
            // on them: while the dialog is up, every X error of its
            // connection is the dialog's.
            gdk_x11_display_error_trap_push(gdk_window_get_display(shown));
            dialog.m_xWindow = gdk_x11_window_get_xid(shown);
            // The event id 0 keeps this window out of mivoPlatformTakeLostWindow, so its loss is
            // left for onWindowEvent to take.
            mivoPlatformWatchWindow(gdk_x11_display_get_xdisplay(gdk_window_get_display(shown)), dialog.m_xWindow, 0,
                                    gtk_window_get_title(GTK_WINDOW(window)));
            gdk_window_add_filter(shown, reinterpret_cast<GdkFilterFunc>(onWindowEvent), &dialog);
        }
        gtk_widget_show(window);
        dialog.m_loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(dialog.m_loop);
        g_main_loop_unref(dialog.m_loop);
        dialog.m_loop = nullptr;
        // onQuitSignal removes its own source by its return value; removing it a second time would
        // make GLib complain.
        if (quitSource && !dialog.m_quitSignalled)
            g_source_remove(quitSource);
        if (dialog.m_xWindow)
            gdk_window_remove_filter(shown, reinterpret_cast<GdkFilterFunc>(onWindowEvent), &dialog);
    }
    // This must come before the destroy below, or our own DestroyNotify would count as a loss.
    // With id 0, off X or after an end during initialization, it does nothing.
    mivoPlatformForgetWindow(dialog.m_xWindow);
    // Fetched while the window still exists, as the trap is popped after it is gone.
    GdkDisplay* display = gtk_widget_get_display(window);
    gtk_widget_destroy(window);
    g_object_unref(builder);
    finishPendingEvents();
    if (dialog.m_xWindow)
    {
        // m_xWindow is set only where the trap was pushed, so push and pop stay paired. The pop
        // waits for the server's answers, which brings in errors from the teardown too. After a
        // loss such errors are expected and not logged.
        const int error = gdk_x11_display_error_trap_pop(display);
        if (error != 0 && !dialog.m_windowLost)
            mivoPlatformLogError("dialog " + std::to_string(resourceId) + ": an X request failed (error " +
                                 std::to_string(error) + ")");
    }
    return dialog.m_result;
}

mivoPlatformDialog::mivoPlatformDialog(GtkBuilder* builder, GtkWidget* window, GtkWidget* fixed,
                                       mivoDialogHandler& handler)
    : m_builder(builder), m_window(window), m_fixed(fixed), m_handler(handler)
{
    GSList* objects = gtk_builder_get_objects(builder);
    for (GSList* item = objects; item; item = item->next)
    {
        // Check and toggle buttons are GtkButtons as well. Leaving them out means that only push
        // buttons send commands, while toggles are read through isChecked.
        if (GTK_IS_BUTTON(item->data) && !GTK_IS_TOGGLE_BUTTON(item->data))
            g_signal_connect(item->data, "clicked", G_CALLBACK(onClicked), this);
    }
    // The list belongs to the caller, the objects in it to the builder.
    g_slist_free(objects);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);
}

// The first call decides the result; later ones are ignored. The window is only hidden here, and
// runModal destroys it once the loop has returned.
void mivoPlatformDialog::end(int32_t result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_result = result;
    gtk_widget_hide(m_window);
    if (m_loop)
        g_main_loop_quit(m_loop);
}

// Events that arrive after the end are dropped, so the handler hears nothing more once it has
// called end().
void mivoPlatformDialog::command(int32_t id)
{
    if (!m_ended)
        m_handler.handleDialogEvent(*this, mivoDialogEvent::kCommand, id);
}

// The handler gets Cancel first and may end with a result of its own. If it does not end the
// dialog, the dialog ends with kCancel anyway, so a quit request cannot be held up.
int mivoPlatformDialog::onQuitSignal(int, unsigned, void* self)
{
    auto* dialog = static_cast<mivoPlatformDialog*>(self);
    dialog->m_quitSignalled = true;
    dialog->command(kCancel);
    if (!dialog->m_ended)
        dialog->end(kCancel);
    return G_SOURCE_REMOVE;
}

int mivoPlatformDialog::onWindowEvent(void* xEvent, void*, void* self)
{
    auto* dialog = static_cast<mivoPlatformDialog*>(self);
    const XEvent& event = *static_cast<XEvent*>(xEvent);
    // Destruction of other windows passes on to GDK. For this one, the loss was noted when the
    // event was read from the connection; taking it here also logs it, once.
    if (event.type != DestroyNotify || event.xdestroywindow.window != dialog->m_xWindow ||
        !mivoPlatformTakeWindowLoss(dialog->m_xWindow))
        return GDK_FILTER_CONTINUE;
    dialog->m_windowLost = true;
    dialog->command(kCancel);
    if (!dialog->m_ended)
        dialog->end(kCancel);
    return GDK_FILTER_REMOVE;
}

void mivoPlatformDialog::onClicked(GtkWidget* button, void* self)
{
    static_cast<mivoPlatformDialog*>(self)->command(controlId(button));
}

// TRUE stops GTK from destroying the window itself. Unlike a quit signal, the close box leaves the
// dialog open if the handler does not call end().
int mivoPlatformDialog::onDelete(GtkWidget*, void*, void* self)
{
    static_cast<mivoPlatformDialog*>(self)->command(kCancel);
    return TRUE;
}

int mivoPlatformDialog::onKeyPress(GtkWidget*, void* event, void* self)
{
    // Other keys go on to GTK, so typing and moving the focus still work.
    if (reinterpret_cast<GdkEventKey*>(event)->keyval != GDK_KEY_Escape)
        return FALSE;
    static_cast<mivoPlatformDialog*>(self)->command(kCancel);
    return TRUE;
}

// Looks only among the builder's objects, so a label added by createLabel is not found by its id.
GtkWidget* mivoPlatformDialog::control(int32_t id) const
{
    GObject* object = gtk_builder_get_object(m_builder, std::to_string(id).c_str());
    if (!object || !GTK_IS_WIDGET(object))
    {
        mivoPlatformLogError("dialog has no control " + std::to_string(id));
        return nullptr;
    }
    return GTK_WIDGET(object);
}

// Items are appended, so the first one added has index 0 for selectComboItem. A control of another
// kind is left alone.
void mivoPlatformDialog::addComboItem(int32_t id, const std::string& text)
{
    if (GtkWidget* combo = control(id); combo && GTK_IS_COMBO_BOX_TEXT(combo))
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text.c_str());
}

void mivoPlatformDialog::selectComboItem(int32_t id, int32_t index)
{
    if (GtkWidget* combo = control(id); combo && GTK_IS_COMBO_BOX(combo))
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
}

std::string mivoPlatformDialog::comboText(int32_t id) const
{
    GtkWidget* combo = control(id);
    if (!combo || !GTK_IS_COMBO_BOX_TEXT(combo))
        return std::string();
    // GTK hands over a newly allocated string, or null when nothing is selected; g_free accepts
    // both.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

bool mivoPlatformDialog::isChecked(int32_t id) const
{
    GtkWidget* check = control(id);
    return check && GTK_IS_TOGGLE_BUTTON(check) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
}

// Sends no command to the handler, as toggles are not connected in the constructor.
void mivoPlatformDialog::setChecked(int32_t id, bool checked)
{
    if (GtkWidget* check = control(id); check && GTK_IS_TOGGLE_BUTTON(check))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), checked);
}

void mivoPlatformDialog::setEditText(int32_t id, const std::string& text)
{
    if (GtkWidget* edit = control(id); edit && GTK_IS_ENTRY(edit))
        gtk_entry_set_text(GTK_ENTRY(edit), text.c_str());
}

void mivoPlatformDialog::setButtonPicture(int32_t id, int32_t pictureId)
{
    GtkWidget* button = control(id);
    if (!button || !GTK_IS_BUTTON(button))
        return;
    GError* error = nullptr;
    const std::string path = resourcePath("bitmap", pictureId, ".png");
    GdkPixbuf* picture = gdk_pixbuf_new_from_resource(path.c_str(), &error);
    if (!picture)
    {
        mivoPlatformLogError("cannot load picture " + std::to_string(pictureId) + ": " + error->message);
        g_error_free(error);
        return;
    }
    int width = 0;
    int height = 0;
    // A side without a requested size comes back as -1, and the picture's full length is then
    // used.
    gtk_widget_get_size_request(button, &width, &height);
    const int pictureWidth = gdk_pixbuf_get_width(picture);
    const int pictureHeight = gdk_pixbuf_get_height(picture);
    width = width > 0 ? std::min(width, pictureWidth) : pictureWidth;
    height = height > 0 ? std::min(height, pictureHeight) : pictureHeight;
    // Cuts out the middle. A 100x30 button with a 120x20 picture shows 100x20 pixels from offset
    // (10, 0). The part shares the picture's pixels and keeps it alive, so both references can be
    // dropped below.
    GdkPixbuf* shown =
        gdk_pixbuf_new_subpixbuf(picture, (pictureWidth - width) / 2, (pictureHeight - height) / 2, width, height);
    gtk_button_set_label(GTK_BUTTON(button), nullptr);
    gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_pixbuf(shown));
    // Without this the desktop's setting for button images could hide the picture.
    gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
    g_object_unref(shown);
    g_object_unref(picture);
}

void mivoPlatformDialog::createLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                     const std::string& text, Align align, const mivoDialogColor* color)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_buildable_set_name(GTK_BUILDABLE(label), std::to_string(id).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), align == Align::kRight ? 1.0f : 0.0f);
    // Text too long for the width is cut at the side away from its alignment, so right-aligned
    // text keeps its end.
    gtk_label_set_ellipsize(GTK_LABEL(label), align == Align::kRight ? PANGO_ELLIPSIZE_START : PANGO_ELLIPSIZE_END);
    gtk_widget_set_size_request(label, width, height);
    if (color)
    {
        PangoAttrList* attributes = pango_attr_list_new();
        // Pango's channels have 16 bits: 255 * 257 = 65535 and 0 stays 0, so the full range is
        // covered. The list takes over the attribute.
        pango_attr_list_insert(attributes, pango_attr_foreground_new(static_cast<guint16>(color->red * 257),
                                                                     static_cast<guint16>(color->green * 257),
                                                                     static_cast<guint16>(color->blue * 257)));
        gtk_label_set_attributes(GTK_LABEL(label), attributes);
        pango_attr_list_unref(attributes);
    }
    gtk_fixed_put(GTK_FIXED(m_fixed), label, x, y);
    // New GTK widgets start hidden, and showing the window does not show its children.
    gtk_widget_show(label);
}

void mivoPlatformDialog::moveControl(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (GtkWidget* widget = control(id))
    {
        gtk_widget_set_size_request(widget, width, height);
        // The move works only for direct children of the fixed container.
        gtk_fixed_move(GTK_FIXED(m_fixed), widget, x, y);
    }
}

void mivoPlatformDialog::resizeCentred(int32_t width, int32_t height)
{
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    // Without a monitor the rectangle equals the dialog's size, which places the window at (0, 0).
    GdkRectangle screen{0, 0, width, height};
    if (monitor)
        gdk_monitor_get_geometry(monitor, &screen);
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    // The monitor's own origin is added, as it need not be at 0: a 640x480 dialog on a 1920x1080
    // monitor starting at x 1920 goes to (2560, 300).
    gtk_window_move(GTK_WINDOW(m_window), screen.x + (screen.width - width) / 2,
                    screen.y + (screen.height - height) / 2);
}
