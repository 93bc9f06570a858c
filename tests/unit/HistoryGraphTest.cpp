// The pages' history graphs: their texts (figures, what a screen reader hears,
// the tooltip's figure and time), their colours against the page in both
// themes, the CPU page's graph read through its accessible object, and the
// memory and network page, its disk rows among it, in every language.

#include "ui/HistoryGraph.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "MetricsTestSupport.h"
#include "TestDisplay.h"
#include "i18n/L10n.h"
#include "label/ReadableColours.h"
#include "metrics/SystemInfo.h"
#include "ui/CPUView.h"
#include "ui/GPUView.h"
#include "ui/MemoryNetworkView.h"
#include "ui/Page.h"

namespace {

// Local time is UTC for the length of a test, so that the tooltip's clock reads the same everywhere.
class UtcClock {
public:
    UtcClock() {
        const char* tz = std::getenv("TZ");
        if (tz) saved = tz;
        had = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcClock() {
        if (had) ::setenv("TZ", saved.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string saved;
    bool had = false;
};

}  // namespace

TEST(HistoryGraphText, FiguresAndDescriptionsInTheirUnits) {
    L10n::setLanguage("en");
    struct Case {
        double value;
        GraphUnit unit;
        const char* text;
    };
    const Case cases[] = {
        {42.4, GraphUnit::Percent, "42%"},
        {99.6, GraphUnit::Percent, "100%"},
        {3.5 * 1073741824.0, GraphUnit::Bytes, "3.5G"},
        {1024.0, GraphUnit::BytesPerSecond, "1.0K/s"},  // the label's padding left off
        {-5, GraphUnit::Bytes, "0M"},                   // never below nothing
    };
    for (const Case& c : cases) EXPECT_EQ(graph_figure_text(c.value, c.unit), c.text) << c.value;

    SeriesStats none;
    EXPECT_EQ(graph_description(none, GraphUnit::Percent), "no figures yet");
    SeriesStats some{3, 12.0, 80.0, 31.2};
    EXPECT_EQ(graph_description(some, GraphUnit::Percent), "now 12%, highest 80%, average 31%");
    some.current = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(graph_description(some, GraphUnit::Percent), "now –, highest 80%, average 31%")
        << "an unknown current figure is no zero";
    L10n::setLanguage("de");
    EXPECT_EQ(graph_description({3, 12.0, 80.0, 31.2}, GraphUnit::Percent), "jetzt 12%, höchstens 80%, im Mittel 31%");
    L10n::setLanguage("en");
}

TEST(HistoryGraphText, TooltipGivesTheFigureAndTheTimeOfThePointUnderThePointer) {
    L10n::setLanguage("en");
    UtcClock utc;
    History h(0, 0, 2000);
    const SeriesView before = h.series(HistoryFigure::CpuTotal);
    EXPECT_EQ(graph_tooltip(h, before, 299, GraphUnit::Percent), "no figures yet");

    const std::int64_t noon = 1'700'049'600;  // 2023-11-15 12:00:00 UTC
    h.beginTick(0, noon - 4);
    h.set(HistoryFigure::CpuTotal, 10);
    h.beginTick(2000, noon - 2);  // not available at this tick
    h.beginTick(4000, noon);
    h.set(HistoryFigure::CpuTotal, 55);
    const SeriesView s = h.series(HistoryFigure::CpuTotal);
    EXPECT_EQ(graph_tooltip(h, s, 299, GraphUnit::Percent), "55% at 12:00:00");
    EXPECT_EQ(graph_tooltip(h, s, 298, GraphUnit::Percent), "not measured at 11:59:58");
    EXPECT_EQ(graph_tooltip(h, s, 297, GraphUnit::Percent), "10% at 11:59:56");
    EXPECT_EQ(graph_tooltip(h, s, 0, GraphUnit::Percent), "not measured at 11:50:02") << "ten minutes back";
    EXPECT_EQ(graph_tooltip(h, s, 300, GraphUnit::Percent), "no figures yet") << "past the newest point";
}

TEST(HistoryGraphColours, TheLinesStandOutFromThePageInBothThemes) {
    // The light page is the toolkit theme's (Adwaita's window colour, or white in others); the dark one ours.
    const Rgb lightPages[] = {parse_colour("#F6F5F4"), parse_colour("#FFFFFF")};
    const Rgb darkPage = parse_colour("#2D2D2D");
    for (const Rgb& page : lightPages) {
        EXPECT_GE(contrast_ratio(graph_colour(false), page), 3.0) << colour_text(page);
        EXPECT_GE(contrast_ratio(graph_second_colour(false), page), 3.0) << colour_text(page);
    }
    EXPECT_GE(contrast_ratio(graph_colour(true), darkPage), 3.0);
    EXPECT_GE(contrast_ratio(graph_second_colour(true), darkPage), 3.0);
    EXPECT_NE(graph_colour(false), graph_second_colour(false));
}

TEST(HistoryGraphWidget, TheCpuPagesGraphIsNamedAndDescribedWithTheNewestFigures) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    L10n::setLanguage("en");
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    SystemInfo info;
    CPUView view(info);
    info.updateFast(0, 1);
    info.history.set(HistoryFigure::CpuTotal, 20);
    info.updateFast(2000, 3);
    info.history.set(HistoryFigure::CpuTotal, 60);
    view.update();

    GtkWidget* graph = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(view.root));
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_DRAWING_AREA(c->data)) graph = GTK_WIDGET(c->data);
    g_list_free(children);
    ASSERT_NE(graph, nullptr) << "the graph sits on the page itself, above the bars";
    AtkObject* accessible = gtk_widget_get_accessible(graph);
    EXPECT_STREQ(atk_object_get_name(accessible), "CPU usage, last 10 minutes");
    EXPECT_STREQ(atk_object_get_description(accessible), "now 60%, highest 60%, average 40%");
    EXPECT_TRUE(gtk_widget_get_has_tooltip(graph));
    g_object_ref_sink(view.root);
    gtk_widget_destroy(view.root);
    g_object_unref(view.root);
}

