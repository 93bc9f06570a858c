/*
 * Checks the ring buffers that keep about ten minutes of each figure, first on their own and then
 * as the sampler fills them. A tick is opened with its monotonic and wall-clock times, and figures
 * are then set into that open point. A point nobody sets stays NaN, which the helpers below turn
 * into an empty optional. Reads go through a view of two spans, older then newer, so a wrapped
 * ring still reads oldest first. The sampler tests point the root at a fixture or temporary tree
 * before building SystemInfo, then compare the newest points with the fields it exposes.
 */
#include "metrics/History.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MetricsTestSupport.h"
#include "metrics/SystemInfo.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {

// The points of a series oldest first, gaps as empty optionals.
std::vector<std::optional<float>> points(const SeriesView& view) {
    // NaN is unequal even to itself, so raw floats could not be compared with EXPECT_EQ. Empty
    // optionals do compare equal, which lets whole expected series, gaps included, be written as
    // plain vectors.
    std::vector<std::optional<float>> out;
    for (std::size_t i = 0; i < view.size(); ++i) {
        const float p = view.at(i);
        out.push_back(std::isnan(p) ? std::nullopt : std::optional<float>(p));
    }
    return out;
}

// The last `n` points of a series.
std::vector<std::optional<float>> newest(const SeriesView& view, std::size_t n) {
    std::vector<std::optional<float>> all = points(view);
    // `n` must not exceed the view's size, or the first iterator would lie before the start of the
    // vector.
    return {all.end() - static_cast<std::ptrdiff_t>(n), all.end()};
}

// Typed as an optional rather than a bare nullopt, so that `std::vector{gap}` deduces a vector of
// optional floats and matches what the helpers return.
constexpr std::optional<float> gap = std::nullopt;

}  // namespace

