#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "TestDisplay.h"
#include "ui/ViewHelpers.h"

namespace {

TEST(PaletteTest, FactoriesGiveTheThemeReferencesOrTheFixedDarkColours) {
    const Palette light = Palette::light();
    EXPECT_FALSE(light.dark);
    EXPECT_EQ(light.bg, "@theme_bg_color");
    EXPECT_EQ(light.fg, "@theme_fg_color");
    EXPECT_EQ(light.accent, "@theme_selected_bg_color");
    EXPECT_EQ(light.base, "@theme_base_color");

    const Palette dark = Palette::dark_();
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(dark.bg, "#2D2D2D");
    EXPECT_EQ(dark.fg, "#EAEAEA");
    EXPECT_EQ(dark.accent, "#3584E4");
    EXPECT_EQ(dark.base, "#3C3C3C");
}

TEST(PaletteTest, DarkFlagKeepsWhatWasSet) {
    set_active_dark(true);
    EXPECT_TRUE(active_dark());
    set_active_dark(false);
    EXPECT_FALSE(active_dark());
}

// ---- what the stylesheet does to the popup's widgets ----------------------------

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Channels within two steps of 255 of each other: cairo rounds once on the way in and once on the way out.
::testing::AssertionResult near(const Rgb& got, const Rgb& want) {
    if (std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not " << want;
}

constexpr Rgb kBackdrop{128, 128, 128};  // what a see-through background shows

// `colour` with the extra opacity `alpha` painted over the backdrop, as the widget's background would be.
Rgb over_backdrop(const GdkRGBA& colour, double alpha = 1.0) {
    const double a = colour.alpha * alpha;
    auto mix = [a](double c, int back) { return static_cast<int>(std::lround(c * 255 * a + back * (1 - a))); };
    return {mix(colour.red, kBackdrop.r), mix(colour.green, kBackdrop.g), mix(colour.blue, kBackdrop.b)};
}

Rgb opaque(const GdkRGBA& c) { return over_backdrop(c); }

// The stylesheet for the screen of the test display while the fixture lives, at the priority Meridot
// uses; the widgets mirror the popup's: a window holding labels, a button with a text, a button of the
// page list, a separator, the settings page's rows and a selected process row.
class PaletteStyle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        window = gtk_window_new(GTK_WINDOW_POPUP);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        label = gtk_label_new("CPU");
        button = gtk_button_new_with_label("Apply");
        pageButton = gtk_toggle_button_new_with_label("CPU");
        gtk_style_context_add_class(gtk_widget_get_style_context(pageButton), "page-button");
        separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        rowOn = classed_box(box, "setting-row-on");
        rowOff = classed_box(box, "setting-row-off");
        selected = gtk_event_box_new();
        gtk_style_context_add_class(gtk_widget_get_style_context(selected), "selected-process");
        for (GtkWidget* w : {label, button, pageButton, separator, selected}) gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(rowOn), gtk_label_new("Memory"));
    }

    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        if (provider) {
            gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider));
            g_object_unref(provider);
        }
    }

    static GtkWidget* classed_box(GtkWidget* parent, const char* cssClass) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(row), cssClass);
        gtk_box_pack_start(GTK_BOX(parent), row, FALSE, FALSE, 0);
        return row;
    }

    void load(const Palette& palette) {
        const std::string css = build_css(palette);
        GError* error = nullptr;
        gtk_css_provider_load_from_data(provider, css.c_str(), -1, &error);
        ASSERT_EQ(error, nullptr) << error->message;
    }

    // A colour of the palette as the toolkit resolves it: a theme's named colour or a CSS colour.
    GdkRGBA resolve(const std::string& colour) const {
        GdkRGBA rgba{};
        if (colour.starts_with('@'))
            EXPECT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(window), colour.c_str() + 1, &rgba))
                << colour;
        else
            EXPECT_TRUE(gdk_rgba_parse(&rgba, colour.c_str())) << colour;
        return rgba;
    }

    static Rgb text(GtkWidget* widget, GtkStateFlags state = GTK_STATE_FLAG_NORMAL) {
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        gtk_style_context_save(style);
        gtk_style_context_set_state(style, state);
        GdkRGBA colour{};
        gtk_style_context_get_color(style, state, &colour);
        gtk_style_context_restore(style);
        return over_backdrop(colour);
    }

    // The middle of the widget's background drawn over the grey backdrop by gtk_render_background.
    static Rgb background(GtkWidget* widget, GtkStateFlags state = GTK_STATE_FLAG_NORMAL) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 48, 48);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, kBackdrop.r / 255.0, kBackdrop.g / 255.0, kBackdrop.b / 255.0);
        cairo_paint(cr);
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        gtk_style_context_save(style);
        gtk_style_context_set_state(style, state);
        gtk_render_background(style, cr, 0, 0, 48, 48);
        gtk_style_context_restore(style);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto* pixel = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(surface) + 24 * cairo_image_surface_get_stride(surface)) + 24;
        const Rgb rgb{static_cast<int>((*pixel >> 16) & 0xFF), static_cast<int>((*pixel >> 8) & 0xFF),
                      static_cast<int>(*pixel & 0xFF)};
        cairo_surface_destroy(surface);
        return rgb;
    }

    // How dark the window's shadow is 10 pixels below its foot (0 for none, 255 for black).
    double shadowBelow() const {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 160);
        cairo_t* cr = cairo_create(surface);
        gtk_render_background(gtk_widget_get_style_context(window), cr, 40, 20, 80, 80);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto* pixel = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(surface) + 110 * cairo_image_surface_get_stride(surface)) + 80;
        const double alpha = (*pixel >> 24) & 0xFF;
        cairo_surface_destroy(surface);
        return alpha;
    }

    // Each widget's resolved look for the palette.
    void expectLook(const Palette& p) {
        const GdkRGBA bg = resolve(p.bg), fg = resolve(p.fg), accent = resolve(p.accent), base = resolve(p.base);
        EXPECT_TRUE(near(background(window), opaque(bg))) << "window background";
        EXPECT_TRUE(near(text(window), opaque(fg))) << "window text";
        EXPECT_TRUE(near(text(label), opaque(fg))) << "a label's text";

        // A button keeps the theme's face: something of its own under its text, not the page showing
        // through, which would make it read as a plain label.
        EXPECT_NE(background(button), kBackdrop) << "a button has the theme's face";
        // The page list alone is flat; a tint of the text colour marks the pointer over it and the press.
        EXPECT_EQ(background(pageButton), kBackdrop) << "a page button is see-through";
        EXPECT_TRUE(near(background(pageButton, GTK_STATE_FLAG_PRELIGHT), over_backdrop(fg, 0.08))) << "hover";
        EXPECT_TRUE(near(background(pageButton, GTK_STATE_FLAG_ACTIVE), over_backdrop(fg, 0.14))) << "press";
        EXPECT_TRUE(near(background(pageButton, GTK_STATE_FLAG_CHECKED), over_backdrop(accent, 0.25)))
            << "the page shown";

        EXPECT_TRUE(near(background(separator), over_backdrop(fg, 0.1))) << "separator";
        EXPECT_TRUE(near(background(rowOn), opaque(base))) << "a display switched on";
        EXPECT_TRUE(near(background(rowOff), over_backdrop(base, 0.4))) << "a display switched off";
        double opacity = 0;
        gtk_style_context_get(gtk_widget_get_style_context(rowOff), GTK_STATE_FLAG_NORMAL, "opacity", &opacity,
                              nullptr);
        EXPECT_NEAR(opacity, 0.7, 0.01) << "a display switched off is faded";
        EXPECT_TRUE(near(background(selected), over_backdrop(accent, 0.2))) << "the selected process";
    }

    GtkCssProvider* provider = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* button = nullptr;
    GtkWidget* pageButton = nullptr;
    GtkWidget* separator = nullptr;
    GtkWidget* rowOn = nullptr;
    GtkWidget* rowOff = nullptr;
    GtkWidget* selected = nullptr;
};

