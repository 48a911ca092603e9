/*
 * Asks for the colour depth and the window mode in a GTK dialog built to a fixed layout.
 * runSetupDialog creates the controls, positions them through placeControl, then blocks in
 * gtk_dialog_run until a response arrives; the button's click handler supplies the one response
 * that counts as a run. Only then are the button states copied into colorBits and windowFlags, so
 * a cancelled or failed dialog leaves both as they were.
 */
#include "platform/platform.h"

#include <gtk/gtk.h>

#include <cstdio>

int32_t colorBits = 32;
int32_t windowFlags = WINDOW_FULLSCREEN;

namespace {
// The dialog's template is laid out in dialog units of an 8-point
// "MS Sans Serif": a horizontal unit is 1/4 and a vertical one 1/8 of the
// font's 6 x 13 pixel base cell.
int dluX(int units) { return (units * 6 + 2) / 4; }
// Adding half the divisor rounds to the nearest pixel: 75 units give (975 + 4) / 8 = 122.
int dluY(int units) { return (units * 13 + 4) / 8; }

// GTK's predefined responses are negative, so a positive number cannot be mistaken for the close
// box.
constexpr int RESPONSE_RUN = 1;

void placeControl(GtkWidget* fixed, GtkWidget* control, int x, int y, int w, int h) {
    gtk_widget_set_size_request(control, dluX(w), dluY(h));
    gtk_fixed_put(GTK_FIXED(fixed), control, dluX(x), dluY(y));
}

// A dialog without a handler for Escape: the key does not end it.
void blockClose(GtkDialog* dialog, gpointer) { g_signal_stop_emission_by_name(dialog, "close"); }

void runDemoClicked(GtkButton*, gpointer dialog) { gtk_dialog_response(GTK_DIALOG(dialog), RESPONSE_RUN); }

// Once gtk_dialog_run has returned, its loop no longer handles events; this drains what destroying
// the dialog left pending.
void flushEvents() {
    while (gtk_events_pending())
        gtk_main_iteration();
}
} // namespace

int32_t runSetupDialog() {
    // gtk_init_check reports a missing display by its result, where gtk_init would end the
    // process.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "plinthador: cannot open the setup dialog: no display\n");
        return SETUP_FAILED;
    }

    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "The Plinthador");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_NORMAL);
    // Escape emits "close", whose default handler runs last, so stopping the emission here
    // suppresses it. The window's close box arrives as a delete event instead and still ends the
    // dialog.
    g_signal_connect(dialog, "close", G_CALLBACK(blockClose), nullptr);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, dluX(165), dluY(75));
    gtk_box_pack_start(GTK_BOX(content), fixed, TRUE, TRUE, 0);

    // Template order: button, 16-bit radio, group box, check box, 32-bit radio.
    GtkWidget* runDemo = gtk_button_new_with_label("Run Demo");
    GtkWidget* radio16 = gtk_radio_button_new_with_label(nullptr, "800x600  16 Bpp");
    GtkWidget* options = gtk_frame_new("Options");
    GtkWidget* windowed = gtk_check_button_new_with_label("Windowed");
    // Joining radio16's group makes the two exclusive, so reading radio32 alone later tells which
    // is chosen.
    GtkWidget* radio32 =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radio16), "800x600  32 Bpp");

    placeControl(fixed, options, 7, 7, 94, 61);
    placeControl(fixed, radio16, 13, 18, 74, 10);
    placeControl(fixed, radio32, 13, 31, 74, 10);
    placeControl(fixed, windowed, 13, 52, 73, 12);
    placeControl(fixed, runDemo, 104, 41, 50, 22);

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio32), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(windowed), FALSE);

    gtk_widget_set_can_default(runDemo, TRUE);
    g_signal_connect(runDemo, "clicked", G_CALLBACK(runDemoClicked), dialog);

    gtk_widget_show_all(dialog);
    gtk_window_set_default(GTK_WINDOW(dialog), runDemo);
    gtk_widget_grab_focus(runDemo);

    // At (400, 300) dialog units on the screen, moved in as far as needed
    // to keep the whole dialog visible.
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(dialog), &w, &h);
    GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(dialog));
    GdkRectangle area = {0, 0, 0, 0};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_screen_get_display(screen));
    if (!monitor) monitor = gdk_display_get_monitor(gdk_screen_get_display(screen), 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    // The wanted position is (600, 488) pixels. On a work area 600 pixels high starting at 0, a
    // dialog 122 high would end at 610, so y becomes 478.
    int x = dluX(400), y = dluY(300);
    if (area.width > 0 && x + w > area.x + area.width) x = area.x + area.width - w;
    if (area.height > 0 && y + h > area.y + area.height) y = area.y + area.height - h;
    // The left and top limits come last, so a dialog larger than the work area keeps its top left
    // corner visible.
    if (x < area.x) x = area.x;
    if (y < area.y) y = area.y;
    gtk_window_move(GTK_WINDOW(dialog), x, y);

    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    int32_t result = SETUP_CANCELLED;
    if (response == RESPONSE_RUN) {
        // The buttons must be read before gtk_widget_destroy, which takes them down with the
        // dialog.
        colorBits = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio32)) ? 32 : 16;
        windowFlags = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(windowed)) ? 0 : WINDOW_FULLSCREEN;
        result = SETUP_RUN;
    }
    gtk_widget_destroy(dialog);
    flushEvents();
    return result;
}
