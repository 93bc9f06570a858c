// The popup pages: bar sizes and colours, the bars' pixels, the process
// table's order, search and texts, the process page's widgets (rows refilled in
// place, highlight, keys), the GPU page without a GPU, the settings page's
// conversions and the help page's export.

#include <gtest/gtest.h>

#include <pango/pango.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "TestDisplay.h"
#include "metrics/SystemInfo.h"
#include "platform/ProcessIdentity.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "i18n/L10n.h"
#include "draw/BarDrawing.h"
#include "draw/LoadBands.h"
#include "ui/CPUView.h"
#include "ui/GPUView.h"
#include "ui/HelpView.h"
#include "ui/KeptTextCell.h"
#include "ui/ProcessView.h"
#include "ui/SettingsView.h"
#include "ui/Tones.h"
#include "ui/ViewHelpers.h"

namespace {

using metrics_test::RootGuard;
using metrics_test::TempTree;

TEST(CPUPage, BarLayoutFollowsTheCpuCount) {
    struct Row {
        std::size_t cpus;
        BarLayout expected;
    };
    const Row rows[] = {
        // Up to 16 CPUs at the interface font's own size.
        {0, {10, 6, 2}},  {16, {10, 6, 2}}, {17, {8, 4, 1}},  {31, {8, 4, 1}},   {32, {7, 3, 0}},
        {47, {7, 3, 0}},  {48, {6, 3, 0}},  {95, {6, 3, 0}},  {96, {5, 2, 0}},   {512, {5, 2, 0}},
    };
    for (const Row& r : rows) {
        const BarLayout got = bar_layout(r.cpus);
        SCOPED_TRACE(r.cpus);
        EXPECT_EQ(got.fontSize, r.expected.fontSize);
        EXPECT_EQ(got.barHeight, r.expected.barHeight);
        EXPECT_EQ(got.rowSpacing, r.expected.rowSpacing);
    }
}

TEST(CPUPage, TemperatureColourBoundsAreOrangeInclusive) {
    const std::pair<double, TextTone> rows[] = {
        {49.99, TextTone::temperatureCool}, {50.0, TextTone::temperatureWarm}, {80.0, TextTone::temperatureWarm},
        {80.1, TextTone::temperatureHot},   {-5, TextTone::temperatureCool},
    };
    for (const auto& [celsius, tone] : rows)
        for (const bool dark : {false, true})
            EXPECT_EQ(temperature_colour(celsius, dark), colour_text(text_tone(tone, dark))) << celsius;
}

TEST(CPUPage, TemperatureMarkupIsValidAndRounded) {
    const std::string markup = temperature_markup(64.6, true);
    EXPECT_EQ(markup, "<span foreground=\"#FF9800\">\U0001F321\uFE0F 65 °C</span>");
    char* text = nullptr;
    ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr));
    EXPECT_STREQ(text, "\U0001F321\uFE0F 65 °C");
    g_free(text);
}

TEST(CPUPage, BarColourChangesAtFiftyAndEighty) {
    struct Row {
        double usage;
        bool logical;
        Rgb colour;
    };
    const Row rows[] = {
        {49.9, false, {0, 0.8, 0.8}}, {50, false, {0.2, 0.4, 1.0}}, {79.9, false, {0.2, 0.4, 1.0}},
        {80, false, {0.6, 0.2, 0.8}}, {49.9, true, {0.2, 0.8, 0.2}}, {50, true, {0.9, 0.8, 0.0}},
        {80, true, {1.0, 0.6, 0.0}},  {100, true, {1.0, 0.6, 0.0}},
    };
    for (const Row& r : rows) {
        const Rgb c = cpu_bar_colour(r.usage, r.logical);
        SCOPED_TRACE(testing::Message() << r.usage << (r.logical ? " logical" : " physical"));
        EXPECT_DOUBLE_EQ(c.red, r.colour.red);
        EXPECT_DOUBLE_EQ(c.green, r.colour.green);
        EXPECT_DOUBLE_EQ(c.blue, r.colour.blue);
    }
}

// A bar drawn into memory, read back pixel by pixel (premultiplied ARGB).
class BarPicture {
public:
    BarPicture(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr(cairo_create(surface)) {}
    ~BarPicture() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    BarPicture(const BarPicture&) = delete;
    BarPicture& operator=(const BarPicture&) = delete;

    struct Pixel {
        int a, r, g, b;
    };
    Pixel at(int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        const auto v = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }
    // Whether the pixel is the opaque fill colour, as 8-bit channels.
    bool isFill(int x, int y, const Rgb& c) {
        const Pixel p = at(x, y);
        return p.a == 255 && std::abs(p.r - c.red * 255) <= 1 && std::abs(p.g - c.green * 255) <= 1 &&
               std::abs(p.b - c.blue * 255) <= 1;
    }
    // The rightmost column holding any trace of colour (the track is grey), or -1 when none does.
    int fillExtent() {
        int extent = -1;
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                if (const Pixel p = at(x, y); std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 20)
                    extent = std::max(extent, x);
        return extent;
    }
    // Whether the pixel is the faint grey track alone.
    bool isTrack(int x, int y) {
        const Pixel p = at(x, y);
        return std::abs(p.a - 51) <= 1 && p.r == p.g && p.g == p.b;
    }

    cairo_surface_t* surface;
    cairo_t* cr;
};

TEST(CPUPage, BarFillsItsShareOfTheTrack) {
    const Rgb yellow{0.9, 0.8, 0.0};
    BarPicture half(100, 10);
    paint_cpu_bar(half.cr, 100, 10, 50, yellow);
    EXPECT_TRUE(half.isFill(25, 5, yellow));
    EXPECT_TRUE(half.isFill(48, 5, yellow));
    EXPECT_TRUE(half.isTrack(52, 5));
    EXPECT_TRUE(half.isTrack(95, 5));

    EXPECT_EQ(half.fillExtent(), 49);

    BarPicture idle(100, 10);
    paint_cpu_bar(idle.cr, 100, 10, 0, {0, 0.8, 0.8});
    EXPECT_TRUE(idle.isFill(0, 5, {0, 0.8, 0.8}));  // a minimal fill stays visible
    EXPECT_LE(idle.fillExtent(), 3);
    EXPECT_TRUE(idle.isTrack(50, 5));

    BarPicture full(100, 10);
    paint_cpu_bar(full.cr, 100, 10, 100, {0.6, 0.2, 0.8});
    EXPECT_TRUE(full.isFill(97, 5, {0.6, 0.2, 0.8}));
    EXPECT_LT(full.at(0, 0).a, 64);  // rounded corner
}

TEST(GPUPage, UtilBarFillsItsShareOfTheTrack) {
    const Rgb cyan{0, 0.8, 0.8};
    BarPicture quarter(200, 14);
    paint_util_bar(quarter.cr, 200, 14, 25, cyan);
    EXPECT_TRUE(quarter.isFill(40, 7, cyan));
    EXPECT_TRUE(quarter.isTrack(60, 7));
    EXPECT_EQ(quarter.fillExtent(), 49);

    BarPicture full(200, 14);
    paint_util_bar(full.cr, 200, 14, 100, {0.6, 0.2, 0.8});
    EXPECT_TRUE(full.isFill(197, 7, {0.6, 0.2, 0.8}));

    BarPicture none(200, 14);
    paint_util_bar(none.cr, 200, 14, 0, cyan);
    const int extent = none.fillExtent();  // only a sliver in the left-hand corners
    EXPECT_GE(extent, 0);
    EXPECT_LE(extent, 3);
    EXPECT_TRUE(none.isTrack(100, 7));
}

using metrics_test::process_row;

// Every widget below `widget`, internal children included, in tree order.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    out.push_back(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget), [](GtkWidget* child, gpointer list) {
                collect(child, *static_cast<std::vector<GtkWidget*>*>(list));
            },
            &out);
}

std::vector<GtkWidget*> widgets_of_type(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> all;
    collect(root, all);
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : all)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) out.push_back(w);
    return out;
}

std::vector<std::string> label_texts(GtkWidget* root) {
    std::vector<std::string> out;
    for (GtkWidget* label : widgets_of_type(root, GTK_TYPE_LABEL)) out.push_back(gtk_label_get_text(GTK_LABEL(label)));
    return out;
}

// A process page in a shown window on the test display, its snapshot filled by the test.
class ProcessPageTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
        info = std::make_unique<SystemInfo>();
        view = std::make_unique<ProcessView>(*info, false);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), view->root);
        gtk_widget_show(window);
        for (int i = 0; i < 25; ++i)
            info->processes.push_back(process_row(100 + i, ("proc-" + std::to_string(i)).c_str(), "guest", i, i));
        info->processes.push_back(process_row(7, "bash", "guest", 1, 0.5, "/bin/bash --login"));
        view->rebuildList();
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        view.reset();
        info.reset();
    }

    std::vector<int> shownPids() const {
        std::vector<int> out;
        for (const ProcessUsage& p : view->shownProcesses()) out.push_back(p.pid);
        return out;
    }
    // The selected row's place, read from the tree view's own selection; -1 when none.
    int highlighted() const { return view->selectedRow(); }
    GtkTreeModel* model() const { return gtk_tree_view_get_model(GTK_TREE_VIEW(view->treeView)); }
    std::string search() const { return gtk_entry_get_text(GTK_ENTRY(view->searchEntry)); }
    std::string actionText() const {
        // The action bar: the box of the Yes button, whose first child is its text; "" while it is hidden.
        for (GtkWidget* b : widgets_of_type(view->root, GTK_TYPE_BUTTON))
            if (const char* label = gtk_button_get_label(GTK_BUTTON(b)); label && std::string(label) == "Yes") {
                if (!gtk_widget_get_visible(gtk_widget_get_parent(b))) return "";
                GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(b)));
                std::string text = gtk_label_get_text(GTK_LABEL(kids->data));
                g_list_free(kids);
                return text;
            }
        return "";
    }

    std::unique_ptr<SystemInfo> info;
    std::unique_ptr<ProcessView> view;
    GtkWidget* window = nullptr;
};

