/*
 * Checks memory figures from raw meminfo text to the short strings shown to the user. The parser
 * fills counters in kB, a conversion turns them into a MemoryInfo in bytes, and its formatters cut
 * or round those bytes to a few characters. Each of these stages is tested on in-memory values
 * first; the last test then runs the whole path through MemoryService, with a RootGuard pointing
 * the kernel helpers at a fixture or an empty tree.
 */
#include "metrics/MemoryService.h"

#include <gtest/gtest.h>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {
constexpr unsigned long kMiB = 1048576UL;
constexpr unsigned long kGiB = 1073741824UL;
unsigned long gib(double g) { return static_cast<unsigned long>(g * static_cast<double>(kGiB)); }
}  // namespace

TEST(MemoryFormat, ShortTexts) {
    struct Row {
        unsigned long bytes;
        const char* shortText;
    };
    const Row rows[] = {
        {0, "0M"},
        {kMiB - 1, "0M"},
        {kMiB, "1.0M"},
        {10 * kMiB, "10M"},
        {static_cast<unsigned long>(1023.9 * kMiB), "1023M"},  // cut, not rounded
        {kGiB, "1.0G"},
        {gib(9.99), "10.0G"},  // the one-decimal form rounds
        {10 * kGiB, "10G"},
        {gib(60.7), "60G"},
        {5 * kGiB, "5.0G"},
        {100 * kGiB, "100G"},
        {2147483647UL * kGiB, "2147483647G"},  // the largest whole number of GiB an int holds
        {~0UL, "2147483647G"},  // 2^34 GiB: held there, not converted out of range
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MemoryInfo::formatShort(row.bytes), row.shortText) << row.bytes;
    }
}

TEST(MemoryFormat, UsedOfTotalAndSwap) {
    struct Row {
        MemoryInfo info;
        const char* text;
    };
    // The initializers run available, total, swapUsed, so the used amount is written as total
    // minus available: 60.5 GiB less 43.3 available leaves 17.2, shown as " 17G". Each side is
    // padded to four characters.
    const Row rows[] = {
        {{gib(60.5) - gib(17.2), gib(60.5), 0}, " 17G/ 60G"},
        {{gib(7.6) - 512 * kMiB, gib(7.6), 0}, "512M/7.6G"},
        {{gib(15.4) - gib(3.5), gib(15.4), 0}, "3.5G/ 15G"},
        {{gib(9), gib(8), 0}, "  0M/8.0G"},  // available above total shows nothing used
        {{}, "  0M/  0M"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.info.memFormatted(), row.text);

    MemoryInfo swap{0, 0, 3 * kGiB / 2};
    EXPECT_EQ(swap.swapShort(), "1.5G");
    EXPECT_EQ(MemoryInfo{}.swapShort(), "0M");
}

TEST(MemoryParse, LinesAndFallbackWithoutMemAvailable) {
    // One counters object serves all the calls, which lets the second MemTotal line show that 100
    // replaces 24680692.
    MeminfoCounters c;
    EXPECT_TRUE(parse_meminfo_line("MemTotal:       24680692 kB", c));
    EXPECT_EQ(c.memTotal, 24680692u);
    EXPECT_FALSE(parse_meminfo_line("SwapCached:          812 kB", c)) << "matching starts at the line's beginning";
    EXPECT_FALSE(parse_meminfo_line("Active(file):     181168 kB", c));
    EXPECT_FALSE(parse_meminfo_line("MemFree:", c)) << "a label without a number";
    EXPECT_TRUE(parse_meminfo_line("MemTotal: 100 kB", c));
    EXPECT_EQ(c.memTotal, 100u) << "a label seen twice keeps its last value";

    // A kernel older than 3.14 has no MemAvailable line.
    MeminfoCounters old{.memTotal = 1000, .memFree = 100, .memAvailable = 0, .buffers = 20, .cached = 300,
                        .swapTotal = 50, .swapFree = 20};
    // Without MemAvailable the estimate is free plus buffers plus cached: 100 + 20 + 300 = 420 kB,
    // then times 1024 for bytes. Swap used is 50 - 20 = 30 kB.
    MemoryInfo info = memory_info_from(old);
    EXPECT_EQ(info.total, 1000u * 1024);
    EXPECT_EQ(info.available, 420u * 1024);
    EXPECT_EQ(info.swapUsed, 30u * 1024);
    EXPECT_EQ(info.swapTotal, 50u * 1024);
}

TEST(MemoryService, ReadsFixturesAndGivesZerosWithoutTheFile) {
    {
        // The braces end this guard before the next begins; its destructor resets the root to ""
        // rather than to the previous one, so guards must not overlap.
        RootGuard root(fixture("ht16-coretemp"));
        MemoryInfo info = MemoryService().getMemoryInfo();
        EXPECT_EQ(info.total, 32768000ull * 1024);
        EXPECT_EQ(info.available, 25678901ull * 1024);
        EXPECT_EQ(info.swapUsed, (2097148ull - 1048572) * 1024);
        EXPECT_EQ(info.swapTotal, 2097148ull * 1024);
    }
    {
        RootGuard root(fixture("smt8-k10temp-noswap"));
        MemoryInfo info = MemoryService().getMemoryInfo();
        EXPECT_EQ(info.total, 15728640ull * 1024);
        EXPECT_EQ(info.swapUsed, 0u);
        EXPECT_EQ(info.swapTotal, 0u);
        EXPECT_EQ(info.swapShort(), "0M");
    }
    // Declared before the guard, so the root is reset before the directory is deleted.
    TempTree empty;
    RootGuard root(empty.root());
    MemoryInfo info = MemoryService().getMemoryInfo();
    EXPECT_EQ(info.total, 0u);
    EXPECT_EQ(info.memFormatted(), "  0M/  0M");
}
