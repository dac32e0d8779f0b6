/*
 * Works a modal GTK dialog from inside the main loop that shows it. A 10 ms timer looks for a
 * mapped toplevel window with a nonzero numeric id, runs the test's steps on it once, and closes
 * it if it is still visible. The steps reach controls through find(), which walks the widget tree
 * and reports a test failure for an id that is not there. The window is held only while the steps
 * run, so the methods that touch it belong inside them.
 */
#include "tests/support/mivoDialogDriver.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>

namespace
{
GtkWidget* windowOf(void* window)
{
    return static_cast<GtkWidget*>(window);
}

// The numeric id of a widget; 0 for one without.
int32_t numericId(GtkWidget* widget)
{
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    if (!name || !*name)
        return 0;
    char* end = nullptr;
    const long id = std::strtol(name, &end, 10);
    // The whole name must be a number: "42" gives 42, while "42a" or "ok" leaves characters over
    // and gives 0.
    return *end ? 0 : static_cast<int32_t>(id);
}

// Lists the widget before its children, depth first. The list GTK returns is freed here, but the
// widgets in it stay GTK's.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& out)
{
    out.push_back(widget);
    if (GTK_IS_CONTAINER(widget))
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            collect(GTK_WIDGET(child->data), out);
        g_list_free(children);
    }
}

std::vector<GtkWidget*> widgetsOf(void* window)
{
    std::vector<GtkWidget*> widgets;
    if (window)
        collect(windowOf(window), widgets);
    return widgets;
}

GtkWidget* find(void* window, int32_t id)
{
    for (GtkWidget* widget : widgetsOf(window))
    {
        if (numericId(widget) == id)
            return widget;
    }
    // This failure does not end the test, so callers must still cope with the null that follows.
    ADD_FAILURE() << "the dialog has no control " << id;
    return nullptr;
}

mivoDialogDriver::Rect placeInParent(GtkWidget* widget)
{
    mivoDialogDriver::Rect rect;
    GtkWidget* parent = gtk_widget_get_parent(widget);
    // Only a GtkFixed parent keeps x and y for its children; under another parent the place stays
    // 0, 0.
    if (parent && GTK_IS_FIXED(parent))
    {
        gint x = 0;
        gint y = 0;
        gtk_container_child_get(GTK_CONTAINER(parent), widget, "x", &x, "y", &y, nullptr);
        rect.x = x;
        rect.y = y;
    }
    // This is the size asked for, not the one allocated: a side that was never set reads -1.
    gtk_widget_get_size_request(widget, &rect.width, &rect.height);
    return rect;
}

// Draws the widget alone and reads its text pixels back.
void readInk(GtkWidget* widget, mivoDialogDriver::Label& label)
{
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0)
        return;
    // A new image surface is fully transparent, so a pixel with any alpha afterwards was drawn by
    // the widget.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    gtk_widget_draw(widget, cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::map<uint32_t, int> counts;
    for (int y = 0; y < height; ++y)
    {
        // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x)
        {
            if ((row[x] >> 24) == 0)
                continue;
            // -1 means no ink yet: the first drawn pixel sets the left column, and max() alone
            // does for the right one.
            label.inkLeft = label.inkLeft < 0 ? x : std::min(label.inkLeft, x);
            label.inkRight = std::max(label.inkRight, x);
            // Only opaque pixels vote on the colour. Partly covered edge pixels hold values
            // multiplied by their alpha, which would read as darker shades.
            if ((row[x] >> 24) == 0xFF)
                ++counts[row[x] & 0xFFFFFF];
        }
    }
    cairo_surface_destroy(surface);

    uint32_t common = 0;
    int best = 0;
    for (const auto& [rgb, count] : counts)
    {
        // The most frequent colour wins; on a tie the lower RGB value stays, as the map is ordered
        // by it.
        if (count > best)
        {
            best = count;
            common = rgb;
        }
    }
    // A pixel of 0x203040 splits into 0x20, 0x30 and 0x40. Without opaque pixels the ink stays
    // empty.
    if (best > 0)
        label.ink = mivoDialogColor{static_cast<uint8_t>(common >> 16), static_cast<uint8_t>(common >> 8),
                                    static_cast<uint8_t>(common)};
}
} // namespace

mivoDialogDriver::mivoDialogDriver(Steps steps) : m_steps(std::move(steps))
{
    // GLib keeps this raw pointer until the timer is removed, so the driver must stay at its
    // address.
    m_source = g_timeout_add(10, reinterpret_cast<GSourceFunc>(&mivoDialogDriver::poll), this);
}

mivoDialogDriver::~mivoDialogDriver()
{
    // Zero once poll() has found its dialog, since returning G_SOURCE_REMOVE already ends the
    // timer.
    if (m_source)
        g_source_remove(m_source);
}

int mivoDialogDriver::poll(void* self)
{
    auto* driver = static_cast<mivoDialogDriver*>(self);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* item = windows; item && !dialog; item = item->next)
    {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (gtk_widget_get_mapped(window) && numericId(window) != 0)
            dialog = window;
    }
    g_list_free(windows);
    if (!dialog)
        return G_SOURCE_CONTINUE;

    // Cleared before the steps run, so the destructor will not remove a source that is ending by
    // itself. GLib does not dispatch a source again inside its own callback, so steps that handle
    // events cannot re-enter poll().
    driver->m_source = 0;
    driver->m_window = dialog;
    driver->m_dialogId = numericId(dialog);
    // The steps may make the dialog go away; this reference keeps the widget valid for the
    // visibility checks until poll() is done with it.
    g_object_ref(dialog);
    driver->m_steps(*driver);
    if (gtk_widget_get_visible(dialog))
        driver->pressCloseBox();
    g_object_unref(dialog);
    driver->m_window = nullptr;
    return G_SOURCE_REMOVE;
}