// Counts the store's row signals: a scan that brings news moves rows and changes each row whose cells
// differ once; it does not refill them.
struct RowSignals {
    explicit RowSignals(GtkTreeModel* model) : model(model) {
        ids[0] = g_signal_connect_swapped(model, "row-inserted", G_CALLBACK(+[](int* n) { ++*n; }), &inserted);
        ids[1] = g_signal_connect_swapped(model, "row-deleted", G_CALLBACK(+[](int* n) { ++*n; }), &deleted);
        ids[2] = g_signal_connect_swapped(model, "row-changed", G_CALLBACK(+[](int* n) { ++*n; }), &changed);
        ids[3] = g_signal_connect_swapped(model, "rows-reordered", G_CALLBACK(+[](int* n) { ++*n; }), &reordered);
    }
    ~RowSignals() {
        for (gulong id : ids) g_signal_handler_disconnect(model, id);
    }
    GtkTreeModel* model;
    gulong ids[4] = {};
    int inserted = 0, deleted = 0, changed = 0, reordered = 0;
};

TEST_F(ProcessPageTest, EveryProcessIsARowThatMovesWithItAndChangesOnceWhereItsCellsDo) {
    EXPECT_EQ(shownPids().size(), 26u) << "every process, not the first 20";
    EXPECT_EQ(gtk_tree_model_iter_n_children(model(), nullptr), 26);
    EXPECT_EQ(view->countText(), "26 processes");
    EXPECT_EQ(shownPids().front(), 124);  // the busiest of 26, in the CPU order
    EXPECT_EQ(view->rowTexts(0), (std::vector<std::string>{"1", "124", "proc-24", "guest", "24M", "24.0", "proc-24"}));

    // Every two-second tick asks; without a sample in between nothing changes.
    info->processes.back().cpu = 300;  // bash
    view->update();
    EXPECT_EQ(shownPids().front(), 124);
    {
        RowSignals signals(model());
        ++info->processSample;  // the tables of a new scan have arrived
        view->update();
        EXPECT_EQ(shownPids().front(), 7);
        EXPECT_EQ(view->rowTexts(0),
                  (std::vector<std::string>{"1", "7", "bash", "guest", "1M", "300.0", "/bin/bash --login"}));
        EXPECT_EQ(signals.reordered, 1) << "the rows are moved, not filled anew";
        EXPECT_EQ(signals.inserted + signals.deleted, 0);
        // bash from the 25th place to the first moves the 24 rows above it one down: their places change,
        // and bash's CPU text, colour and place change together.
        EXPECT_EQ(signals.changed, 25) << "one change for each row that moved";
        EXPECT_EQ(view->rowTexts(24), (std::vector<std::string>{"25", "101", "proc-1", "guest", "1M", "1.0", "proc-1"}));
        EXPECT_EQ(view->rowTexts(25), (std::vector<std::string>{"26", "100", "proc-0", "guest", "0M", "0.0", "proc-0"}));
    }
    {
        // One figure moves and the order stands: one row, once.
        RowSignals signals(model());
        info->processes[10].memoryMiB += 3;
        ++info->processSample;
        view->update();
        EXPECT_EQ(signals.changed, 1);
        EXPECT_EQ(signals.inserted + signals.deleted + signals.reordered, 0);
    }
    {
        RowSignals signals(model());
        info->processes.erase(info->processes.begin() + 3);  // proc-3 has gone
        info->processes.push_back(process_row(900, "late", "guest", 2, 0.1));
        view->rebuildList();
        EXPECT_EQ(signals.deleted, 1);
        EXPECT_EQ(signals.inserted, 1);
        EXPECT_EQ(view->countText(), "26 processes");
        for (int i = 0; i < 26; ++i) {
            EXPECT_EQ(view->rowTexts(i)[0], std::to_string(i + 1));
            EXPECT_EQ(view->rowTexts(i)[1], std::to_string(shownPids()[i])) << "row " << i << " in the table's order";
        }
    }

    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "bash");
    EXPECT_EQ(view->countText(), "1 process");
    L10n::setLanguage("ru");
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "proc");
    EXPECT_EQ(view->countText(), "Процессов: 24");
    L10n::setLanguage("en");

    info->processes.clear();
    view->rebuildList();
    EXPECT_TRUE(shownPids().empty());
    EXPECT_EQ(gtk_tree_model_iter_n_children(model(), nullptr), 0);
}

// A screen reader reads the page as a table: as many rows as the count says, the column titles as headers.
TEST_F(ProcessPageTest, TheTableIsReadAsATableWithItsHeaders) {
    AtkObject* accessible = gtk_widget_get_accessible(view->treeView);
    ASSERT_TRUE(ATK_IS_TABLE(accessible));
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TABLE);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(accessible)), 26);
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(accessible)), static_cast<int>(ProcessTable::kColumnCount) + 1);
    AtkObject* header = atk_table_get_column_header(ATK_TABLE(accessible), 2);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(atk_object_get_name(header), "Process");
    ASSERT_TRUE(ATK_IS_SELECTION(accessible));
    view->onProcessSelected(view->shownProcesses()[2]);
    EXPECT_TRUE(atk_table_is_row_selected(ATK_TABLE(accessible), 2));
    view->hideActionBar();
    EXPECT_FALSE(atk_table_is_row_selected(ATK_TABLE(accessible), 2));

    // The cells are read before and after a new order: each is read as it is now, its place too.
    auto cell = [&](int row, int column) {
        AtkObject* at = atk_table_ref_at(ATK_TABLE(accessible), row, column);
        std::string name = at && atk_object_get_name(at) ? atk_object_get_name(at) : "";
        if (at) g_object_unref(at);
        return name;
    };
    EXPECT_EQ(cell(24, 2), "bash");
    EXPECT_EQ(cell(24, 0), "25");
    EXPECT_EQ(cell(0, 0), "1");
    info->processes.back().cpu = 300;
    ++info->processSample;
    view->update();
    EXPECT_EQ(cell(0, 2), "bash");
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(1, 0), "2");
    EXPECT_EQ(cell(1, 2), "proc-24");
    EXPECT_EQ(cell(25, 0), "26");
}

// In a long table a row that moves shifts the rows it passes one place: each is told once, the moved one in
// the same change as its new figures, and a row read earlier out of sight reads its new place.
TEST_F(ProcessPageTest, AMoveInALongTableTellsEachRowItPassesOnce) {
    for (int i = 0; i < 600; ++i)
        info->processes.push_back(process_row(1000 + i, "idle", "guest", 1, 0));
    view->rebuildList();
    gtk_window_resize(GTK_WINDOW(window), 800, 600);
    GtkTreePath* start = nullptr;
    GtkTreePath* end = nullptr;
    for (int i = 0; i < 200 && !gtk_tree_view_get_visible_range(GTK_TREE_VIEW(view->treeView), &start, &end); ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(10000);
    }
    ASSERT_TRUE(start && end) << "the table is laid out on the test display";
    const int inSight = gtk_tree_path_get_indices(end)[0] - gtk_tree_path_get_indices(start)[0] + 1;
    gtk_tree_path_free(start);
    gtk_tree_path_free(end);
    ASSERT_LT(inSight, 100);

    AtkObject* accessible = gtk_widget_get_accessible(view->treeView);
    auto cell = [&](int row, int column) {
        AtkObject* at = atk_table_ref_at(ATK_TABLE(accessible), row, column);
        std::string name = at && atk_object_get_name(at) ? atk_object_get_name(at) : "";
        if (at) g_object_unref(at);
        return name;
    };
    EXPECT_EQ(cell(500, 0), "501");  // read out of sight: a screen reader's table keys do so

    RowSignals signals(model());
    info->processes.back().cpu = 50;  // the last idle one goes to the top: every other row moves one down
    ++info->processSample;
    view->update();
    EXPECT_EQ(signals.reordered, 1);
    EXPECT_EQ(signals.changed, 626) << "each row once: the moved one and the 625 above it, whose place changed";
    EXPECT_EQ(view->rowTexts(500)[0], "501") << "drawn at its place";

    // Scrolled to as a wheel scrolls, at once (a scroll to a row waits for the table's next drawing, which
    // a window covered by others on the test display may not get).
    GtkTreePath* path = gtk_tree_path_new_from_indices(500, -1);
    GdkRectangle area;
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(view->treeView), path, nullptr, &area);
    gtk_tree_path_free(path);
    int treeY = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(GTK_TREE_VIEW(view->treeView), 0, area.y, nullptr, &treeY);
    gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view->treeView)), treeY);
    auto inSightNow = [&](int row) {
        GtkTreePath* from = nullptr;
        GtkTreePath* to = nullptr;
        if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(view->treeView), &from, &to)) return false;
        const bool seen = gtk_tree_path_get_indices(from)[0] <= row && row <= gtk_tree_path_get_indices(to)[0];
        gtk_tree_path_free(from);
        gtk_tree_path_free(to);
        return seen;
    };
    ASSERT_TRUE(inSightNow(501));
    EXPECT_EQ(cell(501, 0), "502") << "the row read at 500 before the move, at 501 after it";
}

