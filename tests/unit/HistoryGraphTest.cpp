// The pages' history graphs: their texts (figures, what a screen reader hears,
// the tooltip's figure and time), their colours against the page in both
// themes, the CPU page's graph read through its accessible object, and the
// memory and network page in every language.

#include "ui/HistoryGraph.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <limits>
#include <string>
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

TEST(MemoryNetworkPage, ThreeNamedGraphsOverTheirAxesWithTheFiguresUnder) {
    if (!test_display::ready()) GTEST_SKIP() << "no X display for widgets";
    L10n::setLanguage("en");
    metrics_test::RootGuard root{metrics_test::fixture("ht16-coretemp")};
    SystemInfo info;
    PageOf page(info);
    fill_with_long_figures(info);
    page.view.update();

    std::vector<GtkWidget*> graphs;
    drawing_areas(page.view.root, graphs);
    ASSERT_EQ(graphs.size(), 3u);
    const char* names[] = {"Memory in use, last 10 minutes", "Swap in use, last 10 minutes", "Network, last 10 minutes"};
    for (std::size_t i = 0; i < 3; ++i) {
        AtkObject* a = gtk_widget_get_accessible(graphs[i]);
        EXPECT_STREQ(atk_object_get_name(a), names[i]);
        EXPECT_TRUE(gtk_widget_get_has_tooltip(graphs[i])) << names[i];
    }
    EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(graphs[0])),
                 "now 1000G, highest 1000G, average 1000G");
    EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(graphs[2])),
                 "Upload: now 1000M/s, highest 1000M/s, average 1000M/s; "
                 "Download: now 1000M/s, highest 1000M/s, average 1000M/s");

    std::vector<std::string> texts;
    label_texts(page.view.root, texts);
    const std::pair<const char*, long> shown[] = {
        {"−10 min", 3}, {"−5 min", 3}, {"now", 3},              // an axis under each graph
        {"now 1000G, highest 1000G, average 1000G", 2},         // memory and swap
        {"Upload: now 1000M/s, highest 1000M/s, average 1000M/s", 1},
        {"Download: now 1000M/s, highest 1000M/s, average 1000M/s", 1},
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