namespace {

// The drawing areas of a page, depth first.
void drawing_areas(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    if (GTK_IS_DRAWING_AREA(widget)) out.push_back(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) drawing_areas(GTK_WIDGET(c->data), out);
    g_list_free(children);
}

void label_texts(GtkWidget* widget, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(widget)) out.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) label_texts(GTK_WIDGET(c->data), out);
    g_list_free(children);
}

// Two ticks whose figures give the longest texts the page can show: four-digit memory, swap and rates.
void fill_with_long_figures(SystemInfo& info) {
    for (std::int64_t tick = 0; tick < 2; ++tick) {
        info.updateFast(tick * 2000, 1'700'000'000 + tick * 2);
        const double big = 1000.0 * 1073741824.0;
        info.history.set(HistoryFigure::MemoryUsed, big);
        info.history.set(HistoryFigure::SwapUsed, big);
        info.history.set(HistoryFigure::NetworkUp, 1000.0 * 1048576.0);
        info.history.set(HistoryFigure::NetworkDown, 1000.0 * 1048576.0);
        info.history.set(HistoryFigure::DiskRead, 1000.0 * 1048576.0);
        info.history.set(HistoryFigure::DiskWrite, 1000.0 * 1048576.0);
    }
}

class PageOf {
public:
    explicit PageOf(SystemInfo& info) : view(info) { g_object_ref_sink(view.root); }
    ~PageOf() {
        gtk_widget_destroy(view.root);
        g_object_unref(view.root);
    }
    MemoryNetworkView view;
};

}  // namespace

TEST(MemoryNetworkPage, FourNamedGraphsOverTheirAxesWithTheFiguresUnder) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    L10n::setLanguage("en");
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    SystemInfo info;
    PageOf page(info);
    fill_with_long_figures(info);
    page.view.update();

    std::vector<GtkWidget*> graphs;
    drawing_areas(page.view.root, graphs);
    ASSERT_EQ(graphs.size(), 4u);
    const char* names[] = {"Memory in use, last 10 minutes", "Swap in use, last 10 minutes", "Network, last 10 minutes",
                           "Disk, last 10 minutes"};
    for (std::size_t i = 0; i < 4; ++i) {
        AtkObject* a = gtk_widget_get_accessible(graphs[i]);
        EXPECT_STREQ(atk_object_get_name(a), names[i]);
        EXPECT_TRUE(gtk_widget_get_has_tooltip(graphs[i])) << names[i];
    }
    EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(graphs[0])),
                 "now 1000G, highest 1000G, average 1000G");
    EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(graphs[2])),
                 "Upload: now 1000M/s, highest 1000M/s, average 1000M/s; "
                 "Download: now 1000M/s, highest 1000M/s, average 1000M/s");
    EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(graphs[3])),
                 "Read: now 1000M/s, highest 1000M/s, average 1000M/s; "
                 "Write: now 1000M/s, highest 1000M/s, average 1000M/s");

    std::vector<std::string> texts;
    label_texts(page.view.root, texts);
    const std::pair<const char*, long> shown[] = {
        {"−10 min", 4}, {"−5 min", 4}, {"now", 4},              // an axis under each graph
        {"now 1000G, highest 1000G, average 1000G", 2},         // memory and swap
        {"Upload: now 1000M/s, highest 1000M/s, average 1000M/s", 1},
        {"Download: now 1000M/s, highest 1000M/s, average 1000M/s", 1},
        {"Read: now 1000M/s, highest 1000M/s, average 1000M/s", 1},
        {"Write: now 1000M/s, highest 1000M/s, average 1000M/s", 1},
    };
    for (const auto& [text, times] : shown) EXPECT_EQ(std::count(texts.begin(), texts.end(), text), times) << text;
}

