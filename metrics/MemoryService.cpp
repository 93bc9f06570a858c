/*
 * Turns the text of /proc/meminfo into byte figures and into the short strings shown for them. A
 * reading passes each line through parse_meminfo_line, which fills a fresh set of kB counters;
 * memory_info_from then converts these to bytes and settles the fallbacks. Formatting works on the
 * finished record alone and reads no file.
 */
#include "metrics/MemoryService.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/KernelFiles.h"

namespace {

constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;

std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

// The figure is divided by the largest binary unit it reaches: 1,572,864 bytes give 1.5M, while
// 17.9 GiB are cut to 17G by the integer cast.
std::string MemoryInfo::formatShort(unsigned long bytes) {
    char buffer[32];
    double x = static_cast<double>(bytes);
    if (bytes < 1048576UL) return "0M";
    if (bytes < 1073741824UL) {
        double m = x / kMiB;
        if (m < 10) std::snprintf(buffer, sizeof buffer, "%.1fM", m);
        else std::snprintf(buffer, sizeof buffer, "%dM", static_cast<int>(m));
    } else {
        double g = x / kGiB;
        if (g < 10) std::snprintf(buffer, sizeof buffer, "%.1fG", g);
        // Held at the limit of int: a MemTotal beyond 2^31 GiB (a broken or hostile kernel figure) would
        // otherwise convert out of range.
        else std::snprintf(buffer, sizeof buffer, "%dG", static_cast<int>(std::min(g, 2147483647.0)));
    }
    return buffer;
}


std::string MemoryInfo::memFormatted() const {
    // Unsigned subtraction would wrap to a huge figure if available exceeded total, so that case
    // shows as 0.
    std::uint64_t used = available < total ? total - available : 0;
    return padLeft(formatShort(used), 4) + "/" + padLeft(formatShort(total), 4);
}

std::string MemoryInfo::swapShort() const { return formatShort(swapUsed); }


bool parse_meminfo_line(std::string_view line, MeminfoCounters& c) {
    struct Label {
        std::string_view text;
        std::uint64_t MeminfoCounters::*counter;
    };
    static constexpr Label kLabels[] = {
        {"MemTotal:", &MeminfoCounters::memTotal},   {"MemFree:", &MeminfoCounters::memFree},
        {"MemAvailable:", &MeminfoCounters::memAvailable}, {"Buffers:", &MeminfoCounters::buffers},
        {"Cached:", &MeminfoCounters::cached},       {"SwapTotal:", &MeminfoCounters::swapTotal},
        {"SwapFree:", &MeminfoCounters::swapFree},
    };
    // Matching from the line's start, colon included, keeps SwapCached: from counting as Cached:.
    for (const Label& label : kLabels) {
        if (line.substr(0, label.text.size()) != label.text) continue;
        std::string_view rest = line.substr(label.text.size());
        std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) return false;
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(rest.data() + start, rest.data() + rest.size(), value);
        (void)end;
        // Without digits, or with a number beyond 64 bits, the counter stays as it was.
        if (ec != std::errc()) return false;
        c.*label.counter = value;
        return true;
    }
    return false;
}

MemoryInfo memory_info_from(const MeminfoCounters& c) {
    MemoryInfo info;
    info.total = c.memTotal * 1024;
    // A MemAvailable of 0 counts as absent: free 1000, buffers 200 and cached 800 kB then give
    // 2000 × 1024 = 2,048,000 bytes.
    info.available = (c.memAvailable != 0 ? c.memAvailable : c.memFree + c.buffers + c.cached) * 1024;
    // SwapFree never exceeds SwapTotal in a consistent file; guard the subtraction anyway.
    info.swapUsed = c.swapTotal > c.swapFree ? (c.swapTotal - c.swapFree) * 1024 : 0;
    info.swapTotal = c.swapTotal * 1024;
    return info;
}

MemoryInfo MemoryService::getMemoryInfo() {
    // Starting from zeros means that a label missing from this reading gives 0, not the previous
    // figure.
    MeminfoCounters counters;
    meminfo.for_each_line([&](std::string_view line) {
        parse_meminfo_line(line, counters);
        return true;
    });
    return memory_info_from(counters);
}