TEST_F(ProcessPageTest, HighlightFollowsTheSelectionAtOnce) {
    const std::vector<ProcessUsage> rows = view->shownProcesses();
    view->onProcessSelected(rows[2]);
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(actionText(), "proc-22 (122)");
    view->onProcessSelected(rows[4]);
    EXPECT_EQ(highlighted(), 4);
    // The highlight stays with the process when the order changes.
    view->sortBy(ProcessTable::columnOf("header.pid"));  // pids ascending: 7, 100, ... 120 is the 22nd
    EXPECT_EQ(view->selectedProcess(), 120);
    EXPECT_EQ(highlighted(), 21);
    view->onProcessSelected(view->shownProcesses()[21]);  // the selected row again
    EXPECT_EQ(view->selectedProcess(), -1);
    EXPECT_EQ(highlighted(), -1);

    // The arrow keys move the focus row only; the selection stays where the user put it.
    view->onProcessSelected(view->shownProcesses()[1]);
    view->focusRow(5);
    EXPECT_EQ(view->focusedRow(), 5);
    EXPECT_EQ(highlighted(), 1);
}

// What the bar acts on is always a listed row: the selection ends with its row, and with the page.
TEST_F(ProcessPageTest, TheSelectionEndsWhenItsRowLeavesOrThePageCloses) {
    auto selectFifth = [&] {
        view->onProcessSelected(view->shownProcesses()[4]);  // proc-20, pid 120
        ASSERT_EQ(view->selectedProcess(), 120);
        ASSERT_TRUE(view->askToSignal(true));
    };
    selectFifth();
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "proc-21");
    EXPECT_EQ(view->selectedProcess(), -1);
    EXPECT_FALSE(view->confirming());
    EXPECT_EQ(actionText(), "") << "the bar is hidden";
    EXPECT_EQ(highlighted(), -1);
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "");  // proc-20 is listed again
    EXPECT_EQ(view->selectedProcess(), -1) << "a row that comes back is not selected again";
    EXPECT_EQ(highlighted(), -1);
    EXPECT_FALSE(view->handleKey(GDK_KEY_Delete, GDK_SHIFT_MASK)) << "Shift+Delete has nothing to ask about";

    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "");
    selectFifth();
    info->processes.erase(info->processes.begin() + 20);  // proc-20 has gone
    view->rebuildList();
    EXPECT_EQ(view->selectedProcess(), -1);

    view->sortBy(ProcessTable::columnOf("header.cpu"));  // the CPU column again, ascending
    view->sortBy(ProcessTable::columnOf("header.cpu"));
    view->onProcessSelected(view->shownProcesses()[4]);
    ASSERT_NE(view->selectedProcess(), -1);
    for (int i = 0; i < 60; ++i) info->processes.push_back(process_row(500 + i, "more", "guest", 0, 0));
    view->rebuildList();
    view->focusRow(static_cast<int>(view->shownProcesses().size()) - 1);  // the last row, below the fold
    GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view->treeView));
    while (gtk_events_pending()) gtk_main_iteration();
    ASSERT_GT(gtk_adjustment_get_value(scroll), 0);
    gtk_widget_hide(window);  // the popup closes
    gtk_widget_show(window);
    EXPECT_EQ(view->selectedProcess(), -1);
    EXPECT_EQ(actionText(), "");
    // It opens at its top, the focus row with it: Tab would otherwise bring the keys to a row out of sight.
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(view->treeView), &cursor, nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gtk_tree_path_get_indices(cursor)[0], 0);
    gtk_tree_path_free(cursor);
    EXPECT_EQ(gtk_adjustment_get_value(scroll), 0);
}

// The page goes before the popup that shows it (the popup's pages are built anew on a language change):
// the table left in the window must call nothing of the view, whatever is then done to it.
TEST_F(ProcessPageTest, TheViewCanGoBeforeItsWindow) {
    view->focusRow(3);
    view->onProcessSelected(view->shownProcesses()[3]);
    GtkWidget* tree = view->treeView;
    g_object_ref(tree);
    view.reset();
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
    GtkTreePath* path = gtk_tree_path_new_from_indices(5, -1);
    gtk_tree_selection_select_path(selection, path);  // no select function is left to ask
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 1);
    gtk_widget_destroy(window);
    window = nullptr;
    g_object_unref(tree);
}

// Texts made of a name are built to any length: the pid after a long name is never cut off.
TEST_F(ProcessPageTest, ALongNameKeepsThePidAndTheUserInTheBar) {
    const std::string name(600, 'n');
    info->processes.push_back(process_row(4242, name.c_str(), "guest", 1, 500));
    view->rebuildList();
    view->onProcessSelected(view->shownProcesses()[0]);
    EXPECT_EQ(actionText(), name + " (4242)");
    view->askToSignal(false);
    EXPECT_EQ(actionText(), "Terminate " + name + " (pid 4242, user guest)?");
}

// A process that has gone since its row was filled (here: a row no process matches) is not signalled,
// and the page says why, in the page's language.
TEST_F(ProcessPageTest, ASignalThatCannotBeSentIsSaidOnThePage) {
    for (const char* language : {"en", "de"}) {
        L10n::setLanguage(language);
        view->onProcessSelected(view->shownProcesses()[0]);
        view->askToSignal(true);
        EXPECT_EQ(view->signalSelected(), ESRCH);
        EXPECT_EQ(view->notice(), std::string(language) == "en"
                                      ? "Could not kill proc-24 (pid 124): No such process"
                                      : "proc-24 (PID 124) konnte nicht abgewürgt werden: Kein passender Prozess gefunden");
        EXPECT_EQ(view->selectedProcess(), -1);
        EXPECT_EQ(view->shownProcesses().front().pid, 124) << "a refused row stays";
        view->onProcessSelected(view->shownProcesses()[1]);
        EXPECT_EQ(view->notice(), "") << "a new choice clears it";
    }
    L10n::setLanguage("de");
    EXPECT_EQ(signal_error_text(EPERM), "Die Operation ist nicht erlaubt");
    L10n::setLanguage("en");
    EXPECT_EQ(signal_error_text(EPERM), "Operation not permitted");
    EXPECT_EQ(signal_error_text(EAGAIN), g_strerror(EAGAIN)) << "any other errno in the system's words";
}

// A real child, killed from the page: its row goes at once, and the focus lands on the row in its place.
TEST_F(ProcessPageTest, AKilledRowGoesAtOnceAndTheFocusLandsOnItsNeighbour) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (;;) ::pause();
    }
    std::optional<ProcessIdentity> identity;
    for (int i = 0; i < 200 && !identity; ++i) identity = read_process_identity(pid);
    ASSERT_TRUE(identity);
    ProcessUsage child = process_row(pid, identity->name.c_str(), "guest", 1, 23.5);  // between proc-24 and proc-23
    child.startTime = identity->startTime;
    child.comm = identity->name;
    info->processes.push_back(child);
    view->rebuildList();
    ASSERT_EQ(view->shownProcesses()[1].pid, pid);
    view->onProcessSelected(view->shownProcesses()[1]);
    view->askToSignal(true);
    EXPECT_EQ(view->signalSelected(), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(view->notice(), "");
    EXPECT_EQ(shownPids()[1], 123) << "gone without a new sample";
    EXPECT_EQ(view->focusedRow(), 1);
    EXPECT_EQ(view->selectedProcess(), -1);
}

TEST_F(ProcessPageTest, SearchNarrowsTheRowsAndEscapeClearsItFirst) {
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "PROC-1");
    EXPECT_EQ(shownPids(), (std::vector<int>{119, 118, 117, 116, 115, 114, 113, 112, 111, 110, 101}));
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "login");  // the command line
    EXPECT_EQ(shownPids(), (std::vector<int>{7}));

    EXPECT_TRUE(view->handleKey(GDK_KEY_Escape, GdkModifierType(0)));
    EXPECT_EQ(search(), "");
    EXPECT_EQ(shownPids().size(), 26u);
    EXPECT_FALSE(view->handleKey(GDK_KEY_Escape, GdkModifierType(0))) << "an empty field lets the popup close";

    // Typing elsewhere on the page moves the focus to the field, which takes the key.
    EXPECT_FALSE(view->handleKey(GDK_KEY_b, GdkModifierType(0)));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), view->searchEntry);
    EXPECT_FALSE(view->handleKey(GDK_KEY_c, GDK_CONTROL_MASK));

    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "bash");
    gtk_widget_hide(window);  // another page, or the popup closed
    EXPECT_FALSE(view->handleKey(GDK_KEY_Escape, GdkModifierType(0)));
    EXPECT_EQ(search(), "bash");
}