TEST(MemoryNetworkPage, EveryLanguageFitsThePagesWidthWithNothingCut) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    SystemInfo info;
    fill_with_long_figures(info);
    const int width = page_info(Page::memoryNetwork).width;
    for (const L10n::LanguageInfo& language : L10n::available()) {
        L10n::setLanguage(language.code);
        PageOf page(info);
        page.view.update();
        // Names and axes neither wrap nor ellipsize: their smallest width is all of their text, so the
        // page's smallest width within its own is every one of them whole (the figures lines wrap, whole).
        int smallest = 0, natural = 0;
        gtk_widget_get_preferred_width(page.view.root, &smallest, &natural);
        EXPECT_LE(smallest, width) << language.code;
        std::vector<std::string> texts;
        label_texts(page.view.root, texts);
        for (const std::string& text : texts) EXPECT_EQ(text.find("history."), std::string::npos) << language.code;
    }
    L10n::setLanguage("en");
}

namespace {

// The texts of the rows under the disk graph: the labels that follow the write figures.
std::vector<std::string> disk_rows(GtkWidget* root) {
    std::vector<std::string> texts;
    label_texts(root, texts);
    const auto write = std::find_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.rfind("Write: ", 0) == 0; });
    return write == texts.end() ? std::vector<std::string>{} : std::vector<std::string>(write + 1, texts.end());
}

// The label that shows `text`, or null.
GtkWidget* label_showing(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget))) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next) found = label_showing(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

// A /proc/diskstats line with the given sector counters and every other field 0.
std::string diskstats_line(const std::string& name, unsigned long sectorsRead, unsigned long sectorsWritten) {
    return "   8       0 " + name + " 0 0 " + std::to_string(sectorsRead) + " 0 0 0 " + std::to_string(sectorsWritten) +
           " 0 0 0 0 0 0 0 0 0 0\n";
}

}  // namespace

// The fixture's whole disks (sda, sdb, sdc, nvme0n1; not the partitions, dm-0, md0 or the virtual devices) as
// rows of their own rates; a disk that comes or goes changes its own row only.
TEST(MemoryNetworkPage, EachWholeDiskHasARowOfItsOwnRates) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    L10n::setLanguage("en");
    metrics_test::TempTree tree;
    std::filesystem::copy(metrics_test::fixture("disks"), tree.root(), std::filesystem::copy_options::recursive);
    tree.write("/sys/block/sdd/size", "1000\n");  // a USB stick, not plugged in yet
    metrics_test::RootGuard root{tree.root()};
    SystemInfo info;
    PageOf page(info);
    const auto tick = [&](std::int64_t n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));  // no rate of less than 0.1 s is taken
        info.updateFast(n * 2000, 1'700'000'000 + n * 2);
        page.view.update();
    };
    tick(0);
    EXPECT_EQ(disk_rows(page.view.root),
              (std::vector<std::string>{"sda: read 0K/s, write 0K/s", "sdb: read 0K/s, write 0K/s",
                                        "sdc: read 0K/s, write 0K/s", "nvme0n1: read 0K/s, write 0K/s"}));
    GtkWidget* sdc = label_showing(page.view.root, "sdc: read 0K/s, write 0K/s");
    ASSERT_NE(sdc, nullptr);

    // sda goes, sdd comes between sdc and nvme0n1, and sdc writes: its row is rewritten in place.
    tree.write("/proc/diskstats", diskstats_line("sdb", 1000, 2000) + diskstats_line("sdc", 1000, 2000 + 2048000) +
                                      diskstats_line("sdd", 10, 10) + diskstats_line("nvme0n1", 1000000, 3000000));
    tick(1);
    std::vector<std::string> rows = disk_rows(page.view.root);
    ASSERT_EQ(rows.size(), 3u) << "sdd adds nothing of its past: it gets its row at the next tick";
    EXPECT_EQ(rows[0], "sdb: read 0K/s, write 0K/s");
    EXPECT_EQ(rows[1].rfind("sdc: read 0K/s, write ", 0), 0u) << rows[1];
    EXPECT_NE(rows[1], "sdc: read 0K/s, write 0K/s") << "a gigabyte written shows";
    EXPECT_EQ(rows[2], "nvme0n1: read 0K/s, write 0K/s");
    EXPECT_EQ(label_showing(page.view.root, rows[1]), sdc) << "the row is rewritten, not made anew";

    tick(2);
    rows = disk_rows(page.view.root);
    EXPECT_EQ(rows, (std::vector<std::string>{"sdb: read 0K/s, write 0K/s", "sdc: read 0K/s, write 0K/s",
                                              "sdd: read 0K/s, write 0K/s", "nvme0n1: read 0K/s, write 0K/s"}))
        << "the new disk in the kernel's order";
    EXPECT_EQ(label_showing(page.view.root, rows[1]), sdc);
}