TEST(HistoryCapacity, TenMinutesAtTheTickWithinBounds) {
    struct Case {
        unsigned intervalMs;
        std::size_t points;
        const char* rule;
    };
    // The expected count is 600,000 ms divided by the interval, held between 30 and 1200. At 2000
    // ms that is 300; at 100 ms it would be 6000 and is cut to 1200; at 60,000 ms it would be 10
    // and is raised to 30.
    const Case cases[] = {
        {2000, 300, "the default tick"},
        {1000, 600, "a faster tick keeps ten minutes"},
        {3000, 200, "a slower one too"},
        {500, 1200, "the finest tick kept whole"},
        {100, 1200, "finer ticks are bounded: a shorter span, not more memory"},
        {0, 1200, "no interval is the bound, not a division by zero"},
        {20000, 30, "the coarsest tick kept whole"},
        {60000, 30, "coarser ticks still get enough points to draw"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(History::capacity_for(c.intervalMs), c.points) << c.rule;
        // The static calculation, the built object and the length of a view must agree, and a view
        // has its full length before any tick.
        const History h(4, 1, c.intervalMs);
        EXPECT_EQ(h.capacity(), c.points) << c.rule;
        EXPECT_EQ(h.series(HistoryFigure::CpuTotal).size(), c.points) << c.rule;
    }
}

TEST(HistoryRings, StartAsGapsAndWrapKeepingTheNewestPointsOldestFirst) {
    History h(2, 1, 20000);  // 30 points
    ASSERT_EQ(h.capacity(), 30u);
    for (const auto& p : points(h.series(HistoryFigure::MemoryUsed))) EXPECT_EQ(p, gap) << "nothing sampled yet";

    // Ticks 0 to 44 go into 30 points, so 0 to 14 are overwritten and the oldest left is 15. CPU 1
    // gets falling values, ending at 100 - 44 = 56, so a mix-up between two rings would show.
    for (int tick = 0; tick < 45; ++tick) {
        h.beginTick(tick * 20000LL, 1000 + tick);
        h.set(HistoryFigure::CpuTotal, tick);
        h.set(h.cpuSeries(1), 100 - tick);
    }
    const SeriesView total = h.series(HistoryFigure::CpuTotal);
    ASSERT_EQ(total.size(), 30u);
    EXPECT_EQ(total.older.size() + total.newer.size(), 30u);
    EXPECT_FALSE(total.older.empty() || total.newer.empty()) << "45 points into 30 wrapped part-way round";
    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(total.at(i), 15.0f + static_cast<float>(i));
    EXPECT_EQ(total.newest(), 44.0f);
    EXPECT_EQ(h.series(h.cpuSeries(1)).newest(), 56.0f);
    EXPECT_EQ(h.newestWallSeconds(), 1044);

    // Exactly round once more: the write position back where it began.
    for (int tick = 45; tick < 75; ++tick) {
        // Thirty more ticks replace every point of the total, leaving 45 to 74. This is the
        // boundary case where a full ring could be mistaken for an empty one or read from the
        // wrong end.
        h.beginTick(tick * 20000LL, 1000 + tick);
        h.set(HistoryFigure::CpuTotal, tick);
    }
    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(h.series(HistoryFigure::CpuTotal).at(i), 45.0f + static_cast<float>(i));
}

TEST(HistoryRings, BoundedToOneBlockThatTicksNeverGrowOrMove) {
    History h(16, 1, 2000);
    const std::size_t rings = kHistoryFixedSeries + 16 + 1;
    EXPECT_EQ(h.size(), rings);
    EXPECT_EQ(h.bytes(), rings * 300 * sizeof(float));
    // Taken before any tick, while the older span still begins at the start of the ring. After
    // wrapping, that address must be the start of one of the two spans, or the storage has moved.
    const float* first = h.series(HistoryFigure::CpuTotal).older.data();
    for (int tick = 0; tick < 5000; ++tick) {
        // Lateness runs from 0 to 600 ms, so successive ticks are 2100 ms apart, or 1400 ms when
        // the cycle starts over. Both are nearest to one interval, so no tick may be skipped or
        // merged.
        h.beginTick(tick * 2000LL + (tick % 7) * 100, tick);  // a timer that is a little late now and then
        for (std::size_t r = 0; r < h.size(); ++r) h.set(r, tick);
    }
    EXPECT_EQ(h.bytes(), rings * 300 * sizeof(float));
    const SeriesView total = h.series(HistoryFigure::CpuTotal);
    EXPECT_TRUE(total.older.data() == first || total.newer.data() == first) << "the same block, read in place";
    for (const auto& p : points(total)) EXPECT_NE(p, gap) << "a late timer is no missed tick";
}

TEST(HistoryRings, RingsThatDoNotExistReadEmptyAndIgnoreWrites) {
    History h(2, 1, 2000);
    // An index that does not exist maps to size(), one past the last ring. Callers can pass it
    // straight on: reading it gives an empty view and writing to it does nothing.
    EXPECT_EQ(h.cpuSeries(2), h.size());
    EXPECT_EQ(h.gpuSeries(1), h.size());
    EXPECT_EQ(h.series(h.cpuSeries(2)).size(), 0u);
    EXPECT_TRUE(std::isnan(h.series(h.size()).newest()));
    h.set(HistoryFigure::CpuTotal, 50);  // before the first tick: no open point
    EXPECT_EQ(newest(h.series(HistoryFigure::CpuTotal), 1), (std::vector{gap}));
    h.beginTick(0, 0);
    h.set(h.size(), 1);  // out of range: nothing written anywhere
    h.set(h.gpuSeries(0), 40);
    EXPECT_EQ(newest(h.series(h.gpuSeries(0)), 1), (std::vector<std::optional<float>>{40.0f}));
    EXPECT_EQ(newest(h.series(h.cpuSeries(1)), 1), (std::vector{gap}));
}

// Each row: the times of the ticks after a first one at 0 (2000 ms interval), each giving the value 1, 2, …
// (or none: the figure was unavailable), and the newest points that must follow.
TEST(HistoryGaps, MissedTicksAndMissingFiguresAreGapsNotZerosOrRepeats) {
    struct Tick {
        std::int64_t atMs;
        std::optional<float> value;
    };
    struct Case {
        const char* rule;
        std::vector<Tick> ticks;
        std::vector<std::optional<float>> newestPoints;
    };
    // The time since the last reading, rounded to whole intervals, decides how many points open.
    // 3100 ms is 1.55 intervals, so two open and the first stays a gap; 2000 to 12,000 ms is five,
    // hence four gaps before the new value. 2000 to 2500 ms is a quarter, so the same point is
    // opened again and cleared, which is why a missing second figure leaves a gap and not the old
    // value.
    const Case cases[] = {
        {"a figure unavailable for one tick", {{2000, gap}, {4000, 3.0f}}, {0.0f, gap, 3.0f}},
        {"on time", {{2000, 1.0f}, {4000, 2.0f}}, {0.0f, 1.0f, 2.0f}},
        {"a timer late by less than half a tick", {{2900, 1.0f}, {4800, 2.0f}}, {0.0f, 1.0f, 2.0f}},
        {"late by more than half a tick: one missed", {{3100, 1.0f}}, {0.0f, gap, 1.0f}},
        {"a short suspend: the ticks it slept through", {{2000, 1.0f}, {12000, 2.0f}},
         {0.0f, 1.0f, gap, gap, gap, gap, 2.0f}},
        {"a second reading within the same tick replaces the first", {{2000, 1.0f}, {2500, 5.0f}, {4000, 2.0f}},
         {0.0f, 5.0f, 2.0f}},
        {"a second reading that finds the figure gone leaves a gap", {{2000, 1.0f}, {2500, gap}}, {0.0f, gap}},
        {"a clock that went back counts as one tick", {{2000, 1.0f}, {1000, 2.0f}, {3000, 3.0f}},
         {0.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        History h(0, 0, 2000);
        h.beginTick(0, 0);
        // The first tick writes 0, which is why each expected list starts with 0.0: a real zero
        // must stay distinct from a gap.
        h.set(HistoryFigure::Temperature, 0.0);
        for (const Tick& t : c.ticks) {
            // The wall time stays 0 throughout, so only the monotonic time can account for the
            // gaps.
            h.beginTick(t.atMs, 0);
            if (t.value) h.set(HistoryFigure::Temperature, *t.value);
        }
        EXPECT_EQ(newest(h.series(HistoryFigure::Temperature), c.newestPoints.size()), c.newestPoints) << c.rule;
        // Reads one point further back than expected. A gap there shows that no extra point was
        // opened, which comparing the tail alone would miss.
        EXPECT_EQ(newest(h.series(HistoryFigure::Temperature), c.newestPoints.size() + 1).front(), gap)
            << c.rule << ": nothing before the first tick";
    }
}

TEST(HistoryGaps, ASleepLongerThanTheSpanLeavesOnlyTheNewPoint) {
    History h(1, 0, 2000);
    for (int tick = 0; tick < 400; ++tick) {
        h.beginTick(tick * 2000LL, 0);
        h.set(h.cpuSeries(0), 7);
    }
    // An hour is 1800 intervals, six times the 300 points held, so every earlier 7 must be cleared
    // and none may survive from the previous round.
    h.beginTick(399 * 2000LL + 3'600'000, 0);  // an hour asleep
    h.set(h.cpuSeries(0), 9);
    std::vector<std::optional<float>> expected(300, gap);
    expected.back() = 9.0f;
    EXPECT_EQ(points(h.series(h.cpuSeries(0))), expected);
}

TEST(HistoryStats, CurrentHighestAndAverageOverTheSampledPointsOnly) {
    struct Case {
        const char* rule;
        std::vector<std::optional<float>> values;  // one a tick, oldest first
        std::size_t samples;
        std::optional<double> current;
        double highest, average;
    };
    // With 10, gap, 30 the average is 40 / 2 = 20, not 40 / 3. With 10, 50, gap the highest and
    // average remain 50 and 30, but the current figure is NaN because the newest point was not
    // measured. With no samples, highest and average are 0.
    const Case cases[] = {
        {"nothing sampled", {}, 0, std::nullopt, 0, 0},
        {"only gaps", {gap, gap}, 0, std::nullopt, 0, 0},
        {"gaps are not zeros in the average", {10.0f, gap, 30.0f}, 2, 30.0, 30, 20},
        {"the newest a gap: no current figure", {10.0f, 50.0f, gap}, 2, std::nullopt, 50, 30},
        {"a flat line", {4.0f, 4.0f, 4.0f}, 3, 4.0, 4, 4},
    };
    for (const Case& c : cases) {
        History h(0, 0, 2000);
        std::int64_t at = 0;
        for (const auto& v : c.values) {
            h.beginTick(at, 0);
            // Time advances for missing values too, so each one becomes an opened point without a
            // figure.
            at += 2000;
            if (v) h.set(HistoryFigure::NetworkUp, *v);
        }
        const SeriesStats s = series_stats(h.series(HistoryFigure::NetworkUp));
        EXPECT_EQ(s.samples, c.samples) << c.rule;
        if (c.current) {
            EXPECT_DOUBLE_EQ(s.current, *c.current) << c.rule;
        } else {
            EXPECT_TRUE(std::isnan(s.current)) << c.rule;
        }
        EXPECT_DOUBLE_EQ(s.highest, c.highest) << c.rule;
        EXPECT_DOUBLE_EQ(s.average, c.average) << c.rule;
    }
}

TEST(HistoryFromTheSampler, EveryFastUpdateWritesEachFigureItRead) {
    // Stands before SystemInfo so that its constructor already reads the fixture: the 16 CPUs are
    // expected before the first update. Being declared first, it is also destroyed last.
    RootGuard root{fixture("ht16-coretemp")};
    SystemInfo info;  // no popup, no callback: the rings run all the same
    ASSERT_EQ(info.history.cpuCount(), 16u);
    EXPECT_EQ(info.history.capacity(), History::capacity_for(SystemInfo::fastIntervalMs()));
    info.updateFast(10'000, 1'700'000'000);
    info.updateFast(12'000, 1'700'000'002);
    const History& h = info.history;
    EXPECT_EQ(h.newestWallSeconds(), 1'700'000'002);
    EXPECT_EQ(h.series(HistoryFigure::Temperature).newest(), 45.5f);
    // The rings hold floats, so the sampler's figure is narrowed the same way before an exact
    // comparison.
    EXPECT_EQ(h.series(HistoryFigure::CpuTotal).newest(), static_cast<float>(info.cpuUsage));
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(h.series(h.cpuSeries(i)).newest(), static_cast<float>(info.cores[i].usage)) << "CPU " << i;
    EXPECT_EQ(h.series(HistoryFigure::MemoryUsed).newest(),
              static_cast<float>(info.memory.total - info.memory.available));
    EXPECT_EQ(h.series(HistoryFigure::SwapUsed).newest(), static_cast<float>(info.memory.swapUsed));
    EXPECT_EQ(h.series(HistoryFigure::NetworkDown).newest(), 0.0f) << "a real rate of nothing, not a gap";
    EXPECT_EQ(newest(h.series(HistoryFigure::Temperature), 3).front(), gap) << "two ticks, two points";
}

TEST(HistoryFromTheSampler, FiguresThatCannotBeReadAreGaps) {
    TempTree tree;  // an empty machine: no /proc/stat, no meminfo, no sensor
    RootGuard root{tree.root()};
    SystemInfo info;
    info.updateFast(0, 0);
    const History& h = info.history;
    for (HistoryFigure f : {HistoryFigure::CpuTotal, HistoryFigure::Temperature, HistoryFigure::MemoryUsed,
                            HistoryFigure::SwapUsed})
        EXPECT_TRUE(std::isnan(h.series(f).newest())) << static_cast<int>(f);
    // Runs over however many GPU rings there are, so it holds with a placeholder or with none.
    for (std::size_t g = 0; g < h.gpuCount(); ++g)
        EXPECT_TRUE(std::isnan(h.series(h.gpuSeries(g)).newest())) << "the no-GPU placeholder has no figure";
}

// The disk rings take the sampler's own disk figure, the sum of the whole disks, tick by tick.
TEST(HistoryFromTheSampler, DiskReadAndWriteAreTheFastTicksDiskFigure) {
    // The fixture is copied because the test rewrites /proc/diskstats between the two updates.
    TempTree tree;
    std::filesystem::copy(fixture("disks"), tree.root(), std::filesystem::copy_options::recursive);
    RootGuard root{tree.root()};
    SystemInfo info;
    // A rate needs two readings. The first update already gives 0 and not a gap, so the earlier
    // reading comes from constructing SystemInfo, and the wait has to fall between the two.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the service keeps no rate of less than 0.1 s
    info.updateFast(0, 1);
    const History& h = info.history;
    EXPECT_EQ(h.series(HistoryFigure::DiskRead).newest(), 0.0f) << "nothing moved: a rate of nothing, not a gap";
    EXPECT_EQ(h.series(HistoryFigure::DiskWrite).newest(), 0.0f);

    // sda reads 2,000 sectors more and nvme0n1 writes 8,000 more; its partition, dm-0 and loop0 move too
    // and must not count.
    tree.write("/proc/diskstats",
               "   7       0 loop0 1000 0 900000 10 0 0 5000 0 0 10 10 0 0 0 0 0 0\n"
               "   8       0 sda 20000 500 4002000 900 30000 800 6000000 1200 0 5000 2100 0 0 0 0 100 30\n"
               "   8      16 sdb 100 0 1000 1 200 0 2000 2 0 3 3 0 0 0 0 0 0\n"
               "   8      32 sdc 100 0 1000 1 200 0 2000 2 0 3 3 0 0 0 0 0 0\n"
               " 259       0 nvme0n1 5000 0 1000000 100 6000 0 3008000 200 0 300 300 0 0 0 0 0 0\n"
               " 259       1 nvme0n1p1 5000 0 1000000 100 6000 0 3008000 200 0 300 300 0 0 0 0 0 0\n"
               " 253       0 dm-0 19000 0 3992000 900 29000 0 5990000 1300 0 4990 2200 0 0 0 0 0 0\n");
    // The rates depend on real elapsed time, not on the tick times passed to updateFast, so the
    // test has to wait here as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    info.updateFast(2000, 3);
    // Both rates must be above zero before going on: the ratio below divides by the read rate, and
    // two zeros would make the ring comparisons prove nothing. The expected ratio is 8,000 / 2,000
    // sectors = 4.
    ASSERT_GT(info.disk.read, 0.0);
    ASSERT_GT(info.disk.write, 0.0);
    EXPECT_EQ(h.series(HistoryFigure::DiskRead).newest(), static_cast<float>(info.disk.read));
    EXPECT_EQ(h.series(HistoryFigure::DiskWrite).newest(), static_cast<float>(info.disk.write));
    // Both ticks' time apart is the same for the two figures, so their ratio is that of the sectors.
    EXPECT_NEAR(info.disk.write / info.disk.read, 4.0, 1e-9);
    EXPECT_EQ(newest(h.series(HistoryFigure::DiskWrite), 3).front(), gap) << "two ticks, two points";
}
