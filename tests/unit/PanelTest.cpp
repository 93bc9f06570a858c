// How the label is presented in each kind of panel: which host serves, which
// style follows from it and the setting, the plain-text figures, the square
// picture, and the fresh picture names for hosts that cache by name.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "label/CompactPicture.h"
#include "label/LabelPublisher.h"
#include "label/LabelText.h"
#include "panel/PanelHost.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

using Segment = LabelSegment;

namespace {

int alphaAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    return static_cast<int>(p >> 24);
}

std::vector<CoreUsage> cores(std::vector<double> usages) {
    std::vector<CoreUsage> out;
    for (std::size_t i = 0; i < usages.size(); ++i) out.push_back({static_cast<int>(i), usages[i], 0});
    return out;
}

bool inside(const cairo_rectangle_int_t& r, int size) {
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= size && r.y + r.height <= size;
}

}  // namespace

TEST(PanelHost, TheOwnerOfTheWatcherNamesTheHost) {
    const struct {
        const char* comm;
        PanelHost host;
    } rows[] = {
        {"ayatana-indicat", PanelHost::ayatana},  // the kernel cuts comm at 15 characters
        {"gnome-shell", PanelHost::gnomeShell},
        {"kded5", PanelHost::kde},
        {"kded6", PanelHost::kde},
        {"plasmashell", PanelHost::kde},
        {"xfce4-panel", PanelHost::xfcePanel},
        {"panel-3-systray", PanelHost::xfcePanel},  // the status tray in its plugin wrapper
        {"panel-2-indicat", PanelHost::other},      // the indicator plugin never owns the watcher itself
        {"lxqt-panel", PanelHost::lxqtPanel},
        {"waybar", PanelHost::waybar},
        {"notification-ar", PanelHost::mateNotificationArea},  // notification-area-applet, cut
        {"xapp-sn-watcher", PanelHost::xapp},
        {"snixembed", PanelHost::other},
        {"", PanelHost::none},  // the owner is gone before we read its comm
    };
    for (const auto& row : rows) EXPECT_EQ(panel_host_from_comm(row.comm), row.host) << row.comm;
}

TEST(PanelHost, StyleFromTheSettingAndTheHost) {
    const struct {
        const char* setting;
        PanelHost host;
        PanelStyle style;
    } rows[] = {
        // Automatic: the wide picture where it is shown whole and where we know nothing better.
        {"auto", PanelHost::ayatana, PanelStyle::wide},
        {"auto", PanelHost::none, PanelStyle::wide},
        {"auto", PanelHost::other, PanelStyle::wide},
        {"auto", PanelHost::gnomeShell, PanelStyle::iconAndText},
        {"auto", PanelHost::kde, PanelStyle::square},
        {"auto", PanelHost::xfcePanel, PanelStyle::square},
        {"auto", PanelHost::lxqtPanel, PanelStyle::square},
        {"auto", PanelHost::waybar, PanelStyle::square},
        {"auto", PanelHost::mateNotificationArea, PanelStyle::square},
        {"auto", PanelHost::xapp, PanelStyle::square},
        // The user's choice wins over the guess.
        {"wide", PanelHost::kde, PanelStyle::wide},
        {"wide", PanelHost::gnomeShell, PanelStyle::wide},
        // Compact keeps the label text where the host draws it.
        {"compact", PanelHost::ayatana, PanelStyle::iconAndText},
        {"compact", PanelHost::gnomeShell, PanelStyle::iconAndText},
        {"compact", PanelHost::other, PanelStyle::square},
        {"compact", PanelHost::kde, PanelStyle::square},
    };
    for (const auto& row : rows)
        EXPECT_EQ(panel_style_for(panel_style_from_name(row.setting), row.host), row.style)
            << row.setting << " " << panel_host_name(row.host);
}

TEST(PanelHost, TheSquareIsDrawnAtTheSizeTheHostShowsIt) {
    // Sizes measured on the screen in each host's default panel: a picture of another size is scaled there,
    // and its digits blur.
    const struct {
        PanelHost host;
        int panelHeight;
        int side;
    } rows[] = {
        {PanelHost::kde, 44, 22},
        {PanelHost::xapp, 40, 24},                  // Cinnamon's bottom panel
        {PanelHost::mateNotificationArea, 25, 25},  // MATE's top panel: the item takes its whole height
        {PanelHost::xfcePanel, 26, 22},
    };
    for (const auto& row : rows)
        EXPECT_EQ(square_icon_size(row.host, row.panelHeight), row.side) << panel_host_name(row.host);
}