TEST_F(ProcessPageTest, DeleteAsksToTerminateAndShiftDeleteToKill) {
    EXPECT_FALSE(view->handleKey(GDK_KEY_Delete, GdkModifierType(0))) << "nothing selected";
    view->onProcessSelected(view->shownProcesses()[0]);
    EXPECT_TRUE(view->handleKey(GDK_KEY_Delete, GdkModifierType(0)));
    EXPECT_TRUE(view->confirming());
    EXPECT_FALSE(view->confirmingKill());
    EXPECT_EQ(actionText(), "Terminate proc-24 (pid 124, user guest)?");
    EXPECT_TRUE(view->handleKey(GDK_KEY_Delete, GDK_SHIFT_MASK));
    EXPECT_TRUE(view->confirmingKill());
    EXPECT_EQ(actionText(), "Kill proc-24 (pid 124, user guest)?");

    // In the search field with text, Delete edits the text.
    view->selectProcess(view->shownProcesses()[0]);
    gtk_widget_grab_focus(view->searchEntry);
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "proc");
    EXPECT_FALSE(view->handleKey(GDK_KEY_Delete, GdkModifierType(0)));
    EXPECT_FALSE(view->confirming());
}

TEST_F(ProcessPageTest, CellsAreReadAsTheirTextsAndTheFocusStaysWithItsProcess) {
    AtkTable* table = ATK_TABLE(gtk_widget_get_accessible(view->treeView));
    auto cell = [&](int row, int column) {
        AtkObject* at = atk_table_ref_at(table, row, column);
        std::string name = at && atk_object_get_name(at) ? atk_object_get_name(at) : "";
        if (at) g_object_unref(at);
        return name;
    };
    EXPECT_EQ(cell(0, 2), "proc-24");
    EXPECT_EQ(cell(0, 4), "24M");

    view->focusRow(1);  // proc-23
    ASSERT_EQ(view->focusedRow(), 1);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), view->treeView) << "the table is one focus stop";
    // Space on a row chooses it rather than starting a search.
    EXPECT_FALSE(view->handleKey(GDK_KEY_space, GdkModifierType(0)));
    EXPECT_EQ(view->focusedRow(), 1);

    // proc-23 becomes the fourth busiest: the focus goes with it, and the cells follow the new texts.
    for (ProcessUsage& p : info->processes)
        if (p.name == "proc-23") p.cpu = 20.5;
    view->rebuildList();
    EXPECT_EQ(view->focusedRow(), 3);
    EXPECT_EQ(cell(1, 2), "proc-22");
    EXPECT_EQ(cell(3, 5), "20.5");

    // When it is gone the focus keeps its place; in a shorter list it goes to the last row.
    info->processes.erase(std::remove_if(info->processes.begin(), info->processes.end(),
                                         [](const ProcessUsage& p) { return p.name == "proc-23"; }),
                          info->processes.end());
    view->rebuildList();
    EXPECT_EQ(view->focusedRow(), 3);
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "proc-2");  // proc-2, proc-20 ... proc-24 but 23
    EXPECT_EQ(view->shownProcesses().size(), 5u);
    EXPECT_EQ(view->focusedRow(), 3);
    gtk_entry_set_text(GTK_ENTRY(view->searchEntry), "proc-24");
    EXPECT_EQ(view->focusedRow(), 0);
}

// A row's tooltip holds its whole command line as text: a long one wrapped to fit the screen, not cut.
TEST_F(ProcessPageTest, TheTooltipShowsTheWholeCommandLineAsText) {
    std::string command = "/usr/bin/java -cp <lib> & \"a b\"\t";
    // Some twenty lines: more than the test display's 640 pixels hold in one or two.
    while (command.size() < 1200) command += " /opt/app/lib/part-" + std::to_string(command.size()) + ".jar";
    info->processes.push_back(process_row(4242, "java", "guest", 1, 400, command.c_str()));
    view->rebuildList();
    ASSERT_EQ(view->shownProcesses().front().pid, 4242);
    GtkWidget* tooltip = view->tooltipFor(0);
    ASSERT_NE(tooltip, nullptr);
    const std::string shown = gtk_label_get_text(GTK_LABEL(tooltip));
    EXPECT_EQ(shown, process_text(command)) << "every character, the markup signs as they are";
    EXPECT_EQ(gtk_label_get_lines(GTK_LABEL(tooltip)), -1);
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(tooltip)), PANGO_ELLIPSIZE_NONE);
    EXPECT_TRUE(gtk_label_get_line_wrap(GTK_LABEL(tooltip)));
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(window)), &area);
    int width = 0, height = 0;
    gtk_widget_get_preferred_width(tooltip, nullptr, &width);
    gtk_widget_get_preferred_height_for_width(tooltip, width, nullptr, &height);
    EXPECT_LE(width, area.width);
    EXPECT_LE(height, area.height);
    EXPECT_GT(height, 5 * width / std::max(1, gtk_label_get_max_width_chars(GTK_LABEL(tooltip)))) << "more than a few lines";

    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(view->tooltipFor(1))), std::string("proc-24")) << "no command line: the name";
    EXPECT_EQ(view->tooltipFor(27), nullptr);
}

TEST(ProcessTooltip, ReadableLinesWiderOnlyWhenTheScreenIsShortAndCutOnlyWhenNothingHoldsIt) {
    struct Case {
        std::size_t chars;
        int areaWidth, areaHeight;
        TooltipShape expected;
    };
    // Characters 8 pixels wide, lines 16 high: 1024 x 600 holds 115 characters by 33 lines.
    const Case cases[] = {
        {40, 1920, 1080, {80, -1}},
        {4096, 1920, 1080, {80, -1}},    // the longest command line a scan keeps, 59 lines
        {3000, 1024, 600, {103, -1}},    // 43 lines at 80: widened until 33 lines hold it
        {100000, 1024, 600, {115, 33}},  // more than the screen holds at any width
        {10, 400, 300, {45, -1}},        // a screen narrower than 80 characters
    };
    for (const Case& c : cases) {
        const TooltipShape shape = tooltip_shape(c.chars, 8, 16, c.areaWidth, c.areaHeight);
        SCOPED_TRACE(c.chars);
        EXPECT_EQ(shape.widthChars, c.expected.widthChars);
        EXPECT_EQ(shape.lines, c.expected.lines);
    }
}

TEST_F(ProcessPageTest, FirstHeaderClickSortsNamesFromA) {
    auto headers = [&] {
        std::vector<std::string> out;
        for (std::size_t i = 1; i <= ProcessTable::kColumnCount; ++i)
            out.push_back(gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(view->treeView),
                                                                                  static_cast<int>(i))));
        return out;
    };
    EXPECT_EQ(headers(), (std::vector<std::string>{"PID", "Process", "User", "Mem", "CPU% ▼", "Command"}));
    view->sortBy(ProcessTable::columnOf("header.process"));
    EXPECT_EQ(headers(), (std::vector<std::string>{"PID", "Process ▲", "User", "Mem", "CPU%", "Command"}));
    EXPECT_EQ(view->shownProcesses().front().name, "bash");
    view->sortBy(ProcessTable::columnOf("header.process"));
    EXPECT_EQ(headers()[ProcessTable::columnOf("header.process")], "Process ▼");
    EXPECT_EQ(view->shownProcesses().front().name, "proc-9");
    view->sortBy(ProcessTable::columnOf("header.mem"));
    EXPECT_EQ(headers()[ProcessTable::columnOf("header.mem")], "Mem ▼");
}

