#include "warnings/FigureWarning.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "i18n/L10n.h"
#include "warnings/WarningNotifications.h"

using namespace std::chrono_literals;

namespace {

struct Tick {
    std::chrono::seconds at;       // since the first tick
    std::optional<double> value;   // the figure; none when its sensor gave nothing
    bool notify;                   // a notification is due now
    bool above;                    // drawn in the warning colour
};

void run(const char* name, std::optional<double> level, const std::vector<Tick>& ticks) {
    FigureWarning warning;
    warning.setLevel(level);
    const FigureWarning::Clock::time_point start{};
    for (const Tick& tick : ticks) {
        EXPECT_EQ(warning.update(tick.value, start + tick.at), tick.notify) << name << " at " << tick.at.count() << " s";
        EXPECT_EQ(warning.above(), tick.above) << name << " at " << tick.at.count() << " s";
    }
}

}  // namespace

TEST(FigureWarning, CrossingHysteresisAndTheFiveMinuteGap) {
    // The level itself counts as reached; one notification per crossing, and the colour follows the figure.
    run("crossing", 85.0, {{0s, 80.0, false, false}, {2s, 85.0, true, true}, {4s, 90.0, false, true},
                           {6s, 84.0, false, false}});
    // Wavering around the level (never 5 points under it) tells nothing more, though the colour follows.
    run("wavering", 90.0, {{0s, 91.0, true, true}, {2s, 89.0, false, false}, {4s, 91.0, false, true},
                           {400s, 86.0, false, false}, {402s, 92.0, false, true}});
    // Falling 5 points under the level rearms it; a new crossing after 5 minutes warns again.
    run("rearmed", 90.0, {{0s, 95.0, true, true}, {2s, 85.0, false, false}, {300s, 90.5, true, true}});
    // A new crossing within the gap waits for it, and is told when it has passed if still at the level ...
    run("held back", 90.0, {{0s, 95.0, true, true}, {2s, 80.0, false, false}, {60s, 93.0, false, true},
                            {298s, 94.0, false, true}, {300s, 94.0, true, true}, {302s, 94.0, false, true}});
    // ... and forgotten if the figure fell back under level − 5 before.
    run("held back, then gone", 90.0, {{0s, 95.0, true, true}, {2s, 80.0, false, false}, {60s, 93.0, false, true},
                                       {120s, 84.0, false, false}, {400s, 88.0, false, false}});
    // A tick without a figure (the sensor went away) changes nothing.
    run("no figure", 85.0, {{0s, 86.0, true, true}, {2s, std::nullopt, false, true}, {4s, 86.0, false, true}});
    // No level: never above, never told.
    run("off", std::nullopt, {{0s, 100.0, false, false}, {400s, 100.0, false, false}});
}

TEST(FigureWarning, ANewLevelStartsAfresh) {
    FigureWarning warning;
    const FigureWarning::Clock::time_point start{};
    warning.setLevel(90.0);
    EXPECT_TRUE(warning.update(95.0, start));
    // The user lowers the level: the figure is above the new one, and that is news, though not within five
    // minutes of the last notification.
    warning.setLevel(80.0);
    EXPECT_FALSE(warning.above());
    EXPECT_FALSE(warning.update(95.0, start + 10s));
    EXPECT_TRUE(warning.above());
    EXPECT_TRUE(warning.update(95.0, start + 300s));
    warning.setLevel(std::nullopt);
    EXPECT_FALSE(warning.update(95.0, start + 1h));
    EXPECT_FALSE(warning.above());
}

TEST(WarningNotifications, TheMessageSaysTheFigureAsThePanelShowsIt) {
    const std::string before = L10n::currentLanguage();
    L10n::setLanguage("en");
    EXPECT_EQ(WarningNotifications::message(WarnedFigure::cpuPercent, 97.9), "CPU usage has reached 97 %");
    EXPECT_EQ(WarningNotifications::message(WarnedFigure::temperature, 85.0), "CPU temperature has reached 85 °C");
    EXPECT_EQ(WarningNotifications::message(WarnedFigure::memoryPercent, 90.4), "Memory use has reached 90 %");
    EXPECT_EQ(WarningNotifications::message(WarnedFigure::swapPercent, 1e300), "Swap use has reached 1000000 %");
    L10n::setLanguage("tr");
    EXPECT_EQ(WarningNotifications::message(WarnedFigure::swapPercent, 55), "Takas alanı kullanımı %55 düzeyine ulaştı");
    L10n::setLanguage(before);
}