TEST(PanelText, FiguresAsOneLineWithoutPaddingOrBars) {
    const std::vector<Segment> segments = {
        {"CPU:", " 7%", "#FF6EB4"}, {"", cpuBarsMarker, ""},       {"", " 45°C", "#FFA500"},
        {"NET:", "\u2191 1.0K \u2193  50M", "#0F0"}, {"MEM:", "  8G/ 16G", "#40E0E0"},
    };
    EXPECT_EQ(label_text(segments), "CPU 7%  45°C  NET \u21911.0K \u219350M  MEM 8G/16G");
    EXPECT_EQ(label_text({{"", cpuBarsMarker, ""}}), "");
    EXPECT_EQ(label_text({}), "");
}

TEST(SquarePicture, DigitsOverBarsWithAMemoryBarAllInsideTheSquare) {
    CompactPicture label;
    SquareFigures figures;
    figures.digits = "100";
    figures.cores = cores({0, 50, 100, 25});
    figures.memoryFraction = 0.5;
    for (int size : {16, 22, 24, 48}) {
        cairo_surface_t* picture = label.draw(figures, size);
        ASSERT_EQ(cairo_image_surface_get_width(picture), size);
        ASSERT_EQ(cairo_image_surface_get_height(picture), size);
        const CompactPicture::Geometry& g = label.geometry();
        EXPECT_TRUE(inside(g.digits, size)) << size;
        EXPECT_TRUE(inside(g.bars, size)) << size;
        EXPECT_TRUE(inside(g.memory, size)) << size;
        // Readable: the digits take most of the width left of the memory bar, and do not run into it
        // or into the bars.
        EXPECT_LE(g.digits.x + g.digits.width, g.memory.x) << size;
        EXPECT_GE(g.digits.width, (g.memory.x) * 6 / 10) << size;
        EXPECT_LE(g.digits.y + g.digits.height, g.bars.y) << size;
        EXPECT_GE(g.digits.height, size * 3 / 10) << size;
    }
}

TEST(SquarePicture, BarsAreWholePixelsAndManyCpusShareColumns) {
    CompactPicture label;
    SquareFigures figures;
    figures.cores = cores({100, 0});
    cairo_surface_t* picture = label.draw(figures, 22);
    cairo_surface_flush(picture);
    const CompactPicture::Geometry& g = label.geometry();
    EXPECT_EQ(g.bars.y, 0) << "bars alone take the whole height";
    // Every pixel of a bar is fully opaque or fully clear of its own colour: no blurred top edge.
    const int column = g.bars.x;  // the first CPU, at 100 %
    for (int y = 0; y < 22; ++y) EXPECT_EQ(alphaAt(picture, column, y), 255) << y;

    std::vector<double> many(64, 30.0);
    figures.cores = cores(many);
    label.draw(figures, 22);
    EXPECT_LE(label.geometry().bars.width, 22);
    EXPECT_GE(label.geometry().bars.width, 18) << "grouped CPUs still fill the square";
}

TEST(FreshPictureNames, NeverRepeatAndOnlyTheNewestTwoStay) {
    metrics_test::TempTree dir;
    const std::string icon = dir.root() + "/Meridot_icon.png";
    LabelPublisher publisher;
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) names.insert(publisher.publish(icon, {'x'}, true));
    EXPECT_EQ(names.size(), 5u);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
        ++files;
        EXPECT_EQ(entry.path().filename().string().rfind("Meridot_", 0), 0u);
    }
    EXPECT_EQ(files, 2u);

    // Back to the wide picture: the fresh ones are cleared away.
    EXPECT_EQ(publisher.publish(icon, {'w'}), "Meridot_a");
    EXPECT_EQ(publisher.publish(icon, {'w'}), "Meridot_b");
    files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.root())) ++files;
    EXPECT_EQ(files, 2u);

    // And to fresh names again, as after a compact host came back: the wide pair goes too.
    publisher.publish(icon, {'y'}, true);
    const std::string shown = publisher.publish(icon, {'z'}, true);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) left.insert(entry.path().stem());
    EXPECT_EQ(left, (std::set<std::string>{publisher.freshNames.front(), shown}));
}

TEST(PanelStyleSetting, StoredWhenChosenAndAutomaticOtherwise) {
    settings_test::TempHome home;
    Settings settings;
    EXPECT_EQ(settings.panelStyle, PanelStyleSetting::automatic);
    EXPECT_EQ(settings_file::text(settings).find("panelStyle"), std::string::npos)
        << "files of users who never chose stay as they were";

    const struct {
        const char* line;
        const char* style;
    } rows[] = {{"panelStyle=compact", "compact"}, {"panelStyle=wide", "wide"}, {"panelStyle=tall", "auto"}};
    for (const auto& row : rows) {
        Settings read;
        settings_file::read(std::string("[general]\n") + row.line + "\n", read);
        EXPECT_EQ(panel_style_name(read.panelStyle), row.style) << row.line;
        if (read.panelStyle != PanelStyleSetting::automatic) {
            EXPECT_NE(settings_file::text(read).find(row.line), std::string::npos);
        }
    }
}
