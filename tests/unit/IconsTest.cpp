// Icon directory rule, the monochrome test and its thresholds, the dark
// repaint, and the registry that a theme change repaints.

#include <gtest/gtest.h>

#include <cairo.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestDisplay.h"
#include "ui/Icons.h"
#include "ui/Palette.h"

namespace {

// Checks the icon code at two levels. The pure rules are fed pixel buffers built in memory and
// directories made under a temporary path. The widget tests draw small PNGs, point the loader at
// them and read the pixels back out of the image widgets. The loader's directory and the dark flag
// outlive a single test, so the fixture sets both before each body and resets them afterwards.
// Widgets are held by an owned reference between keep and drop, and the registry is expected to be
// empty once all of them are dropped.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// A one-row RGBA buffer holding the given pixels.
GdkPixbuf* pixbufOf(const std::vector<Rgba>& pixels) {
    // With a height of one, the padding that may end a row never comes into play, so the pixels
    // can be written in one run. The caller owns the buffer and must unref it.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(pixels.size()), 1);
    guint8* p = gdk_pixbuf_get_pixels(pb);
    for (const Rgba& px : pixels) {
        *p++ = px.r;
        *p++ = px.g;
        *p++ = px.b;
        *p++ = px.a;
    }
    return pb;
}

std::vector<Rgba> repeat(Rgba px, int n) { return std::vector<Rgba>(static_cast<std::size_t>(n), px); }

// The left side is taken by value, so the copy can be extended and returned while the caller's
// vector stays as it was.
std::vector<Rgba> operator+(std::vector<Rgba> a, const std::vector<Rgba>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Flattens row by row, finding each row through the rowstride because rows may be padded. A
// three-channel buffer reports alpha 255, so callers can compare both kinds alike.
std::vector<Rgba> pixelsOf(const GdkPixbuf* pb) {
    std::vector<Rgba> out;
    const int channels = gdk_pixbuf_get_n_channels(pb);
    for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y) {
        const guint8* p = gdk_pixbuf_read_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb);
        for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x, p += channels)
            out.push_back({p[0], p[1], p[2], channels == 4 ? p[3] : std::uint8_t{255}});
    }
    return out;
}

// The channels span 46 to 54, a spread of 8, far below the limit of 50; kRed spans 40 to 220, a
// spread of 180.
const Rgba kGrey{0x2E, 0x34, 0x36, 255};
const Rgba kRed{220, 40, 40, 255};

TEST(IconsTest, MonochromeThresholds) {
    struct Row {
        const char* rule;
        std::vector<Rgba> pixels;
        bool monochrome;
    };
    // Mixed rows hold 100 pixels, so a count reads as a percentage: 9 red of 100 passes, 10 fails.
    // The alpha 15 row has the same 10 red pixels and passes, which shows that invisible pixels
    // are left out of the count. Spread is largest minus smallest channel, 150 - 100 = 50 against
    // 151 - 100 = 51. With no visible pixel the answer is false.
    const Row rows[] = {
        {"grey glyph on transparency", repeat(kGrey, 30) + repeat({0, 0, 0, 0}, 70), true},
        {"9 % coloured is still a glyph", repeat(kGrey, 91) + repeat(kRed, 9), true},
        {"exactly 10 % coloured is not", repeat(kGrey, 90) + repeat(kRed, 10), false},
        {"alpha 15 is invisible", repeat(kGrey, 90) + repeat({220, 40, 40, 15}, 10), true},
        {"alpha 16 is visible", repeat(kGrey, 90) + repeat({220, 40, 40, 16}, 10), false},
        {"a spread of 50 is grey", repeat({100, 150, 120, 255}, 10), true},
        {"a spread of 51 is coloured", repeat({100, 151, 120, 255}, 10), false},
        {"nothing visible", repeat({200, 0, 0, 15}, 20), false},
    };
    for (const Row& row : rows) {
        GdkPixbuf* pb = pixbufOf(row.pixels);
        EXPECT_EQ(is_monochrome(pb), row.monochrome) << row.rule;
        g_object_unref(pb);
    }
    // The fill is the same grey that passes above, so only the missing alpha channel can make the
    // answer false.
    GdkPixbuf* opaque = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gdk_pixbuf_fill(opaque, 0x2E343600);
    EXPECT_FALSE(is_monochrome(opaque)) << "a buffer without alpha";
    g_object_unref(opaque);
}