TEST_F(PaletteStyle, LightWidgetsTakeTheToolkitThemesColours) {
    load(Palette::light());
    expectLook(Palette::light());
    // The theme's own background, not the dark one.
    EXPECT_NE(background(window), (Rgb{0x2D, 0x2D, 0x2D}));
}

TEST_F(PaletteStyle, DarkWidgetsTakeTheFixedDarkColours) {
    load(Palette::dark_());
    expectLook(Palette::dark_());
    EXPECT_EQ(background(window), (Rgb{0x2D, 0x2D, 0x2D}));
    EXPECT_TRUE(near(text(label), (Rgb{0xEA, 0xEA, 0xEA})));
    EXPECT_TRUE(near(background(rowOn), (Rgb{0x3C, 0x3C, 0x3C})));
}

TEST_F(PaletteStyle, OnlyTheDarkFlagChoosesTheShadowStrength) {
    // Same colours, other flag: the window's shadow is darker, every widget looks the same.
    load(Palette::light());
    const double lightShadow = shadowBelow();
    Palette p = Palette::light();
    p.dark = true;
    load(p);
    expectLook(Palette::light());
    EXPECT_GT(shadowBelow(), lightShadow * 1.5) << "the light shadow's alpha: " << lightShadow;
    EXPECT_GT(lightShadow, 0) << "a shadow in the light palette too";
}

// A table's cells and any widget not built from a TextStyle get tabular figures from the style class.
TEST_F(PaletteStyle, TheFiguresClassGivesTabularFigures) {
    load(Palette::light());
    gtk_style_context_add_class(gtk_widget_get_style_context(label), kFiguresClass);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    PangoAttrList* attrs = pango_layout_get_attributes(gtk_label_get_layout(GTK_LABEL(label)));
    ASSERT_NE(attrs, nullptr) << "the stylesheet gave the label no attributes";
    bool tabular = false;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    do {
        const auto* features =
            reinterpret_cast<const PangoAttrFontFeatures*>(pango_attr_iterator_get(it, PANGO_ATTR_FONT_FEATURES));
        tabular = tabular || (features && std::strstr(features->features, "tnum"));
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    EXPECT_TRUE(tabular);
}

TEST_F(PaletteStyle, ColoursAreCssColoursUsedAsWritten) {
    // Any colour the toolkit understands: a name, rgb() and rgba(), a theme's named colour.
    const Palette odd{false, "red", "rgb(0,128,0)", "@theme_selected_bg_color", "rgba(1,2,3,0.5)"};
    load(odd);
    expectLook(odd);
    EXPECT_EQ(background(window), (Rgb{255, 0, 0}));
    EXPECT_TRUE(near(text(label), (Rgb{0, 128, 0})));
}

TEST_F(PaletteStyle, StylesheetParsesWithoutErrorOnOneLine) {
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        const std::string css = build_css(p);
        EXPECT_EQ(css.find('\n'), std::string::npos);
        int errors = 0;
        GtkCssProvider* strict = gtk_css_provider_new();
        g_signal_connect(strict, "parsing-error",
                         G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError*, gpointer count) {
                             ++*static_cast<int*>(count);
                         }),
                         &errors);
        gtk_css_provider_load_from_data(strict, css.c_str(), -1, nullptr);
        g_object_unref(strict);
        EXPECT_EQ(errors, 0) << (p.dark ? "dark" : "light");
    }
}

}  // namespace
