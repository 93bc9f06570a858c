/* The least an indicator program can do to show a changing picture: two
 * pictures drawn once at start, then every two seconds the icon name switches
 * to the other one. Nothing is sampled, drawn, encoded or written after the
 * start, and the picture directory never changes, so what remains is the
 * send path itself: the item's signal on the bus, the host service passing
 * it on, and the panel loading the picture.
 *
 * bench/overhead.py runs it beside Meridot as a yardstick for what the host
 * and the panel spend on one picture a tick.
 *
 * --label TEXT: the item's label switches as well, in the same tick, between
 * TEXT and TEXT with every digit one up (9 to 0): two texts of one length, as
 * the figures of a label change. A host that draws the picture and the text
 * apart then has two changes a tick to show, as it has for Meridot's picture
 * and text.
 * --tray: an old-style (XEmbed) tray icon in place of the item, for the trays
 * that host no items; the two pictures are handed over as pixels.
 *
 * Usage: meridot_minimal_indicator [--label TEXT | --tray] DIR [WIDTH HEIGHT]
 * DIR must exist; minimal_a.png and minimal_b.png are written into it. */

#include <cairo.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static gboolean shows_b;
static std::string labels[2];  // empty: no label

/* The text with every digit one up, so that the two texts differ in their
 * figures only and are of one length. */
static std::string next_figures(std::string text) {
    for (char& c : text)
        if (c >= '0' && c <= '9') c = c == '9' ? '0' : static_cast<char>(c + 1);
    return text;
}

static int finish_picture(const char* path, cairo_surface_t* surface, cairo_t* cr);

/* Text and per-CPU style bars, so that the panel decodes a picture of about
 * the size and content of Meridot's wide label; bars alone in a tray's square. */
static int write_picture(const char* path, int width, int height, int phase) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    if (width < 200) {  // a tray's square: bars only, as the square picture is
        const int step = width >= 16 ? width / 16 : 1;
        cairo_set_source_rgb(cr, 0.3, 0.7, 0.3);
        for (int i = 0; i < 16 && i * step < width; ++i) {
            const int bar = 2 + (i * 7 + phase * 5) % (height - 4);
            cairo_rectangle(cr, i * step, height - bar, step > 1 ? step - 1 : 1, bar);
        }
        cairo_fill(cr);
        return finish_picture(path, surface, cr);
    }
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, height * 0.5);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_move_to(cr, 4, height * 0.68);
    cairo_show_text(cr, phase ? "CPU 13%" : "CPU 12%");
    for (int i = 0; i < 16; ++i) {
        const int bar = 2 + (i * 7 + phase * 5) % (height - 4);
        cairo_set_source_rgb(cr, 0.3, 0.7, 0.3);
        cairo_rectangle(cr, 90 + i * 5, height - 2 - bar, 4, bar);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_move_to(cr, 180, height * 0.68);
    cairo_show_text(cr, phase ? "\xe2\x86\x91 1.2 KB/s \xe2\x86\x93 3.4 KB/s   4.1 / 23.4 GB   0 B"
                              : "\xe2\x86\x91 1.1 KB/s \xe2\x86\x93 3.5 KB/s   4.1 / 23.4 GB   0 B");
    return finish_picture(path, surface, cr);
}

static int finish_picture(const char* path, cairo_surface_t* surface, cairo_t* cr) {
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "cannot write %s: %s\n", path, cairo_status_to_string(status));
        return -1;
    }
    return 0;
}

static gboolean next_picture(gpointer indicator) {
    shows_b = !shows_b;
    app_indicator_set_icon_full(APP_INDICATOR(indicator), shows_b ? "minimal_b" : "minimal_a", "minimal");
    if (!labels[0].empty()) app_indicator_set_label(APP_INDICATOR(indicator), labels[shows_b].c_str(), nullptr);
    return G_SOURCE_CONTINUE;
}

/* GtkStatusIcon is GTK 3's only XEmbed tray icon (deprecated in favour of
 * StatusNotifier items, which these trays do not host). */
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
static GdkPixbuf* tray_pictures[2];

static gboolean next_tray_picture(gpointer icon) {
    shows_b = !shows_b;
    gtk_status_icon_set_from_pixbuf(GTK_STATUS_ICON(icon), tray_pictures[shows_b]);
    return G_SOURCE_CONTINUE;
}

static int run_tray_icon(const char* a, const char* b) {
    GError* error = nullptr;
    tray_pictures[0] = gdk_pixbuf_new_from_file(a, &error);
    if (tray_pictures[0]) tray_pictures[1] = gdk_pixbuf_new_from_file(b, &error);
    if (!tray_pictures[1]) {
        fprintf(stderr, "cannot read the pictures: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(tray_pictures[0]);
    gtk_status_icon_set_title(icon, "minimal");
    g_timeout_add_seconds(2, next_tray_picture, icon);
    gtk_main();
    g_object_unref(icon);
    g_object_unref(tray_pictures[0]);
    g_object_unref(tray_pictures[1]);
    return 0;
}
G_GNUC_END_IGNORE_DEPRECATIONS

static gboolean quit(gpointer unused) {
    (void)unused;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    bool tray = false;
    if (argc > 2 && strcmp(argv[1], "--label") == 0 && argv[2][0] != '\0') {
        labels[0] = argv[2];
        labels[1] = next_figures(labels[0]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    } else if (argc > 1 && strcmp(argv[1], "--tray") == 0) {
        tray = true;
        argv[1] = argv[0];
        argv += 1;
        argc -= 1;
    }
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: %s [--label TEXT | --tray] DIR [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int width = argc == 4 ? atoi(argv[2]) : 525;
    const int height = argc == 4 ? atoi(argv[3]) : 26;
    // As small as the square picture of a tray, as wide as the wide picture of a panel.
    if (width < 8 || height < 8) {
        fprintf(stderr, "the picture must be at least 8 x 8\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    char* a = g_build_filename(argv[1], "minimal_a.png", nullptr);
    char* b = g_build_filename(argv[1], "minimal_b.png", nullptr);
    int failed = write_picture(a, width, height, 0) || write_picture(b, width, height, 1);
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);
    if (!failed && tray) failed = run_tray_icon(a, b);
    g_free(a);
    g_free(b);
    if (failed) return 1;
    if (tray) return 0;

    AppIndicator* indicator =
        app_indicator_new_with_path("meridot-minimal-indicator", "minimal_a", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, argv[1]);
    /* The Ayatana host shows no item without a menu. */
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* item = gtk_menu_item_new_with_label("Quit");
    g_signal_connect(item, "activate", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    if (!labels[0].empty()) app_indicator_set_label(indicator, labels[0].c_str(), nullptr);

    g_timeout_add_seconds(2, next_picture, indicator);
    gtk_main();
    g_object_unref(indicator);
    return 0;
}