TEST(IconsTest, PaintKeepsAlphaAndReadsTheColourAsHex) {
    const std::vector<Rgba> glyph = {{46, 52, 54, 255}, {46, 52, 54, 96}, {0, 0, 0, 0}};
    // The leading # is optional, and text that is not hex paints black. The alpha in these rows is
    // a filler: the loop compares alpha with the glyph's own.
    const std::pair<const char*, Rgba> rows[] = {
        {"#EAEAEA", {0xEA, 0xEA, 0xEA, 0}},
        {"3584E4", {0x35, 0x84, 0xE4, 0}},
        {"#not-hex", {0, 0, 0, 0}},
    };
    for (const auto& [colour, rgb] : rows) {
        GdkPixbuf* pb = pixbufOf(glyph);
        paint_pixbuf(pb, colour);
        const std::vector<Rgba> got = pixelsOf(pb);
        // The fully transparent pixel is checked too: its colour is overwritten while its alpha
        // stays 0.
        for (std::size_t i = 0; i < glyph.size(); ++i) {
            EXPECT_EQ(got[i].r, rgb.r) << colour;
            EXPECT_EQ(got[i].g, rgb.g) << colour;
            EXPECT_EQ(got[i].b, rgb.b) << colour;
            EXPECT_EQ(got[i].a, glyph[i].a) << colour;
        }
        g_object_unref(pb);
    }
}

// Owns a uniquely named directory for its lifetime and deletes it with everything inside.
class TempDir {
public:
    TempDir() {
        // A writable array, not a literal pointer, because g_mkdtemp replaces the X's in place;
        // path then copies the result before the array goes out of scope.
        char pattern[] = "/tmp/meridot-icons-XXXXXX";
        path = g_mkdtemp(pattern);
    }
    ~TempDir() {
        // The error_code overload reports a failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string mkdir(const std::string& sub) const {
        const std::string dir = path + "/" + sub;
        g_mkdir_with_parents(dir.c_str(), 0700);
        return dir;
    }
    std::string path;
};

TEST(IconsTest, DirectoryRuleTakesTheFirstExistingCandidate) {
    TempDir t;
    const std::string snap = t.path + "/snap";
    const std::string appdir = t.path + "/appdir";
    const std::string prefix = t.path + "/prefix";
    g_mkdir_with_parents(snap.c_str(), 0700);  // without the icon subdirectory
    t.mkdir("appdir/usr/share/meridot/icons");
    t.mkdir("prefix/share/meridot/icons");
    t.mkdir("prefix/bin");
    const std::string exe = prefix + "/bin/Meridot";
    const std::string dev = "/dev-assets";

    // The snap directory exists but lacks the icon subdirectory, so the rule moves on to the next
    // candidate. Once the subdirectory is made below, the same call picks snap.
    EXPECT_EQ(choose_icon_directory(snap.c_str(), appdir.c_str(), exe, dev), appdir + "/usr/share/meridot/icons");
    t.mkdir("snap/usr/share/meridot/icons");
    EXPECT_EQ(choose_icon_directory(snap.c_str(), appdir.c_str(), exe, dev), snap + "/usr/share/meridot/icons");
    // Without the two variables the prefix comes from the executable's path: prefix/bin/Meridot
    // gives prefix/share/meridot/icons. The executable itself is not created; only its path
    // matters.
    EXPECT_EQ(choose_icon_directory(nullptr, nullptr, exe, dev), prefix + "/share/meridot/icons");
    EXPECT_EQ(choose_icon_directory(nullptr, nullptr, t.path + "/elsewhere/bin/Meridot", dev), dev)
        << "the development directory is the unchecked last resort";
    // An empty executable path gives no prefix to try.
    EXPECT_EQ(choose_icon_directory(nullptr, nullptr, "", dev), dev);
}

