/*
 * Feeds hand-written /proc and /sys trees to the CPU metrics and checks the line parsers, the
 * smoothing and the CPUService object built on them. RootGuard redirects the file root and has to
 * be in place before a CPUService is constructed, because the constructor already reads the model
 * name and a first sample. Each later getPerCoreUsage call reads /proc/stat again and compares it
 * with the sample before, so the tests rewrite that file between calls. getAverageUsage reports on
 * the last readable sample and takes none itself.
 */
#include "metrics/CPUService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetricsTestSupport.h"
#include "i18n/L10n.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {

// One per-CPU line: busy jiffies go to user, the rest to idle.
std::string cpuLine(int cpu, unsigned long busy, unsigned long idle) {
    // The fourth counter is idle, so the two zeros in between are nice and system. Between two
    // samples the raw usage is the growth of busy divided by the growth of both.
    return "cpu" + std::to_string(cpu) + " " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
}

// /proc/stat with an aggregate line that must never count as a CPU.
std::string statFile(const std::vector<std::pair<unsigned long, unsigned long>>& cpus) {
    // The large numbers make a mistake visible: counted as a CPU, this line would add an entry and
    // shift every position after it.
    std::string text = "cpu  999999 0 0 999999 0 0 0 0 0 0\n";
    for (std::size_t i = 0; i < cpus.size(); ++i) text += cpuLine(static_cast<int>(i), cpus[i].first, cpus[i].second);
    return text + "intr 12345 0 0\nctxt 5678\n";
}

std::vector<double> usages(const std::vector<CoreUsage>& cores) {
    std::vector<double> out;
    for (const CoreUsage& c : cores) out.push_back(c.usage);
    return out;
}

}  // namespace

TEST(CPUParse, PerCpuLinesAndCounters) {
    EXPECT_TRUE(is_per_cpu_line("cpu0 1 2 3"));
    EXPECT_TRUE(is_per_cpu_line("cpu15 1 2 3"));
    EXPECT_FALSE(is_per_cpu_line("cpu  1 2 3")) << "the aggregate line";
    EXPECT_FALSE(is_per_cpu_line("cpu"));
    EXPECT_FALSE(is_per_cpu_line("intr 1 2"));

    CPUService::CpuTimes t = parse_cpu_times("cpu3 1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ((std::vector<std::uint64_t>{t.user, t.nice, t.system, t.idle, t.iowait, t.irq, t.softirq, t.steal}),
              (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}))
        << "guest counters after steal are not read";
    // Active time is 1+2+3+6+7+8 = 27. Idle 4 and iowait 5 enter only the total, which is 36.
    EXPECT_EQ(t.active(), 1u + 2 + 3 + 6 + 7 + 8);
    EXPECT_EQ(t.total(), t.active() + 4 + 5);

    CPUService::CpuTimes shortLine = parse_cpu_times("cpu3 1 2 3");
    EXPECT_EQ(shortLine.system, 3u);
    EXPECT_EQ(shortLine.idle, 0u) << "missing counters are 0";
    // Parsing stops at the x; the 3 behind it must not slide into nice or system.
    CPUService::CpuTimes bad = parse_cpu_times("cpu3 1 x 3");
    EXPECT_EQ(bad.user, 1u);
    EXPECT_EQ(bad.system, 0u) << "an unreadable counter leaves the rest at 0";
}