bool mivoDialogDriver::handlePendingEvents()
{
    while (g_main_context_iteration(nullptr, FALSE))
    {
    }
    return gtk_widget_get_visible(windowOf(m_window));
}

std::string mivoDialogDriver::title() const
{
    const char* title = gtk_window_get_title(GTK_WINDOW(windowOf(m_window)));
    return title ? title : "";
}

mivoDialogDriver::Rect mivoDialogDriver::windowRect() const
{
    Rect rect;
    gtk_window_get_position(GTK_WINDOW(windowOf(m_window)), &rect.x, &rect.y);
    gtk_window_get_size(GTK_WINDOW(windowOf(m_window)), &rect.width, &rect.height);
    return rect;
}

mivoDialogDriver::Rect mivoDialogDriver::windowRectOnceAt(const Rect& expected)
{
    Rect rect = windowRect();
    // At most 200 waits of 10 ms. Events are handled between readings so that GTK learns of a
    // move, and the last reading is returned even when it differs, for the caller to compare.
    for (int tries = 0; tries < 200 && !(rect == expected); ++tries)
    {
        g_usleep(10000);
        handlePendingEvents();
        rect = windowRect();
    }
    return rect;
}

mivoDialogDriver::Rect mivoDialogDriver::controlRect(int32_t id) const
{
    GtkWidget* widget = find(m_window, id);
    return widget ? placeInParent(widget) : Rect{};
}

std::vector<std::string> mivoDialogDriver::comboItems(int32_t id) const
{
    std::vector<std::string> items;
    GtkWidget* combo = find(m_window, id);
    if (!combo)
        return items;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter))
    {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        // A row without text still adds an empty item, so an item's index equals its row;
        // chooseComboItem() relies on that.
        items.emplace_back(text ? text : "");
        g_free(text);
    }
    return items;
}

std::string mivoDialogDriver::comboText(int32_t id) const
{
    GtkWidget* combo = find(m_window, id);
    if (!combo)
        return std::string();
    // The text is a new copy to be freed here, or null when nothing is chosen.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void mivoDialogDriver::chooseComboItem(int32_t id, const std::string& text)
{
    const std::vector<std::string> items = comboItems(id);
    for (size_t i = 0; i < items.size(); ++i)
    {
        // With duplicate texts the first row is taken.
        if (items[i] == text)
        {
            gtk_combo_box_set_active(GTK_COMBO_BOX(find(m_window, id)), static_cast<gint>(i));
            return;
        }
    }
    ADD_FAILURE() << "combo " << id << " has no item " << text;
}

bool mivoDialogDriver::checked(int32_t id) const
{
    GtkWidget* check = find(m_window, id);
    // A missing control reads as unchecked, besides the failure find() reports.
    return check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
}

void mivoDialogDriver::setChecked(int32_t id, bool wanted)
{
    // A click toggles the box, so it is sent only when the state differs.
    if (checked(id) != wanted)
        click(id);
}

std::string mivoDialogDriver::editText(int32_t id) const
{
    GtkWidget* edit = find(m_window, id);
    return edit ? gtk_entry_get_text(GTK_ENTRY(edit)) : "";
}

std::optional<mivoDialogDriver::Rect> mivoDialogDriver::buttonPicture(int32_t id) const
{
    GtkWidget* button = find(m_window, id);
    GtkWidget* image = button ? gtk_button_get_image(GTK_BUTTON(button)) : nullptr;
    // Only a picture held as a pixbuf has a size to read here; icons set by name count as none.
    if (!image || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_PIXBUF)
        return std::nullopt;
    GdkPixbuf* picture = gtk_image_get_pixbuf(GTK_IMAGE(image));
    return Rect{0, 0, gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)};
}

std::vector<mivoDialogDriver::Label> mivoDialogDriver::addedLabels() const
{
    std::vector<Label> labels;
    for (GtkWidget* widget : widgetsOf(m_window))
    {
        const int32_t id = numericId(widget);
        // Labels without a numeric id are passed over.
        if (!GTK_IS_LABEL(widget) || id == 0)
            continue;
        Label label;
        label.id = id;
        label.text = gtk_label_get_text(GTK_LABEL(widget));
        label.rect = placeInParent(widget);
        label.rightAligned = gtk_label_get_xalign(GTK_LABEL(widget)) == 1.0f;
        readInk(widget, label);
        labels.push_back(label);
    }
    return labels;
}

void mivoDialogDriver::click(int32_t id)
{
    // Emits the button's signal directly, with no pointer event; check boxes are buttons too, so
    // setChecked() uses it.
    if (GtkWidget* button = find(m_window, id))
        gtk_button_clicked(GTK_BUTTON(button));
}

void mivoDialogDriver::pressEscape()
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event drops a reference to its window, so one is taken here for it to drop.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(windowOf(m_window))));
    event->key.keyval = GDK_KEY_Escape;
    event->key.send_event = TRUE;
    // GTK expects a key event to name its device.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // Hands the event straight to the dialog, so it need not have the keyboard focus.
    gtk_widget_event(windowOf(m_window), event);
    gdk_event_free(event);
}

void mivoDialogDriver::pressCloseBox()
{
    // Asks for closing as a window manager would, so the dialog's own delete handling runs; GTK
    // does this from the loop, not within this call.
    gtk_window_close(GTK_WINDOW(windowOf(m_window)));
}