// The process table's cells keep their laid-out texts: drawn from them, a table looks as with the toolkit's
// own text cells, in both directions, selected or not, coloured or not, cut at its end or not, and again
// after its texts change.
TEST(KeptTextCell, DrawsAsTheToolkitsTextCell) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    for (const GtkTextDirection direction : {GTK_TEXT_DIR_LTR, GTK_TEXT_DIR_RTL}) {
        SCOPED_TRACE(direction == GTK_TEXT_DIR_RTL ? "right to left" : "left to right");
        gtk_widget_set_default_direction(direction);
        GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, GDK_TYPE_RGBA);
        const GdkRGBA green{0.1, 0.6, 0.2, 1};
        const std::string longest = "/opt/app/bin/java -cp " + std::string(6000, 'x');  // a command line's 4 KB and more
        for (const char* text : {"4242", "/usr/bin/python3 -c import random, time; a very long command line indeed",
                                 "0.0", "", "ملف", longest.c_str()}) {
            GtkTreeIter iter;
            gtk_list_store_insert_with_values(store, &iter, -1, 0, text, 1, &green, -1);
        }
        // One table of each kind, columns as the process page makes them: a figure at the end, a cut text.
        auto table = [&](GtkCellRenderer* (*make)()) {
            GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
            for (const bool figure : {true, false}) {
                GtkCellRenderer* cell = make();
                use_figure_font(cell, 9);
                if (figure) g_object_set(cell, "xalign", 1.0, nullptr);
                else g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
                GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr);
                if (figure) gtk_tree_view_column_add_attribute(column, cell, "foreground-rgba", 1);
                gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
                gtk_tree_view_column_set_fixed_width(column, 140);
                gtk_tree_view_append_column(GTK_TREE_VIEW(tree), column);
            }
            gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
            GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), second);
            gtk_tree_path_free(second);
            GtkWidget* window = gtk_offscreen_window_new();
            gtk_container_add(GTK_CONTAINER(window), tree);
            gtk_widget_set_size_request(window, 280, 140);
            gtk_widget_show_all(window);
            return window;
        };
        GtkWidget* theirs = table(gtk_cell_renderer_text_new);
        GtkWidget* ours = table(kept_text_cell_new);
        auto pixels = [](GtkWidget* window) {
            while (gtk_events_pending()) gtk_main_iteration();
            const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
            cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(copy);
            gtk_widget_draw(window, cr);
            cairo_destroy(cr);
            cairo_surface_flush(copy);
            const unsigned char* data = cairo_image_surface_get_data(copy);
            std::vector<unsigned char> out(data, data + cairo_image_surface_get_stride(copy) * height);
            cairo_surface_destroy(copy);
            return out;
        };
        auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
            if (a.size() != b.size()) return static_cast<int>(a.size() + b.size());
            int n = 0;
            for (std::size_t i = 0; i < a.size(); ++i) n += std::abs(a[i] - b[i]) > 2;
            return n;
        };
        const std::vector<unsigned char> before = pixels(theirs);
        ASSERT_GT(differing(before, std::vector<unsigned char>(before.size(), before[0])), 1000) << "something is drawn";
        EXPECT_EQ(differing(before, pixels(ours)), 0);
        GtkTreeIter first;
        gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &first);
        gtk_list_store_set(store, &first, 0, "977", -1);
        const std::vector<unsigned char> after = pixels(theirs);
        EXPECT_GT(differing(before, after), 0) << "the change shows";
        EXPECT_EQ(differing(after, pixels(ours)), 0) << "and not the text kept from before";
        gtk_widget_destroy(theirs);
        gtk_widget_destroy(ours);
        g_object_unref(store);
        gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    }
}

TEST(GPUPage, NoGpuIsOneTranslatedLineWithoutABar) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    struct Case {
        const char* machine;  // a tree without cards, or one with an AMD card
        bool bar;
    };
    for (const Case& c : {Case{"", false}, Case{"gpu-amd", true}}) {
        TempTree empty;
        RootGuard guard(*c.machine ? metrics_test::fixture(c.machine) : empty.root());
        L10n::setLanguage("de");
        SystemInfo info;
        GPUView view(info);
        info.gpus = {GPUUsage{0, 0, 0, info.gpuService.gpuList.front().name, {}}};
        view.update();
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(!widgets_of_type(view.root, GTK_TYPE_DRAWING_AREA).empty(), c.bar);
        const std::vector<std::string> texts = label_texts(view.root);
        const bool line = std::find(texts.begin(), texts.end(), "Keine GPU erkannt") != texts.end();
        GtkWidget* notAvailable = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view.root), "na_label"));
        EXPECT_EQ(line && gtk_widget_get_visible(notAvailable), !c.bar);
        L10n::setLanguage("en");
        g_object_ref_sink(view.root);
        gtk_widget_destroy(view.root);
        g_object_unref(view.root);
    }
}

// In a right-to-left page a bar fills from the right, where its line starts; from the left elsewhere.
TEST(CPUPage, BarsFillFromTheStartOfTheLine) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    for (const GtkTextDirection direction : {GTK_TEXT_DIR_LTR, GTK_TEXT_DIR_RTL}) {
        SCOPED_TRACE(direction == GTK_TEXT_DIR_RTL ? "right to left" : "left to right");
        gtk_widget_set_default_direction(direction);
        {
            RootGuard guard(metrics_test::fixture("gpu-amd"));
            SystemInfo info;
            CPUView cpu(info);
            GPUView gpu(info);
            GtkWidget* window = gtk_offscreen_window_new();
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_container_add(GTK_CONTAINER(window), box);
            gtk_box_pack_start(GTK_BOX(box), cpu.root, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(box), gpu.root, FALSE, FALSE, 0);
            gtk_widget_set_size_request(window, 400, -1);
            gtk_widget_show_all(window);
            info.cores = {{0, 30, 0}};
            info.gpus = {GPUUsage{30, 0, 0, "card", {}}};
            cpu.update();
            gpu.update();
            while (gtk_events_pending()) gtk_main_iteration();

            using Draw = gboolean (*)(GtkWidget*, cairo_t*, gpointer);
            const std::pair<GtkWidget*, Draw> bars[] = {
                {widgets_of_type(cpu.root, GTK_TYPE_DRAWING_AREA).back(), CPUView::drawBar},
                {widgets_of_type(gpu.root, GTK_TYPE_DRAWING_AREA).back(), GPUView::drawUtilBar}};
            for (const auto& [area, draw] : bars) {
                const int width = gtk_widget_get_allocated_width(area);
                const int height = gtk_widget_get_allocated_height(area);
                ASSERT_GT(width, 100);
                BarPicture picture(width, height);
                ASSERT_TRUE(draw(area, picture.cr, nullptr));
                // 30 %: coloured near one end, the grey track alone near the other.
                const int filled = direction == GTK_TEXT_DIR_RTL ? width - width / 10 : width / 10;
                const int empty = width - 1 - filled;
                EXPECT_FALSE(picture.isTrack(filled, height / 2)) << "no fill at " << filled;
                EXPECT_TRUE(picture.isTrack(empty, height / 2)) << "a fill at " << empty;
            }
            gtk_widget_destroy(window);
        }
        gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    }
}

// The page is as high as its rows up to what a 1280x800 screen leaves it, then scrolls: a machine of many
// CPUs still gets a popup wholly on the screen.
TEST(CPUPage, AsHighAsItsRowsUpToTheScreensShare) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    for (const int cpus : {4, 96}) {
        SCOPED_TRACE(cpus);
        SystemInfo info;
        CPUView view(info);
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), view.root);
        gtk_widget_show_all(window);
        info.cores.clear();
        for (int i = 0; i < cpus; ++i) info.cores.push_back({i, 50.0, i >= cpus / 2 ? 1 : 0});
        view.update();
        while (gtk_events_pending()) gtk_main_iteration();
        GtkWidget* page = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(view.root))));
        const int width = gtk_widget_get_allocated_width(view.root);
        int content = 0, opens = 0;
        gtk_widget_get_preferred_height_for_width(page, width, nullptr, &content);
        gtk_widget_get_preferred_height_for_width(view.root, width, &opens, nullptr);
        EXPECT_EQ(opens, std::min(content, scaled(kMostPageHeight))) << "rows " << content;
        if (cpus == 96) {
            EXPECT_GT(content, scaled(kMostPageHeight)) << "this case shows the limit";
        }
        gtk_widget_destroy(window);
    }
}

// The font a label's text is really drawn in: family and size in points of its first run.
std::pair<std::string, double> drawn_font(GtkWidget* label) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(gtk_label_get_layout(GTK_LABEL(label)), 0);
    if (!line || !line->runs) return {"", 0};
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    PangoFontDescription* font = pango_font_describe(run->item->analysis.font);
    std::pair<std::string, double> out{pango_font_description_get_family(font),
                                       static_cast<double>(pango_font_description_get_size(font)) / PANGO_SCALE};
    pango_font_description_free(font);
    return out;
}

bool has_tabular_figures(GtkWidget* label) {
    bool found = false;
    PangoAttrIterator* it = pango_attr_list_get_iterator(gtk_label_get_attributes(GTK_LABEL(label)));
    do {
        const auto* features = reinterpret_cast<const PangoAttrFontFeatures*>(
            pango_attr_iterator_get(it, PANGO_ATTR_FONT_FEATURES));
        found = found || (features && std::strstr(features->features, "tnum"));
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    return found;
}

GtkWidget* label_showing(GtkWidget* root, const std::string& text) {
    for (GtkWidget* label : widgets_of_type(root, GTK_TYPE_LABEL))
        if (text == gtk_label_get_text(GTK_LABEL(label))) return label;
    return nullptr;
}

// The figures are in the desktop's interface font, not a fixed small monospace: its family, its size (the
// per-CPU rows too, on a machine of 4 CPUs), digits of one width, and a later change of the font is followed.
TEST(CPUPage, FiguresAreInTheInterfaceFontWithTabularDigitsAndFollowItsSize) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    GtkSettings* settings = gtk_settings_get_default();
    gchar* before = nullptr;
    g_object_get(settings, "gtk-font-name", &before, nullptr);
    g_object_set(settings, "gtk-font-name", "DejaVu Sans 14", nullptr);
    {
        SystemInfo info;
        CPUView view(info);
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), view.root);
        gtk_widget_show_all(window);
        info.cores = {{0, 37.5, 0}, {1, 2, 0}, {2, 99.7, 0}, {3, 0, 0}};
        info.cpuUsage = 12.5;
        view.update();
        while (gtk_events_pending()) gtk_main_iteration();

        GtkWidget* usage = label_showing(view.root, "CPU: 12.5%");
        GtkWidget* row = label_showing(view.root, "37%");
        ASSERT_NE(usage, nullptr);
        ASSERT_NE(row, nullptr);
        for (GtkWidget* label : {usage, row}) {
            SCOPED_TRACE(gtk_label_get_text(GTK_LABEL(label)));
            const auto [family, size] = drawn_font(label);
            EXPECT_EQ(family, "DejaVu Sans");
            EXPECT_NEAR(size, 14, 0.5);
            EXPECT_TRUE(has_tabular_figures(label));
        }

        g_object_set(settings, "gtk-font-name", "DejaVu Sans 18", nullptr);
        // The new style reaches the widgets at the window's next frame.
        for (int frame = 0; frame < 20 && drawn_font(usage).second < 17.5; ++frame) {
            g_usleep(20000);
            while (gtk_events_pending()) gtk_main_iteration();
        }
        EXPECT_NEAR(drawn_font(usage).second, 18, 0.5) << "the label built before the change follows it";
        gtk_widget_destroy(window);
    }
    g_object_set(settings, "gtk-font-name", before, nullptr);
    g_free(before);
}

