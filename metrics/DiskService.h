#pragma once
// Read and write rates of the machine's disks, from the sector counters of
// /proc/diskstats. Only whole disks count: a write to a partition, to an
// encrypted or LVM volume or to a RAID array reaches a disk that is counted
// already, and loop, ram and zram devices store nothing on a disk of their own,
// so each byte written is counted once.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KernelFiles.h"

/// Smoothed rates in bytes per second.
struct DiskRates {
    double read = 0.0;
    double write = 0.0;

    /// NetworkSpeed::format(read): the label shows both figures in the same units and width as the network's.
    std::string readFormatted() const;
    /// NetworkSpeed::format(write).
    std::string writeFormatted() const;
};

/// One device line of /proc/diskstats: "   8       0 sda 1234 56 78910 …".
struct DiskStatsLine {
    std::string_view name;
    std::uint64_t sectorsRead = 0;     // 3rd number after the name
    std::uint64_t sectorsWritten = 0;  // 7th number after the name
};

/// Bytes in one sector of /proc/diskstats: the kernel counts in 512-byte units whatever the device's own
/// sector size.
inline constexpr std::uint64_t diskstatsSectorBytes = 512;

/// Splits a device line; false when it has no name or fewer than seven numbers after it.
bool parse_diskstats_line(std::string_view line, DiskStatsLine& out);

/// Whether a device of /sys/block is left out of the sums by its name alone: loop, ram and zram devices.
bool is_virtual_disk_name(std::string_view name);

class DiskService {
public:
    using Clock = std::chrono::steady_clock;

    /// One whole disk as the pages list it: its rates since the sample before.
    struct Disk {
        std::string name;
        DiskRates rates;
    };

    /// Takes a baseline of every counted disk.
    DiskService();

    /// The summed rates of the counted disks since the last sample, smoothed; the last rates unchanged when
    /// less than 0.1 s passed. A disk that appeared or went since then adds nothing, nor does a counter that
    /// went backwards. Zero rates when /proc/diskstats cannot be read.
    DiskRates getRates();
    /// getRates as of the time `now` (the clock the service keeps its baseline in).
    DiskRates getRates(Clock::time_point now);
    /// Each counted disk with its own rates of the last sample, in /proc/diskstats order; empty before
    /// the second sample and when nothing is counted.
    const std::vector<Disk>& disks() const { return perDisk; }
    /// Bytes read and written by the counted disks since boot, as of the last sample.
    std::uint64_t totalRead() const { return lastRead; }
    std::uint64_t totalWritten() const { return lastWritten; }

private:
    struct Counters {
        std::string name;
        std::uint64_t read = 0;     // bytes
        std::uint64_t written = 0;  // bytes
    };
    // The counters of the counted disks now; `names` is filled with every device line's name.
    std::vector<Counters> readCounters();
    // Whether /sys/block names the device as a whole disk that holds data of its own.
    bool counts(std::string_view name);

    kernel::KeptFile diskstats{"/proc/diskstats"};  // every block device's counters, read every two seconds
    // The devices' names as last classified, and which of them are counted; made again only when the set
    // of names in /proc/diskstats changes, so that /sys is not walked every two seconds.
    std::vector<std::string> knownNames;
    std::vector<std::string> countedNames;
    std::vector<std::string> seenNames;  // this reading's names, kept to spare an allocation per tick
    std::vector<Counters> last;
    std::vector<Disk> perDisk;
    std::uint64_t lastRead = 0;
    std::uint64_t lastWritten = 0;
    Clock::time_point lastTime{};
    DiskRates smoothed;
};