// PNG fixtures written through cairo into a private icon directory.
class IconFiles : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs. Starting in light
    // mode makes each test switch to dark itself.
    void SetUp() override {
        if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
        set_icon_directory_for_testing(dir.path);
        set_active_dark(false);
    }
    // Runs before dir is destroyed, so the loader no longer points at the directory when it is
    // deleted.
    void TearDown() override {
        set_icon_directory_for_testing("");  // back to the directory rule
        set_active_dark(false);
    }

    // A 4 x 4 picture: `ink` on the upper half (its alpha on row 0, 96/255 of it
    // on row 1), clear below.
    void write(const std::string& name, Rgba ink, cairo_format_t format = CAIRO_FORMAT_ARGB32) const {
        // A new surface starts cleared, so the two lower rows need no drawing. For opaque ink, row
        // 1 gets alpha 255/255 * 96/255, which reads back as 96.
        cairo_surface_t* s = cairo_image_surface_create(format, 4, 4);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0, ink.a / 255.0);
        cairo_rectangle(cr, 0, 0, 4, 1);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0, ink.a / 255.0 * 96 / 255.0);
        cairo_rectangle(cr, 0, 1, 4, 1);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, (dir.path + "/" + name + ".png").c_str());
        cairo_surface_destroy(s);
    }

    // Compares addresses only and never looks inside the widget, so it can also be asked about one
    // already dropped.
    static bool registered(GtkWidget* image) {
        for (GtkWidget* w : recolorable_icons())
            if (w == image) return true;
        return false;
    }

    // The pixbuf is borrowed from the image and is not unreferenced here. An image without one
    // gives an empty vector, which callers must check before indexing.
    static std::vector<Rgba> shown(GtkWidget* image) {
        GdkPixbuf* pb = gtk_image_get_pixbuf(GTK_IMAGE(image));
        return pb ? pixelsOf(pb) : std::vector<Rgba>{};
    }

    // Turns a new widget's floating reference into one the test owns, so it lives without a parent
    // container. Each keep needs one drop.
    static GtkWidget* keep(GtkWidget* widget) { return GTK_WIDGET(g_object_ref_sink(widget)); }

    // Destroying makes the widget let go of its ties first; the unref then releases the reference
    // taken by keep.
    static void drop(GtkWidget* widget) {
        gtk_widget_destroy(widget);
        g_object_unref(widget);
    }

    TempDir dir;
};

TEST_F(IconFiles, GreyGlyphIsRepaintedInDarkModeWithItsAlpha) {
    write("glyph", kGrey);
    // Dark mode is set before loading, so this covers the repaint done by load_icon itself,
    // without a refresh.
    set_active_dark(true);
    GtkWidget* image = keep(load_icon("glyph", GTK_ICON_SIZE_MENU));
    const std::vector<Rgba> px = shown(image);
    ASSERT_EQ(px.size(), 16u);
    for (std::size_t i = 0; i < px.size(); ++i) {
        EXPECT_EQ(px[i].r, 0xEA);
        EXPECT_EQ(px[i].g, 0xEA);
        EXPECT_EQ(px[i].b, 0xEA);
        // Pixels 0 to 3 are row 0 at full alpha, 4 to 7 are row 1 at 96, and 8 to 15 are the clear
        // half.
        EXPECT_EQ(px[i].a, i < 4 ? 255 : i < 8 ? 96 : 0) << i;
    }
    EXPECT_TRUE(registered(image));
    drop(image);
}

TEST_F(IconFiles, LightModeShowsTheFileAndStillRegisters) {
    write("glyph", kGrey);
    GtkWidget* image = keep(load_icon("glyph", GTK_ICON_SIZE_MENU));
    const std::vector<Rgba> px = shown(image);
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(px[0].r, kGrey.r);
    EXPECT_EQ(px[0].b, kGrey.b);
    // Registered though not repainted, so that a later switch to dark can find it.
    EXPECT_TRUE(registered(image));
    drop(image);
}

