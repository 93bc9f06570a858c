#include "metrics/DiskService.h"

#include <algorithm>
#include <utility>

#include "metrics/NetworkService.h"
#include "platform/KernelFiles.h"

bool parse_diskstats_line(std::string_view line, DiskStatsLine& out) {
    // "major minor name" and then the counters; the name is the first field that is not a number.
    std::string_view rest = line;
    for (int number = 0; number < 2; ++number) {
        if (!kernel::next_unsigned(rest)) return false;
    }
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    if (end == 0) return false;
    out.name = rest.substr(0, end);
    rest.remove_prefix(end);
    // reads completed, reads merged, sectors read, ms reading, writes completed, writes merged, sectors written
    std::uint64_t fields[7];
    for (std::uint64_t& field : fields) {
        std::optional<std::uint64_t> value = kernel::next_unsigned(rest);
        if (!value) return false;
        field = *value;
    }
    out.sectorsRead = fields[2];
    out.sectorsWritten = fields[6];
    return true;
}

bool is_virtual_disk_name(std::string_view name) {
    // loop: a file on another file system, counted where that file is written; ram and zram: memory.
    for (std::string_view prefix : {"loop", "ram", "zram"}) {
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::string DiskRates::readFormatted() const { return NetworkSpeed::format(read); }

std::string DiskRates::writeFormatted() const { return NetworkSpeed::format(write); }

DiskService::DiskService() {
    last = readCounters();
    lastTime = Clock::now();
}

DiskRates DiskService::getRates() { return getRates(Clock::now()); }

DiskRates DiskService::getRates(Clock::time_point now) {
    double dt = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastTime).count()) / 1e9;
    if (dt < 0.1) return smoothed;
    std::vector<Counters> present = readCounters();
    // Disk by disk, as for the network: a USB stick pulled out must not pull the sum backwards, and one
    // plugged in must not count its whole past as the last two seconds.
    std::uint64_t read = 0, written = 0;
    perDisk.clear();
    for (const Counters& current : present) {
        for (const Counters& before : last) {
            if (before.name != current.name) continue;
            std::uint64_t diskRead = counter_delta(current.read, before.read);
            std::uint64_t diskWritten = counter_delta(current.written, before.written);
            read += diskRead;
            written += diskWritten;
            perDisk.push_back({current.name,
                               {static_cast<double>(diskRead) / dt, static_cast<double>(diskWritten) / dt}});
            break;
        }
    }
    smoothed.read = smooth_rate(static_cast<double>(read) / dt, smoothed.read);
    smoothed.write = smooth_rate(static_cast<double>(written) / dt, smoothed.write);
    lastTime = now;
    last = std::move(present);
    return smoothed;
}

std::vector<DiskService::Counters> DiskService::readCounters() {
    std::vector<Counters> all;
    seenNames.clear();
    diskstats.for_each_line([&](std::string_view line) {
        DiskStatsLine device;
        if (!parse_diskstats_line(line, device)) return true;
        seenNames.emplace_back(device.name);
        all.push_back({std::string(device.name), device.sectorsRead * diskstatsSectorBytes,
                       device.sectorsWritten * diskstatsSectorBytes});
        return true;
    });
    if (seenNames != knownNames) {
        knownNames = seenNames;
        countedNames.clear();
        for (const std::string& name : knownNames) {
            if (counts(name)) countedNames.push_back(name);
        }
    }
    std::erase_if(all, [&](const Counters& device) {
        return std::find(countedNames.begin(), countedNames.end(), device.name) == countedNames.end();
    });
    lastRead = lastWritten = 0;
    for (const Counters& device : all) {
        lastRead += device.read;
        lastWritten += device.written;
    }
    return all;
}

bool DiskService::counts(std::string_view name) {
    if (is_virtual_disk_name(name)) return false;
    // Partitions have no directory of their own in /sys/block, whole disks and stacked devices do.
    const std::string dir = "/sys/block/" + std::string(name);
    if (kernel::list_dir(dir).empty()) return false;
    // Device-mapper and md devices list the devices they are made of under slaves/; their writes reach
    // those, which are counted in their own right.
    return kernel::list_dir(dir + "/slaves").empty();
}