TEST(CPUParse, ModelNameAndFirstSibling) {
    // The single space after the colon goes, while trailing spaces stay.
    EXPECT_EQ(parse_model_name("model name\t: AMD Ryzen 5 5500U  "), "AMD Ryzen 5 5500U  ") << "nothing else is trimmed";
    EXPECT_EQ(parse_model_name("model name\t:"), "");
    EXPECT_EQ(parse_model_name("model name\t: "), "");
    EXPECT_EQ(parse_model_name("model name"), "");

    struct Row {
        const char* list;
        std::optional<int> first;
    };
    // The first number in the text counts, not the lowest: "8,0" gives 8. An empty list gives no
    // value, which differs from CPU 0.
    const Row rows[] = {
        {"0,8", 0},     // Intel numbering: threads i and i+8
        {"8,0", 8},
        {"0-1", 0},     // neighbours share a core
        {"5", 5},       // no second thread
        {"0-3,8-11", 0},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(first_sibling(row.list), row.first) << row.list;
}

TEST(CPUParse, SmoothingRisesFastFallsGently) {
    // A rise from 0 to 100 shows 95 at once. A fall to 0 keeps 15 percent of the old value: 0.15 *
    // 95 = 14.25, then 0.15 * 14.25 = 2.1375.
    double s = smooth_usage(100, 0);
    EXPECT_DOUBLE_EQ(s, 95);
    s = smooth_usage(0, s);
    EXPECT_DOUBLE_EQ(s, 14.25);
    s = smooth_usage(0, s);
    EXPECT_DOUBLE_EQ(s, 2.1375);
    EXPECT_DOUBLE_EQ(smooth_usage(40, 40), 40) << "a raw value equal to the smoothed one keeps it";

    CPUService::CpuTimes a = parse_cpu_times("cpu0 10 0 0 10 0 0 0 0");
    EXPECT_EQ(usage_between(a, a), 0.0) << "no time passed: 0, not a division by zero";
}

// A flag of 1 marks a CPU that is not the first of its siblings: the upper half where threads are
// numbered i and i+8, every second one where neighbours share a core.
TEST(CPUService, TopologyFromFixtures) {
    struct Row {
        const char* scenario;
        const char* model;
        std::vector<int> flags;
    };
    const Row rows[] = {
        {"ht16-coretemp", "Intel(R) Core(TM) i7-10700 CPU @ 2.90GHz", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"smt8-k10temp-noswap", "AMD Ryzen 5 5500U with Radeon Graphics", {0, 1, 0, 1, 0, 1, 0, 1}},
    };
    for (const Row& row : rows) {
        RootGuard root(fixture(row.scenario));
        CPUService cpu;
        EXPECT_EQ(cpu.modelName, row.model);
        EXPECT_EQ(cpu.coreCount, static_cast<int>(row.flags.size()));
        std::vector<int> flags;
        std::vector<int> ids;
        for (const CoreUsage& c : cpu.getPerCoreUsage()) {
            flags.push_back(c.isLogical);
            ids.push_back(c.id);
        }
        EXPECT_EQ(flags, row.flags) << row.scenario;
        EXPECT_EQ(ids.size(), row.flags.size());
        // Ids have to equal the positions, since the flags above are matched by position.
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<int>(i));
    }
}

TEST(CPUService, UsageAndAverageFromTwoSamples) {
    TempTree tree;
    RootGuard root(tree.root());
    // Has to be written before the service is constructed, or there would be no baseline for the
    // next sample.
    tree.write("/proc/stat", statFile({{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}}));
    CPUService cpu;  // its own baseline sample: every raw usage 0
    EXPECT_EQ(cpu.modelName, L10n::tr("cpu.unknown")) << "no /proc/cpuinfo";
    EXPECT_EQ(cpu.getAverageUsage(), 0.0);

    // Raw usages 100, 0, 50, 50 over 100 jiffies each.
    tree.write("/proc/stat", statFile({{1100, 1000}, {1000, 1100}, {1050, 1050}, {1050, 1050}}));
    std::vector<CoreUsage> cores = cpu.getPerCoreUsage();
    // Smoothing starts from 0, so raw 100 becomes 95 and raw 50 becomes 47.5. The vectors are
    // compared exactly, without a tolerance.
    EXPECT_EQ(usages(cores), (std::vector<double>{95, 0, 0.95 * 50, 0.95 * 50}));
    // (100 + 0 + 50 + 50) / 4 = 50; the smoothed values would give 47.5.
    EXPECT_DOUBLE_EQ(cpu.getAverageUsage(), 50) << "the mean of the raw values, not of the smoothed ones";

    // CPU 0 idles now; CPU 1's counters did not move at all.
    tree.write("/proc/stat", statFile({{1100, 1100}, {1000, 1100}, {1100, 1100}, {1100, 1100}}));
    cores = cpu.getPerCoreUsage();
    EXPECT_DOUBLE_EQ(cores[0].usage, 14.25);
    // Neither busy nor idle grew, so the raw value is 0.
    EXPECT_DOUBLE_EQ(cores[1].usage, 0);
    EXPECT_DOUBLE_EQ(cpu.getAverageUsage(), 25);  // raw 0, 0, 50, 50
}