TEST_F(IconFiles, ColouredOpaqueMissingAndEmptyIconsAreNeverRegistered) {
    write("colour", kRed);
    write("opaque", kGrey, CAIRO_FORMAT_RGB24);  // a PNG without alpha
    write("clear", {0, 0, 0, 0});
    set_active_dark(true);
    for (const char* name : {"colour", "opaque", "clear"}) {
        GtkWidget* image = keep(load_icon(name, GTK_ICON_SIZE_MENU));
        EXPECT_FALSE(registered(image)) << name;
        const std::vector<Rgba> px = shown(image);
        ASSERT_FALSE(px.empty()) << name;
        // Unpainted, the first red value is 220, 46 or 0 for the three files, so 0xEA (234) can
        // only come from a repaint.
        EXPECT_NE(px[0].r, 0xEA) << name << " must not be repainted";
        drop(image);
    }
    // A missing file still yields a widget, just an empty one, so callers need no null check for
    // this case.
    GtkWidget* missing = keep(load_icon("no-such-icon", GTK_ICON_SIZE_MENU));
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(missing)), GTK_IMAGE_EMPTY);
    EXPECT_FALSE(registered(missing));
    drop(missing);
}

TEST_F(IconFiles, RefreshRepaintsLiveImagesAndForgetsDestroyedOnes) {
    write("glyph", kGrey);
    write("gone", kGrey);
    GtkWidget* kept = keep(load_icon("glyph", GTK_ICON_SIZE_MENU));
    GtkWidget* vanished = keep(load_icon("gone", GTK_ICON_SIZE_MENU));
    GtkWidget* destroyed = keep(load_icon("glyph", GTK_ICON_SIZE_MENU));
    GtkWidget* button = keep(icon_button("glyph", GTK_ICON_SIZE_MENU));
    // Borrowed from the button, so it is neither kept nor dropped on its own.
    GtkWidget* buttonImage = gtk_button_get_image(GTK_BUTTON(button));
    drop(destroyed);
    EXPECT_FALSE(registered(destroyed));
    // Removed after loading, so the image holds a picture that the refresh cannot read again.
    g_unlink((dir.path + "/gone.png").c_str());

    set_active_dark(true);
    refresh_recolorable_icons();
    EXPECT_EQ(shown(kept)[0].r, 0xEA);
    EXPECT_EQ(shown(buttonImage)[0].r, 0xEA);
    EXPECT_EQ(shown(vanished)[0].r, kGrey.r) << "a file that has gone leaves the old picture";

    // Going back to light must bring back the file's own grey, so the dark repaint may not be the
    // only copy of the colours.
    set_active_dark(false);
    refresh_recolorable_icons();
    EXPECT_EQ(shown(kept)[0].r, kGrey.r);
    drop(kept);
    drop(vanished);
    drop(button);
    // Covers the whole registry, so a widget left behind by an earlier test in the same process
    // would fail here too.
    EXPECT_TRUE(recolorable_icons().empty());
}

TEST_F(IconFiles, EveryShippedIconIsAGlyph) {
    set_icon_directory_for_testing("");  // the program's own directory rule
    const char* const names[] = {
        "emblem-system-symbolic", "view-grid-symbolic", "video-display-symbolic", "system-run-symbolic",
        "preferences-system-symbolic", "network-wired-symbolic", "drive-harddisk-symbolic",
        "dialog-warning-symbolic", "utilities-system-monitor-symbolic", "security-medium-symbolic",
        "go-up-symbolic", "go-down-symbolic", "emblem-ok-symbolic", "radio-symbolic",
        "preferences-system-time-symbolic", "preferences-desktop-locale-symbolic",
        "preferences-desktop-theme-symbolic", "preferences-system-network-symbolic",
    };
    for (const char* name : names) {
        GtkWidget* image = keep(load_icon(name, GTK_ICON_SIZE_MENU));
        EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_PIXBUF) << name << " in " << icon_directory();
        // Registration stands in for the monochrome test: a shipped file with too much colour or
        // no alpha would load but not register.
        EXPECT_TRUE(registered(image)) << name << " is not a single-colour glyph";
        drop(image);
    }
}

}  // namespace
