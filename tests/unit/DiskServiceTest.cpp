#include "metrics/DiskService.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MetricsTestSupport.h"
#include "SettingsTestSupport.h"
#include "label/LabelSegments.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;
using namespace std::chrono_literals;

namespace {

// A /proc/diskstats line with the given sector counters and every other field 0.
std::string line(const std::string& name, unsigned long sectorsRead, unsigned long sectorsWritten) {
    return "   8       0 " + name + " 0 0 " + std::to_string(sectorsRead) + " 0 0 0 " + std::to_string(sectorsWritten) +
           " 0 0 0 0 0 0 0 0 0 0\n";
}

// A tree like the "disks" fixture: the same /sys/block, a /proc/diskstats of our own.
void copyFixture(const TempTree& tree) {
    std::filesystem::copy(fixture("disks"), tree.root(), std::filesystem::copy_options::recursive);
}

}  // namespace

TEST(DiskStats, LinesSplitIntoNameAndSectors) {
    struct Row {
        const char* line;
        bool ok;
        const char* name;
        std::uint64_t read, written;
    };
    const Row rows[] = {
        // Linux 5.5 and later: 17 numbers after the name.
        {" 259       0 nvme0n1 5000 0 1000000 100 6000 0 3000000 200 0 300 300 0 0 0 0 0 0", true, "nvme0n1", 1000000,
         3000000},
        // Before 4.18 there were 11: enough, the sectors are among the first seven.
        {"   8       0 sda 1 2 3 4 5 6 7 8 9 10 11", true, "sda", 3, 7},
        // Counters past 2^32 (a disk that has moved terabytes).
        {"   8       0 sda 0 0 17179869184 0 0 0 34359738368 0 0 0 0", true, "sda", 17179869184ULL, 34359738368ULL},
        // Cut short, no name, no numbers at all: nothing to count.
        {"   8       0 sda 1 2 3 4 5 6", false, "", 0, 0},
        {"   8       0", false, "", 0, 0},
        {"", false, "", 0, 0},
        {"sda 1 2 3 4 5 6 7", false, "", 0, 0},
    };
    for (const Row& row : rows) {
        DiskStatsLine out;
        ASSERT_EQ(parse_diskstats_line(row.line, out), row.ok) << row.line;
        if (!row.ok) continue;
        EXPECT_EQ(out.name, row.name) << row.line;
        EXPECT_EQ(out.sectorsRead, row.read) << row.line;
        EXPECT_EQ(out.sectorsWritten, row.written) << row.line;
    }
}

TEST(DiskService, TotalsOfTheFixtureAreThoseOfItsWholeDisks) {
    RootGuard root(fixture("disks"));
    DiskService disks;
    // sda, sdb, sdc and nvme0n1; not their partitions, dm-0, md0, loop0, ram0 or zram0.
    EXPECT_EQ(disks.totalRead(), (4000000ULL + 1000 + 1000 + 1000000) * 512);
    EXPECT_EQ(disks.totalWritten(), (6000000ULL + 2000 + 2000 + 3000000) * 512);
}