TEST(CPUService, ChangingCpuCountAndUnreadableStat) {
    TempTree tree;
    RootGuard root(tree.root());
    for (int i = 0; i < 4; ++i)
        tree.write("/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/thread_siblings_list",
                   i < 2 ? "0-1\n" : "2-3\n");
    tree.write("/proc/stat", statFile({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    CPUService cpu;
    ASSERT_EQ(cpu.coreCount, 4);

    // Eight lines now (CPUs brought online): positions 4..7 have no previous counters and no flag.
    std::vector<std::pair<unsigned long, unsigned long>> eight(8, {0, 0});
    tree.write("/proc/stat", statFile(eight));
    std::vector<CoreUsage> cores = cpu.getPerCoreUsage();
    ASSERT_EQ(cores.size(), 8u);
    // The flags come from the sibling lists: CPU 1 follows 0 in "0-1" and CPU 3 follows 2 in
    // "2-3".
    EXPECT_EQ(cores[1].isLogical, 1);
    EXPECT_EQ(cores[3].isLogical, 1);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(cores[static_cast<std::size_t>(i)].isLogical, 0);

    // The sample just taken gave position 4 its previous counters, so 100 busy jiffies now count
    // as raw 100 and show as 95.
    eight[4] = {100, 0};
    tree.write("/proc/stat", statFile(eight));
    EXPECT_DOUBLE_EQ(cpu.getPerCoreUsage()[4].usage, 95);

    // Back to four lines, then eight again: position 4's smoothed 95 was kept and decays from there.
    tree.write("/proc/stat", statFile({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(cpu.getPerCoreUsage().size(), 4u);
    tree.write("/proc/stat", statFile(eight));
    // Position 4 has raw 0 here, so the result is 0.15 * 95. Had the smoothed value been dropped
    // with the missing lines, it would be 0.
    EXPECT_DOUBLE_EQ(cpu.getPerCoreUsage()[4].usage, 14.25);

    // Unreadable: nothing, average kept; the next readable sample has no previous counters.
    eight[0] = {100, 100};
    tree.write("/proc/stat", statFile(eight));
    // Called for its effect: CPU 0 goes from 0/0 to 100/100, raw 50, which makes the average 50 /
    // 8 = 6.25 and leaves a smoothed 47.5 behind.
    cpu.getPerCoreUsage();
    const double average = cpu.getAverageUsage();
    EXPECT_GT(average, 0);
    tree.remove("/proc/stat");
    // An unreadable file gives an empty list, not the last values again.
    EXPECT_TRUE(cpu.getPerCoreUsage().empty());
    EXPECT_EQ(cpu.getAverageUsage(), average);
    eight[0] = {300, 100};  // would be 100 % against the sample before the gap
    tree.write("/proc/stat", statFile(eight));
    cores = cpu.getPerCoreUsage();
    // The smoothed 47.5 can only sink with a raw 0, whereas a raw 100 would lift it well above 50.
    EXPECT_LT(cores[0].usage, 50) << "raw 0 after the gap, smoothed down";
    EXPECT_EQ(cpu.getAverageUsage(), 0.0);
}

TEST(CPUService, NothingReadableAtConstruction) {
    TempTree tree;
    RootGuard root(tree.root());
    CPUService cpu;
    EXPECT_EQ(cpu.coreCount, 0);
    EXPECT_EQ(cpu.modelName, L10n::tr("cpu.unknown"));
    EXPECT_TRUE(cpu.getPerCoreUsage().empty());
    // With no CPU at all the average is 0, not a division by zero.
    EXPECT_EQ(cpu.getAverageUsage(), 0.0);
}
