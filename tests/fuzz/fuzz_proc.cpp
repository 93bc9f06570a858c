// /proc lines through every parser that reads them: /proc/stat, /proc/cpuinfo,
// /proc/meminfo, /proc/net/dev, /proc/diskstats, /proc/PID/stat and status, DRM fdinfo, and
// /etc/passwd; then the texts made of what they found.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLines.h"
#include "metrics/CPUService.h"
#include "metrics/DiskService.h"
#include "metrics/GPUService.h"
#include "metrics/MemoryService.h"
#include "metrics/NetworkService.h"
#include "metrics/ProcessService.h"

// Offers each input line to the parsers of all these formats in turn, whichever file it resembles,
// so one input can mix them. Results are dropped: only a crash or a sanitizer report fails a run.
// The counters, the previous CPU times and the uid outlive a line and make later calls depend on
// earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MeminfoCounters counters;
    gpu_parse::DrmMemory drm;
    CPUService::CpuTimes previous{};
    std::string uidText = "0";
    fuzz::for_each_line(data, size, [&](std::string_view line) {
        if (is_per_cpu_line(line)) {
            CPUService::CpuTimes times = parse_cpu_times(line);
            (void)usage_between(previous, times);
            // The next per-CPU line is compared with this one whatever CPU either names, so times
            // may also run backwards.
            previous = times;
        }
        (void)parse_model_name(line);
        parse_meminfo_line(line, counters);
        NetDevLine dev;
        if (parse_net_dev_line(line, dev)) {
            (void)NetworkSpeed::format(static_cast<double>(dev.rxBytes));
            (void)NetworkSpeed::format(static_cast<double>(counter_delta(dev.txBytes, dev.rxBytes)) / 2.0);
        }
        DiskStatsLine disk;
        if (parse_diskstats_line(line, disk)) {
            (void)is_virtual_disk_name(disk.name);
            (void)NetworkSpeed::format(static_cast<double>(disk.sectorsWritten * diskstatsSectorBytes));
        }
        if (std::optional<proc_parse::StatFields> stat = proc_parse::parse_stat_line(line)) (void)stat->name.size();
        // Passwd lines are looked up with the latest uid found, or "0" before any.
        if (std::optional<std::uint32_t> uid = proc_parse::parse_status_uid(line)) uidText = std::to_string(*uid);
        (void)proc_parse::passwd_name_for(line, uidText);
        gpu_parse::add_fdinfo_line(line, drm);
    });
    // Waits for the last line because the counters fill up line by line.
    MemoryInfo memory = memory_info_from(counters);
    (void)memory.memFormatted();
    (void)memory.swapShort();
    return 0;
}