// Every device of the fixture moves by its own amount, so a sum that takes in a partition, a stacked
// device or a virtual one is off by an amount that names it.
TEST(DiskService, CountsEachByteOnceOnWholeDisks) {
    const std::vector<std::pair<std::string, unsigned long>> moved = {
        {"loop0", 1 << 20}, {"ram0", 1 << 19}, {"sda", 1}, {"sda1", 1 << 18}, {"sda2", 1 << 17},
        {"sdb", 2},         {"sdc", 4},        {"nvme0n1", 8}, {"nvme0n1p1", 1 << 16}, {"dm-0", 1 << 15},
        {"md0", 1 << 14},   {"zram0", 1 << 13}};
    TempTree tree;
    copyFixture(tree);
    std::string baseline;
    for (const auto& [name, sectors] : moved) baseline += line(name, 1000000, 2000000);
    tree.write("/proc/diskstats", baseline);
    RootGuard root(tree.root());
    DiskService disks;
    const auto t0 = DiskService::Clock::now() + 1s;
    disks.getRates(t0);
    std::string text;
    for (const auto& [name, sectors] : moved) text += line(name, 1000000 + sectors, 2000000 + 2 * sectors);
    tree.write("/proc/diskstats", text);
    DiskRates rates = disks.getRates(t0 + 2s);
    // sda, sdb, sdc and nvme0n1: 1 + 2 + 4 + 8 sectors read and twice that written, over 2 s.
    EXPECT_DOUBLE_EQ(rates.read, 15.0 * 512 / 2);
    EXPECT_DOUBLE_EQ(rates.write, 30.0 * 512 / 2);
    std::vector<std::string> names;
    for (const DiskService::Disk& disk : disks.disks()) names.push_back(disk.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sda", "sdb", "sdc", "nvme0n1"}));
    EXPECT_DOUBLE_EQ(disks.disks()[3].rates.write, 16.0 * 512 / 2);
}

TEST(DiskService, ADiskThatComesOrGoesAddsNoJump) {
    TempTree tree;
    copyFixture(tree);
    tree.write("/proc/diskstats", line("sda", 1000, 1000) + line("nvme0n1", 500000, 900000));
    RootGuard root(tree.root());
    DiskService disks;
    const auto t0 = DiskService::Clock::now() + 1s;
    disks.getRates(t0);
    // The NVMe disk goes, a USB stick with a long past arrives; sda moves by 10 and 20 sectors.
    tree.write("/sys/block/sdd/size", "1000\n");
    tree.write("/proc/diskstats", line("sda", 1010, 1020) + line("sdd", 7000000, 8000000));
    DiskRates rates = disks.getRates(t0 + 2s);
    EXPECT_DOUBLE_EQ(rates.read, 10.0 * 512 / 2);
    EXPECT_DOUBLE_EQ(rates.write, 20.0 * 512 / 2);
    // From now on the stick counts like any disk; a counter that went backwards counts nothing.
    tree.write("/proc/diskstats", line("sda", 5, 5) + line("sdd", 7000100, 8000000));
    rates = disks.getRates(t0 + 4s);
    EXPECT_DOUBLE_EQ(rates.read, 0.3 * (100.0 * 512 / 2) + 0.7 * (10.0 * 512 / 2));
}

TEST(DiskService, NoFileGivesZeroRatesAndNoDisks) {
    TempTree tree;
    RootGuard root(tree.root());
    DiskService disks;
    DiskRates rates = disks.getRates(DiskService::Clock::now() + 2s);
    EXPECT_EQ(rates.read, 0.0);
    EXPECT_EQ(rates.write, 0.0);
    EXPECT_TRUE(disks.disks().empty());
}

// A known amount written to a file on a disk and flushed with fsync must reach the write figure of the
// real disks, and the label's write figure through the sampler's own tick.
TEST(DiskServiceLive, AWriteFlushedToDiskIsCountedAndShownInTheLabel) {
    const std::string dir = metrics_test::directory_on_a_disk();
    if (dir.empty()) GTEST_SKIP() << "the working directory, /var/tmp and the temporary directory are all in memory";
    settings_test::TempHome home;
    Settings settings;
    settings.items = {{MenuBarItemType::diskSpeed, true}};
    const auto start = std::chrono::steady_clock::now();
    SystemInfo info;  // the disks' baseline
    if (info.diskService.totalWritten() == 0) GTEST_SKIP() << "no whole disk is counted on this machine";
    const std::uint64_t before = info.diskService.totalWritten();
    const std::size_t amount = 16 << 20;
    const std::string path = dir + "/meridot-disk-live-test.bin";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    std::vector<char> block(1 << 20, 'm');
    for (std::size_t done = 0; done < amount; done += block.size()) {
        ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    }
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    ::unlink(path.c_str());
    // The service takes no sample within 0.1 s of the last one.
    std::this_thread::sleep_for(200ms);
    info.updateFast();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Other writers on the machine only add to it.
    EXPECT_GE(info.diskService.totalWritten() - before, amount);
    // The first rate is the raw one; the sampler's interval lies within the time measured here.
    EXPECT_GE(info.disk.write * elapsed, static_cast<double>(amount));
    const std::vector<LabelSegment> segments = label_segments(settings, info);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].value, "R" + NetworkSpeed::format(info.disk.read) + " W" + NetworkSpeed::format(info.disk.write));
    EXPECT_NE(segments[0].value.substr(segments[0].value.find('W')), "W   0K");
}