TEST(SettingsPage, ColourTextRoundsEachChannelAsTheLabelDoes) {
    struct Row {
        GdkRGBA colour;
        const char* text;
    };
    const Row rows[] = {
        {{1, 0, 0, 1}, "#FF0000"},
        {{0.5, 0.5, 0.5, 1}, "#808080"},      // 127.5 rounded
        {{0, 1, 0.2, 0.3}, "#00FF33"},        // alpha dropped
        {{0.999, 0.003, 0.996, 1}, "#FF01FE"},
    };
    for (const Row& r : rows) EXPECT_EQ(colour_hex(r.colour), r.text);
}

TEST(SettingsPage, LanguageEntriesAndApplyRule) {
    const std::vector<L10n::LanguageInfo> languages = {{"de", "Deutsch", false}, {"en", "English", false},
                                                       {"ja", "日本語", false}};
    EXPECT_EQ(language_entry("", languages), 0);
    EXPECT_EQ(language_entry("auto", languages), 0);
    EXPECT_EQ(language_entry("de", languages), 1);
    EXPECT_EQ(language_entry("ja", languages), 3);
    EXPECT_EQ(language_entry("xx", languages), 0);

    EXPECT_EQ(language_for_entry(0, languages), "");
    EXPECT_EQ(language_for_entry(2, languages), "en");
    EXPECT_EQ(language_for_entry(4, languages), "");
    EXPECT_EQ(language_for_entry(-1, languages), "");

    EXPECT_FALSE(language_differs("", ""));
    EXPECT_FALSE(language_differs("", "auto"));  // "Automatic" while "auto" is stored
    EXPECT_FALSE(language_differs("de", "de"));
    EXPECT_TRUE(language_differs("de", "auto"));
    EXPECT_TRUE(language_differs("", "de"));
    EXPECT_TRUE(language_differs("ja", "de"));

    // What the restart button names: the environment's language for "Automatic".
    EXPECT_EQ(language_name_for_entry(0, languages, "ja"), "日本語");
    EXPECT_EQ(language_name_for_entry(1, languages, "ja"), "Deutsch");
    EXPECT_EQ(language_name_for_entry(0, languages, "xx"), "English");
    EXPECT_EQ(language_name_for_entry(9, languages, "de"), "English");
}

TEST(SettingsPage, PreselectsTheLastEqualEntry) {
    EXPECT_EQ(last_index_of({"Radeon", "Intel", "Radeon"}, "Radeon"), 2);
    EXPECT_EQ(last_index_of({"Radeon", "Intel"}, "Intel"), 1);
    EXPECT_EQ(last_index_of({"Radeon", "Intel"}, "GeForce"), 0);
    EXPECT_EQ(last_index_of({}, ""), 0);

    EXPECT_EQ(network_entry("", {"eth0"}), 0) << "no interface stored: Automatic";
    EXPECT_EQ(network_entry("eth0", {"tun0", "eth0"}), 2);
    EXPECT_EQ(network_entry("gone0", {"tun0"}), -1);
}

TEST(SettingsPage, AFailedSaveShowsANoticeUntilASaveWorks) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    std::filesystem::create_directories(home.home() + "/.config");
    std::ofstream(home.configDir()) << "";  // a file where the directory belongs
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));
    Settings settings;
    SystemInfo info;
    L10n::setLanguage("de");
    {
        SettingsView view(settings, info);
        EXPECT_FALSE(gtk_widget_get_visible(view.saveNotice));
        testing::internal::CaptureStderr();
        settings.setEnabled(2, false);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(gtk_widget_get_visible(view.saveNotice));
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(view.saveNotice))),
                  std::string("Einstellungen konnten nicht gespeichert werden: ") + std::strerror(ENOTDIR));

        std::filesystem::remove(home.configDir());
        settings.setEnabled(2, true);
        EXPECT_FALSE(gtk_widget_get_visible(view.saveNotice)) << "the next change saved";
    }
    EXPECT_FALSE(settings.onSaveStatus) << "a page that is gone is not called";
    L10n::setLanguage("en");
}

// A colour the user chose is drawn as chosen: the page says beside it when it is hard to read on the
// panel, and follows the panel and the next choice; a default colour is made readable by the label.
TEST(SettingsPage, AChosenColourHardToReadOnThePanelSaysSo) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));
    Settings settings;
    settings.items = {{MenuBarItemType::cpuPercent, true}, {MenuBarItemType::memoryFree, true}};
    settings.colors["memoryFree"] = "#40E0E0";  // 1.5:1 on a light panel, 8:1 on a dark one
    SystemInfo info;
    SettingsView view(settings, info);
    auto notices = [&] {
        std::vector<std::size_t> rows;  // which colour buttons, top to bottom, have their notice shown
        std::size_t row = 0;
        for (GtkWidget* label : widgets_of_type(view.content, GTK_TYPE_LABEL)) {
            if (gtk_label_get_text(GTK_LABEL(label)) != L10n::tr("settings.hardToRead")) continue;
            if (gtk_widget_get_visible(label)) rows.push_back(row);
            ++row;
        }
        return rows;
    };
    EXPECT_EQ(notices(), std::vector<std::size_t>{1}) << "the chosen cyan on the light panel; not the default pink";
    view.setDarkPanel(true);
    EXPECT_TRUE(notices().empty());

    GtkWidget* memoryButton = widgets_of_type(view.content, GTK_TYPE_COLOR_BUTTON).at(1);
    const GdkRGBA darkGrey{0.15, 0.15, 0.15, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(memoryButton), &darkGrey);
    g_signal_emit_by_name(memoryButton, "color-set");
    EXPECT_EQ(settings.colors["memoryFree"], "#262626");
    EXPECT_EQ(notices(), std::vector<std::size_t>{1}) << "the new choice, on the dark panel";
    view.setDarkPanel(false);
    EXPECT_TRUE(notices().empty());
}

// The rows show the model, not the click: a change refused for its size is shown undone, and values read
// again from a hand-edited file are shown as read.
TEST(SettingsPage, RowsFollowAChangeTakenBackAndAFileReadAgain) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));
    const std::string head = "[colors]\npad=";
    home.writeSettings(head + std::string(settings_file::maxBytes - head.size() - 20, 'x') + "\n");
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    auto rowCheck = [&](int row) {
        return GTK_TOGGLE_BUTTON(widgets_of_type(view.content, GTK_TYPE_CHECK_BUTTON).at(static_cast<std::size_t>(row)));
    };
    testing::internal::CaptureStderr();
    gtk_toggle_button_set_active(rowCheck(0), FALSE);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gtk_widget_get_visible(view.saveNotice));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(view.saveNotice))),
              L10n::tr("settings.saveFailed", L10n::tr("settings.saveTooLarge").c_str()));
    EXPECT_TRUE(gtk_toggle_button_get_active(rowCheck(0))) << "shown as it is: on";

    // A file of the usual size, then edited by hand while the page is open.
    std::filesystem::remove(home.settingsPath());
    settings.colors.erase("pad");
    settings.save();
    ASSERT_EQ(settings.saveError, "");
    std::string text = settings_test::readFile(home.settingsPath());
    text.replace(text.find("swapUsed=true"), 13, "swapUsed=fals");
    ::usleep(20000);
    std::ofstream(home.settingsPath(), std::ios::binary | std::ios::trunc) << text;
    gtk_toggle_button_set_active(rowCheck(0), FALSE);
    EXPECT_FALSE(gtk_widget_get_visible(view.saveNotice));
    EXPECT_FALSE(gtk_toggle_button_get_active(rowCheck(0)));
    EXPECT_FALSE(gtk_toggle_button_get_active(rowCheck(6))) << "the hand edit is shown";
}

TEST(SettingsPage, GpuBoxShowsTheNoGpuLineTranslatedAndStoresTheGpusName) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    struct Case {
        const char* machine;  // a tree without cards, or one with an AMD card
        bool translated;      // the box shows "gpu.none" rather than the name
    };
    for (const Case& c : {Case{"", true}, Case{"gpu-amd", false}}) {
        SCOPED_TRACE(c.machine);
        settings_test::TempHome home;
        TempTree empty;
        RootGuard root(*c.machine ? metrics_test::fixture(c.machine) : empty.root());
        Settings settings;
        SystemInfo info;
        const std::string name = info.gpuService.gpuList.front().name;
        L10n::setLanguage("de");
        {
            SettingsView view(settings, info);
            GtkWidget* gpuBox = nullptr;
            for (GtkWidget* box : widgets_of_type(view.content, GTK_TYPE_COMBO_BOX_TEXT)) {
                gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(box));
                if (text && text == (c.translated ? std::string("Keine GPU erkannt") : name)) gpuBox = box;
                g_free(text);
            }
            ASSERT_NE(gpuBox, nullptr);
            g_signal_emit_by_name(gpuBox, "changed");  // as when the user picks the entry
        }
        L10n::setLanguage("en");
        EXPECT_EQ(settings.selectedGPU, name);
        std::ifstream file(home.settingsPath());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("selectedGPU=" + name + "\n"), std::string::npos) << text;
    }
}