// The popup opens this page at its smallest height: that is all of it with a few disks, and with many it
// stops at 640 pixels and scrolls rather than run off a 1280x800 screen.
TEST(MemoryNetworkPage, AsHighAsItsContentUpToAScreenThenItScrolls) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    L10n::setLanguage("en");
    for (const int disks : {2, 30}) {
        SCOPED_TRACE(disks);
        metrics_test::TempTree tree;
        std::string diskstats;
        for (int i = 0; i < disks; ++i) {
            const std::string name = "sd" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26);
            tree.write("/sys/block/" + name + "/size", "1000\n");
            diskstats += diskstats_line(name, 0, 0);
        }
        tree.write("/proc/diskstats", diskstats);
        metrics_test::RootGuard root{tree.root()};
        SystemInfo info;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        info.updateFast(0, 1'700'000'000);
        MemoryNetworkView view(info);
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 340, 1);
        gtk_container_add(GTK_CONTAINER(window), view.root);
        gtk_widget_show_all(window);
        // The toolkit sizes the page over several main-loop turns (a resize is queued, then laid out); a
        // loaded machine spreads them out, so wait until the height holds still for a while.
        const auto settle = [&view] {
            int last = -1, still = 0;
            for (int i = 0; i < 400 && still < 10; ++i) {
                while (gtk_events_pending()) gtk_main_iteration();
                const int now = gtk_widget_get_allocated_height(view.root);
                still = now == last ? still + 1 : 0;
                last = now;
                g_usleep(2000);
            }
        };
        settle();
        view.update();
        settle();
        ASSERT_EQ(disk_rows(view.root).size(), static_cast<std::size_t>(disks));
        GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view.root));
        const int height = gtk_widget_get_allocated_height(view.root);
        if (disks == 2) {
            EXPECT_LT(height, 640);
            EXPECT_LE(gtk_adjustment_get_upper(scroll), gtk_adjustment_get_page_size(scroll) + 1) << "nothing hidden";
        } else {
            EXPECT_EQ(height, 640);
            EXPECT_GT(gtk_adjustment_get_upper(scroll), gtk_adjustment_get_page_size(scroll) + 100) << "it scrolls";
        }
        gtk_widget_destroy(window);
    }
}

TEST(HistoryGraphWidget, TheGpuPageHasOneGraphPerCardAndNoneWithoutACard) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    L10n::setLanguage("en");
    metrics_test::TempTree empty;
    for (const std::string& machine : {metrics_test::fixture("gpu-amd"), empty.root()}) {
        metrics_test::RootGuard root{machine};
        SystemInfo info;
        GPUView view(info);
        g_object_ref_sink(view.root);
        info.updateFast(0, 1);
        view.update();
        std::vector<std::string> named;
        std::vector<GtkWidget*> areas;
        drawing_areas(view.root, areas);
        for (GtkWidget* area : areas) {
            const char* name = atk_object_get_name(gtk_widget_get_accessible(area));
            if (name && gtk_widget_get_has_tooltip(area) && gtk_widget_is_visible(area)) named.emplace_back(name);
        }
        const bool card = machine != empty.root();
        SCOPED_TRACE(machine);
        if (card) {
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named[0], info.gpuService.gpuList.front().name + " usage, last 10 minutes");
        } else {
            EXPECT_TRUE(named.empty()) << "the placeholder has no figures to draw";
        }
        gtk_widget_destroy(view.root);
        g_object_unref(view.root);
    }
}
