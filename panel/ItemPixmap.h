#pragma once
// The item's picture as pixel data on the item itself (its IconPixmap
// property), for hosts that would otherwise load a file by name for every
// picture: Plasma keeps every name it loads in its icon cache for the rest
// of its life, and GNOME's AppIndicator extension builds a fresh icon theme
// to look each new name up. The indicator library knows only icon names, so
// this answers the hosts' property reads for the two icon properties beside
// it, on the library's own connection: a message filter fills IconPixmap in
// and leaves IconName empty (the name would win in GNOME), and NewIcon is
// sent when the pixels change, never otherwise (or, for GNOME, one
// PropertiesChanged with the pixels and the label).

#include <cairo.h>
#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

/// The StatusNotifierItem pixmap list a(iiay) holding one picture: the pixels of an ARGB32 cairo surface
/// (premultiplied, native order) as ARGB32 in network byte order and not premultiplied, as hosts read it.
/// A floating reference.
GVariant* sni_pixmap(const std::uint32_t* pixels, int width, int height, int stride);
/// The properties a GetAll reply carries ((a{sv})), with IconPixmap set to `pixmap` and, when that holds a
/// picture, IconName empty; every other property as it was. A floating reference.
GVariant* with_pixmap(GVariant* reply, GVariant* pixmap);

class ItemPixmap {
public:
    /// Serves the pixmap of the item exported at `itemPath` on `bus` (the library's session connection).
    ItemPixmap(GDBusConnection* bus, std::string itemPath);
    ~ItemPixmap();
    ItemPixmap(const ItemPixmap&) = delete;
    ItemPixmap& operator=(const ItemPixmap&) = delete;

    /// Shows the pixels of `surface` (ARGB32) from now on, sending NewIcon when they differ from those
    /// shown; false when they are the same and nothing was sent.
    bool show(cairo_surface_t* surface);
    /// As show(), but what changed goes out as one PropertiesChanged signal carrying the values: the
    /// pixels, and the label text (XAyatanaLabel) where `label` is not null. A host that reads it takes
    /// both in one go, where NewIcon and the label's own signal reach it apart. The caller still sets the
    /// label through the library, which then finds the host up to date. False when nothing was sent.
    bool showWithLabel(cairo_surface_t* surface, const std::string* label);
    /// Shows the library's icon name again (IconPixmap empty) and sends NewIcon, so that the host reads it;
    /// nothing when no pixmap is shown.
    void stop();
    bool showing() const;

private:
    struct Served;  // what the filter answers with, shared with the bus's worker thread where it runs

    void sendNewIcon();
    /// The pixels of `surface` made the served pixmap; false when they are those shown.
    bool take(cairo_surface_t* surface);

    GDBusConnection* bus;
    std::string path;
    Served* served;  // freed by the bus once the filter can run no more
    unsigned filterId = 0;
    std::vector<std::uint32_t> shownPixels;  // what the pixmap was made from, to tell real changes
};