// The boxes of the settings page in the order they are built: language, theme, panel style, GPU, network, then
// the warning levels of CPU and temperature, the temperature's hide-below level, the levels of memory and swap.
std::vector<GtkWidget*> settings_boxes(const SettingsView& view) {
    return widgets_of_type(view.content, GTK_TYPE_COMBO_BOX_TEXT);
}

int entry_count(GtkWidget* box) {
    return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(box)), nullptr);
}

TEST(SettingsPage, ApplyAsksForARestartOnlyForAnotherLanguage) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    int restarts = 0;
    view.onRestart = [&] { ++restarts; };
    GtkWidget* languageBox = settings_boxes(view).at(0);
    ASSERT_EQ(entry_count(languageBox), 1 + static_cast<int>(L10n::available().size()));
    const std::vector<GtkWidget*> buttons = widgets_of_type(view.buttonBar, GTK_TYPE_BUTTON);
    ASSERT_EQ(buttons.size(), 1u) << "Apply alone";

    auto restartIn = [](const std::string& code) {
        for (const L10n::LanguageInfo& l : L10n::available())
            if (l.code == code) return L10n::tr("settings.restartIn", l.nativeName.c_str());
        return std::string("no such language");
    };
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(buttons[0])), restartIn(L10n::environmentLanguage()));
    EXPECT_FALSE(gtk_widget_get_sensitive(buttons[0])) << "the language in use: nothing to restart for";
    gtk_button_clicked(GTK_BUTTON(buttons[0]));  // "Automatic", as stored
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(std::filesystem::exists(home.settingsPath())) << "nothing changed, nothing saved";

    gtk_combo_box_set_active(GTK_COMBO_BOX(languageBox), language_entry("de", L10n::available()));
    EXPECT_EQ(restarts, 0) << "choosing alone changes nothing";
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(buttons[0])), std::string("Restart in Deutsch"));
    EXPECT_TRUE(gtk_widget_get_sensitive(buttons[0]));
    gtk_button_clicked(GTK_BUTTON(buttons[0]));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(settings.language, "de");
    EXPECT_NE(settings_test::readFile(home.settingsPath()).find("\nlanguage=de\n"), std::string::npos);

    EXPECT_FALSE(gtk_widget_get_sensitive(buttons[0])) << "saved: the restart is under way";
    gtk_button_clicked(GTK_BUTTON(buttons[0]));
    EXPECT_EQ(restarts, 1) << "the same language again";
}

// The entry of a text box that shows `text`; -1 when none does.
int entry_showing(GtkWidget* box, const std::string& text) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(box));
    GtkTreeIter it;
    int i = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it), ++i) {
        gchar* shown = nullptr;
        gtk_tree_model_get(model, &it, 0, &shown, -1);  // a text box keeps its texts in column 0
        const bool same = shown && text == shown;
        g_free(shown);
        if (same) return i;
    }
    return -1;
}

TEST(SettingsPage, ThemePanelStyleAndGraphEntriesStoreWhatTheySay) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    L10n::setLanguage("en");
    settings_test::TempHome home;
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    const std::vector<GtkWidget*> boxes = settings_boxes(view);
    ASSERT_GE(boxes.size(), 5u);
    struct Row {
        GtkWidget* box;
        const char* entry;
        const char* line;  // in the file after the choice; "" for none of this key
        const char* key;
    };
    // Each a change from the row before it, so that each one saves.
    const Row rows[] = {
        {boxes[1], "Dark", "theme=dark", "theme="},
        {boxes[1], "Light", "theme=light", "theme="},
        {boxes[1], "Automatic", "theme=auto", "theme="},
        {boxes[2], "Compact", "panelStyle=compact", "panelStyle="},
        {boxes[2], "Wide picture", "panelStyle=wide", "panelStyle="},
        {boxes[2], "Automatic", "", "panelStyle="},  // automatic is left out of the file
        {boxes[3], "100", "graphWidth=100", "graphWidth="},
        {boxes[3], "16", "graphWidth=16", "graphWidth="},
        {boxes[3], "40", "", "graphWidth="},  // the default is left out too
        {boxes[4], "CPU Graph", "squareShows=cpuGraph", "squareShows="},
        {boxes[4], "CPU Bars", "", "squareShows="},
    };
    for (const Row& row : rows) {
        const int entry = entry_showing(row.box, row.entry);
        ASSERT_GE(entry, 0) << row.entry;
        gtk_combo_box_set_active(GTK_COMBO_BOX(row.box), entry);
        const std::string text = settings_test::readFile(home.settingsPath());
        if (*row.line) EXPECT_NE(text.find(std::string("\n") + row.line + "\n"), std::string::npos) << text;
        else EXPECT_EQ(text.find(std::string("\n") + row.key), std::string::npos) << text;
    }
    EXPECT_EQ(settings.theme, Theme::automatic);
    EXPECT_EQ(settings.panelStyle, PanelStyleSetting::automatic);
    EXPECT_EQ(settings.graphWidth, 40);
    EXPECT_FALSE(settings.squareCpuGraph);
}

// The centre of a display row's colour dot as drawn, in 0…255 per channel.
std::array<int, 3> dot_centre(GtkWidget* dot) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 12, 12);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(dot, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                               6 * cairo_image_surface_get_stride(surface)) + 6;
    const std::array<int, 3> rgb{static_cast<int>(*pixel >> 16 & 0xFF), static_cast<int>(*pixel >> 8 & 0xFF),
                                 static_cast<int>(*pixel & 0xFF)};
    cairo_surface_destroy(surface);
    return rgb;
}

TEST(SettingsPage, DotsShowTheColourEachDisplayIsDrawnIn) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));
    Settings settings;
    settings.items = {{MenuBarItemType::cpuPercent, true}, {MenuBarItemType::cpuBars, true},
                      {MenuBarItemType::memoryFree, true}};
    settings.colors["memoryFree"] = "#0000FF";
    SystemInfo info;
    SettingsView view(settings, info);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // drawn only once realised
    gtk_container_add(GTK_CONTAINER(window), view.content);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    const std::vector<GtkWidget*> dots = widgets_of_type(view.content, GTK_TYPE_DRAWING_AREA);
    ASSERT_EQ(dots.size(), 3u);
    const Rgb pink = parse_colour(settings.hexColor(MenuBarItemType::cpuPercent));
    EXPECT_EQ(dot_centre(dots[0]), (std::array<int, 3>{static_cast<int>(pink.red * 255 + 0.5),
                                                       static_cast<int>(pink.green * 255 + 0.5),
                                                       static_cast<int>(pink.blue * 255 + 0.5)}))
        << "the default colour, as nothing was chosen";
    EXPECT_EQ(dot_centre(dots[2]), (std::array<int, 3>{0, 0, 255})) << "the chosen one";

    GtkWidget* memoryButton = widgets_of_type(view.content, GTK_TYPE_COLOR_BUTTON).at(1);
    const GdkRGBA red{1, 0, 0, 1};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(memoryButton), &red);
    g_signal_emit_by_name(memoryButton, "color-set");
    EXPECT_EQ(dot_centre(dots[2]), (std::array<int, 3>{255, 0, 0})) << "the next choice at once";
    gtk_widget_destroy(window);
}

