/*
 * Loads named PNG icons and keeps single-colour ones readable in both themes. load_icon finds the
 * file in the icon directory, tests whether its pixels are nearly colourless and, in dark mode,
 * repaints such a glyph. It also enters the image in a registry, from which
 * refresh_recolorable_icons reloads every entry for the theme then in effect, so that function has
 * to run after the theme changes. The registry and the chosen directory are unguarded statics, to
 * be used from the GTK thread.
 */
#include "ui/Icons.h"

#include "platform/ProgramPath.h"
#include "ui/Palette.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string_view>


namespace {

// Holds bare pointers without a reference; the "destroy" handler removes an image before its
// pointer goes stale.
std::vector<GtkWidget*>& registry() {
    static std::vector<GtkWidget*> images;
    return images;
}

// An empty string means that no directory has been chosen yet.
std::string& iconDirectorySlot() {
    static std::string dir;
    return dir;
}

bool isDirectory(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and a name without a slash gives ".".
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// The first directory that exists wins, so a root that is set but holds no icons falls through to
// the next candidate. Applied twice, parentOf turns "/usr/bin/app" into "/usr", beside whose bin
// the share directory is expected. devDir is returned without a check.
std::string choose_icon_directory(const char* snap, const char* appdir, const std::string& exePath,
                                  const std::string& devDir) {
    for (const char* root : {snap, appdir}) {
        if (!root) continue;
        std::string candidate = std::string(root) + "/usr/share/meridot/icons";
        if (isDirectory(candidate)) return candidate;
    }
    if (!exePath.empty()) {
        std::string candidate = parentOf(parentOf(exePath)) + "/share/meridot/icons";
        if (isDirectory(candidate)) return candidate;
    }
    return devDir;
}

const std::string& icon_directory() {
    std::string& dir = iconDirectorySlot();
    // The search runs once and its result is kept, so later changes to the environment have no
    // effect.
    if (dir.empty()) {
        dir = choose_icon_directory(std::getenv("SNAP"), std::getenv("APPDIR"), program_path(), MERIDOT_DEV_ICON_DIR);
    }
    return dir;
}

// Passing an empty string makes the next icon_directory call search again.
void set_icon_directory_for_testing(const std::string& dir) { iconDirectorySlot() = dir; }

// Needs an alpha channel, because repainting an opaque picture would leave a plain block of
// colour. False as well when no pixel is visible.
bool is_monochrome(const GdkPixbuf* pixbuf) {
    if (!pixbuf || !gdk_pixbuf_get_has_alpha(pixbuf) || gdk_pixbuf_get_n_channels(pixbuf) < 4) return false;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    long visible = 0;
    long coloured = 0;
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so each one starts at a multiple of the stride, not of width times
        // channels; the wide type keeps the product from overflowing int.
        const guint8* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += channels) {
            if (p[3] <= 15) continue;
            ++visible;
            // The gap between the strongest and weakest channel measures colour: (90, 90, 100)
            // gives 10 and counts as grey, (200, 180, 140) gives 60 and counts as coloured.
            const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            if (spread > 50) ++coloured;
        }
    }
    // Strictly under a tenth: of 200 visible pixels 19 may be coloured, 20 may not.
    return visible > 0 && static_cast<double>(coloured) / static_cast<double>(visible) < 0.1;
}

// Overwrites the pixels in place and leaves alpha alone, so the glyph keeps its shape and soft
// edges. "#FFA348" gives 255, 163, 72.
void paint_pixbuf(GdkPixbuf* pixbuf, const std::string& colour) {
    if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf) < 3) return;
    std::string_view hex = colour;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // Text that is not hexadecimal to its very end, or is empty, paints black.
    if (error != std::errc() || end != hex.data() + hex.size()) value = 0;
    const auto r = static_cast<guint8>((value >> 16) & 0xFF);
    const auto g = static_cast<guint8>((value >> 8) & 0xFF);
    const auto b = static_cast<guint8>(value & 0xFF);
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        guint8* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += channels) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

namespace {

struct LoadedIcon {
    GdkPixbuf* pixels = nullptr;  // owned reference, null when the file gave none
    bool monochrome = false;
};

// The PNG goes through cairo (32-bit, premultiplied) into an RGBA buffer; in
// dark mode a monochrome glyph is repainted in the dark foreground colour.
LoadedIcon loadIconPixels(const std::string& name) {
    LoadedIcon icon;
    const std::string path = icon_directory() + "/" + name + ".png";
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return icon;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        if (width > 0 && height > 0) icon.pixels = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
    }
    // Cairo returns a surface object even when reading fails, so it is released on both paths.
    cairo_surface_destroy(surface);
    if (!icon.pixels) return icon;
    // Judged on the file's own pixels, before any repainting.
    icon.monochrome = is_monochrome(icon.pixels);
    if (icon.monochrome && active_dark()) paint_pixbuf(icon.pixels, Palette::dark_().fg);
    return icon;
}

void onRegisteredImageDestroyed(GtkWidget* image, void*) {
    auto& images = registry();
    images.erase(std::remove(images.begin(), images.end(), image), images.end());
}

}  // namespace

// The size argument is ignored; the picture keeps the PNG's own dimensions. A missing or
// unreadable file gives an empty image rather than null, so callers can pack the result unchecked.
GtkWidget* load_icon(const std::string& name, GtkIconSize) {
    LoadedIcon icon = loadIconPixels(name);
    if (!icon.pixels) return gtk_image_new();
    GtkWidget* image = gtk_image_new_from_pixbuf(icon.pixels);
    // The image holds its own reference, so the one from loading is dropped here.
    g_object_unref(icon.pixels);
    if (icon.monochrome) {
        g_object_set_data_full(G_OBJECT(image), "icon_name", g_strdup(name.c_str()), g_free);
        registry().push_back(image);
        g_signal_connect(image, "destroy", G_CALLBACK(onRegisteredImageDestroyed), nullptr);
    }
    return image;
}

GtkWidget* icon_button(const std::string& name, GtkIconSize size) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(button), load_icon(name, size));
    return button;
}

void refresh_recolorable_icons() {
    for (GtkWidget* image : registry()) {
        const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(image), "icon_name"));
        if (!name) continue;
        // Read from the file again, because a repainted glyph has lost its original colours, which
        // light mode needs. If loading fails, the image keeps its present picture.
        LoadedIcon icon = loadIconPixels(name);
        if (!icon.pixels) continue;
        gtk_image_set_from_pixbuf(GTK_IMAGE(image), icon.pixels);
        g_object_unref(icon.pixels);
    }
}

// This is the live list, not a copy: creating or destroying a monochrome icon changes it and can
// invalidate iterators.
const std::vector<GtkWidget*>& recolorable_icons() { return registry(); }
