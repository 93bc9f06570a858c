// The pages' history graphs: their texts (figures, what a screen reader hears,
// the tooltip's figure and time), their colours against the page in both
// themes, and the CPU page's graph read through its accessible object.

#include "ui/HistoryGraph.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <limits>
#include <string>

#include "MetricsTestSupport.h"
#include "TestDisplay.h"
#include "i18n/L10n.h"
#include "label/ReadableColours.h"
#include "metrics/SystemInfo.h"
#include "ui/CPUView.h"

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