TEST(SettingsPage, TheLaunchIconFollowsItsCheckBox) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    auto shown = [&](const char* name) {
        int count = 0;
        for (GtkWidget* image : widgets_of_type(view.content, GTK_TYPE_IMAGE)) {
            const auto* icon = static_cast<const char*>(g_object_get_data(G_OBJECT(image), "icon_name"));
            if (icon && std::string(icon) == name) ++count;
        }
        return count;
    };
    GtkWidget* check = nullptr;
    for (GtkWidget* c : widgets_of_type(view.content, GTK_TYPE_CHECK_BUTTON))
        if (atk_object_get_name(gtk_widget_get_accessible(c)) == L10n::tr("settings.launch.label")) check = c;
    ASSERT_NE(check, nullptr);
    ASSERT_EQ(shown("radio-symbolic"), 1);
    EXPECT_EQ(shown("emblem-ok-symbolic"), 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    EXPECT_EQ(shown("emblem-ok-symbolic"), 1);
    EXPECT_EQ(shown("radio-symbolic"), 0);
    EXPECT_TRUE(std::filesystem::exists(home.home() + "/.config/autostart/Meridot.desktop"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
    EXPECT_EQ(shown("radio-symbolic"), 1);
    EXPECT_EQ(shown("emblem-ok-symbolic"), 0);
}

// The network box starts with "Automatic", stored as no interface at all; the line under it says what the
// panel measures, whoever chose it.
TEST(SettingsPage, TheNetworkBoxGoesBackToAutomaticAndSaysWhatIsShown) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));  // tun0 and wlan0 up, eth0 down
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    auto networkBox = [](const SettingsView& v) -> GtkWidget* {
        for (GtkWidget* b : settings_boxes(v))
            if (entry_showing(b, "tun0 (up)") >= 0) return b;
        return nullptr;
    };
    GtkWidget* box = networkBox(view);
    ASSERT_NE(box, nullptr);
    const std::vector<std::string> entries = {"Automatic", "tun0 (up)", "wlan0 (up)", "eth0"};
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entry_showing(box, entries[i]), static_cast<int>(i));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(box)), 0);
    auto said = [&] {
        const std::vector<std::string> texts = label_texts(view.content);
        const std::string head = "Shown on the panel: ";
        for (const std::string& t : texts)
            if (t.rfind(head, 0) == 0) return t.substr(head.size());
        return std::string("(nothing said)");
    };
    EXPECT_EQ(said(), "tun0");

    gtk_combo_box_set_active(GTK_COMBO_BOX(box), 3);
    EXPECT_EQ(settings.selectedNetwork, "eth0");
    EXPECT_EQ(info.networkService.currentInterface(), "eth0");
    EXPECT_EQ(said(), "eth0");
    EXPECT_NE(settings_test::readFile(home.settingsPath()).find("\nselectedNetwork=eth0\n"), std::string::npos);

    gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
    EXPECT_EQ(settings.selectedNetwork, "");
    EXPECT_EQ(info.networkService.currentInterface(), "tun0") << "the service's own choice again";
    EXPECT_EQ(said(), "tun0");
    EXPECT_EQ(settings_test::readFile(home.settingsPath()).find("selectedNetwork"), std::string::npos)
        << "stored as files without the line always were";

    // A file that names an interface that is not there now: the box keeps showing that choice.
    settings.selectedNetwork = "usb0";
    SettingsView again(settings, info);
    GtkWidget* kept = networkBox(again);
    EXPECT_EQ(entry_showing(kept, "usb0"), 4);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(kept)), 4);
}

// A row moved with its button keeps the focus on that button, so that the next press moves it on.
TEST(SettingsPage, AMovedRowKeepsTheFocusAndItsPlaceOnTheScreen) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    settings_test::TempHome home;
    RootGuard root(metrics_test::fixture("smt8-k10temp-noswap"));
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scroller, 400, 200);
    gtk_container_add(GTK_CONTAINER(scroller), view.content);
    gtk_container_add(GTK_CONTAINER(window), scroller);
    gtk_widget_show_all(window);
    auto settle = [] {
        for (int i = 0; i < 50; ++i)
            while (gtk_events_pending()) gtk_main_iteration();
    };
    settle();
    auto button = [&](const std::string& name) -> GtkWidget* {
        for (GtkWidget* b : widgets_of_type(view.content, GTK_TYPE_BUTTON))
            if (atk_object_get_name(gtk_widget_get_accessible(b)) == name) return b;
        return nullptr;
    };
    auto onScreen = [&](GtkWidget* w) {  // y within the scrolled window's view
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, scroller, 0, 0, &x, &y);
        return y;
    };
    const std::string memory = itemTypeDisplayName(MenuBarItemType::memoryFree);
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    gtk_adjustment_set_value(adjustment, 60);
    settle();
    const int before = onScreen(button(L10n::tr("a11y.move.up", memory.c_str())));

    gtk_button_clicked(GTK_BUTTON(button(L10n::tr("a11y.move.up", memory.c_str()))));
    settle();
    EXPECT_EQ(settings.items[4].type, MenuBarItemType::memoryFree);
    GtkWidget* up = button(L10n::tr("a11y.move.up", memory.c_str()));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), up) << "the moved row's button, not nothing";
    EXPECT_EQ(onScreen(up), before) << "the page scrolled with the row";

    gtk_button_clicked(GTK_BUTTON(up));
    settle();
    EXPECT_EQ(settings.items[3].type, MenuBarItemType::memoryFree) << "the second press moved the same row on";

    const std::string cpu = itemTypeDisplayName(MenuBarItemType::cpuPercent);
    gtk_button_clicked(GTK_BUTTON(button(L10n::tr("a11y.move.down", cpu.c_str()))));
    gtk_button_clicked(GTK_BUTTON(button(L10n::tr("a11y.move.up", cpu.c_str()))));
    settle();
    EXPECT_EQ(settings.items[0].type, MenuBarItemType::cpuPercent);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), button(L10n::tr("a11y.move.down", cpu.c_str())))
        << "at the top its up button cannot move it: the down button has the focus";
    gtk_widget_destroy(window);
}

TEST(SettingsPage, LevelChoicesAreOffTheStepsAndALevelSetByHand) {
    using Choices = std::vector<std::optional<int>>;
    EXPECT_EQ(level_choices({50, 90}, std::nullopt), (Choices{std::nullopt, 50, 90}));
    EXPECT_EQ(level_choices({50, 90}, 90), (Choices{std::nullopt, 50, 90})) << "a step is listed once";
    EXPECT_EQ(level_choices({50, 90}, 77), (Choices{std::nullopt, 50, 77, 90})) << "in order among the steps";
    EXPECT_EQ(level_choices({50, 90}, 10), (Choices{std::nullopt, 10, 50, 90}));
    EXPECT_EQ(level_choices({50, 90}, 100), (Choices{std::nullopt, 50, 90, 100}));
}

// The warning section: a box per figure and the hide-below box, each showing the stored level, and each
// choice saved at once; the notifications switch likewise.
TEST(SettingsPage, WarningLevelsShowTheStoredLevelAndStoreTheChoice) {
    if (!test_display::ready()) GTEST_SKIP() << "no display";
    L10n::setLanguage("en");
    settings_test::TempHome home;
    home.writeSettings("[general]\nmemoryWarning=77\n");
    Settings settings;
    SystemInfo info;
    SettingsView view(settings, info);
    const std::vector<GtkWidget*> boxes = settings_boxes(view);
    ASSERT_GE(boxes.size(), 5u);
    // The last five boxes: CPU, temperature, hide below, memory, swap.
    GtkWidget* const* level = boxes.data() + boxes.size() - 5;
    auto shown = [](GtkWidget* box) {
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(box));
        std::string out = text ? text : "";
        g_free(text);
        return out;
    };
    EXPECT_EQ(shown(level[0]), "Off");
    EXPECT_EQ(shown(level[1]), "85 \u00B0C");
    EXPECT_EQ(shown(level[2]), "Off");
    EXPECT_EQ(shown(level[3]), "77 %") << "a level set by hand is listed and shown";
    EXPECT_EQ(shown(level[4]), "50 %");
    struct Row {
        int box;
        const char* entry;
        const char* line;  // in the file after the choice; "" for none of this key
        const char* key;
    };
    const Row rows[] = {
        {0, "95 %", "cpuWarning=95", "cpuWarning="},
        {1, "Off", "temperatureWarning=off", "temperatureWarning="},
        {1, "85 \u00B0C", "", "temperatureWarning="},  // the default is left out of the file
        {3, "90 %", "", "memoryWarning="},
        {4, "75 %", "swapWarning=75", "swapWarning="},
        {2, "60 \u00B0C", "temperatureHideBelow=60", "temperatureHideBelow="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        const int entry = entry_showing(level[row.box], row.entry);
        ASSERT_GE(entry, 0);
        gtk_combo_box_set_active(GTK_COMBO_BOX(level[row.box]), entry);
        const std::string text = settings_test::readFile(home.settingsPath());
        if (*row.line) EXPECT_NE(text.find(std::string("\n") + row.line + "\n"), std::string::npos) << text;
        else EXPECT_EQ(text.find(std::string("\n") + row.key), std::string::npos) << text;
    }
    EXPECT_EQ(settings.warningLevels, (std::array<std::optional<int>, 4>{95, 85, 90, 75}));
    EXPECT_EQ(settings.temperatureHideBelow, 60);

    std::vector<GtkWidget*> checks = widgets_of_type(view.content, GTK_TYPE_CHECK_BUTTON);
    ASSERT_FALSE(checks.empty());
    GtkWidget* notify = checks.back();
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(notify)));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(notify), TRUE);
    EXPECT_TRUE(settings.notifications);
    EXPECT_NE(settings_test::readFile(home.settingsPath()).find("\nnotifications=true\n"), std::string::npos);
}

TEST(HelpPage, ExportHasEightSectionsInOrder) {
    for (const char* language : {"en", "de", "ja"}) {
        L10n::setLanguage(language);
        const std::string text = HelpView::allText();
        SCOPED_TRACE(language);
        const std::string first = "[" + L10n::tr("help.menubar.title") + "]\n" + L10n::tr("help.menubar.text") + "\n\n[";
        EXPECT_EQ(text.rfind(first, 0), 0u);
        const std::string last = "\n\n[" + L10n::tr("help.temp.title") + "]\n" + L10n::tr("help.temp.text");
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);  // no trailing newline
        std::size_t sections = 0;
        for (std::size_t at = text.find("\n\n["); at != std::string::npos; at = text.find("\n\n[", at + 1)) ++sections;
        EXPECT_EQ(sections, 7u);
    }
    L10n::setLanguage("en");
}

}  // namespace

