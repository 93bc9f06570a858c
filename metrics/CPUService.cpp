/*
 * Turns the kernel's running time counters into a percentage per CPU. Each sample parses the
 * per-CPU lines of /proc/stat, subtracts the counters kept from the sample before, and blends the
 * result into a smoothed value held per position. The constructor counts the CPUs, reads the
 * topology, then samples once so that the next call has something to subtract from. Samples change
 * the stored baseline, so the interval measured is the time between two calls.
 */
#include "metrics/CPUService.h"

#include <charconv>
#include <initializer_list>
#include <string>

#include "i18n/L10n.h"
#include "platform/KernelFiles.h"

namespace {

constexpr std::string_view kCpuinfo = "/proc/cpuinfo";

}  // namespace

bool is_per_cpu_line(std::string_view line) {
    // The length test must come first, as it makes line[3] readable. "cpu0 12" passes; the
    // aggregate "cpu  12" fails on its blank.
    return line.size() >= 4 && line.substr(0, 3) == "cpu" && line[3] != ' ' && line[3] != '\t';
}

CPUService::CpuTimes parse_cpu_times(std::string_view line) {
    CPUService::CpuTimes t;
    std::size_t blank = line.find_first_of(" \t");
    std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank);
    for (std::uint64_t* field : {&t.user, &t.nice, &t.system, &t.idle, &t.iowait, &t.irq, &t.softirq, &t.steal})
        *field = kernel::next_unsigned(rest).value_or(0);  // an unreadable counter ends the line
    return t;
}

std::string_view parse_model_name(std::string_view line) {
    std::size_t colon = line.find(':');
    // With the colon as last character, colon + 2 is one past the size and substr would throw.
    if (colon == std::string_view::npos || colon + 2 > line.size()) return {};
    return line.substr(colon + 2);
}

std::optional<int> first_sibling(std::string_view line) {
    std::size_t cut = line.find(',');
    // The comma is tried first: "0-1,8-9" is cut to "0-1", where from_chars stops at the dash and
    // gives 0.
    if (cut == std::string_view::npos) cut = line.find('-');
    std::string_view head = line.substr(0, cut);
    int value = 0;
    auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), value);
    (void)end;
    if (ec != std::errc()) return std::nullopt;
    return value;
}

double usage_between(const CPUService::CpuTimes& previous, const CPUService::CpuTimes& current) {
    std::uint64_t total = current.total() - previous.total();
    std::uint64_t active = current.active() - previous.active();
    if (total == 0) return 0.0;
    return static_cast<double>(active) / static_cast<double>(total) * 100.0;
}

double smooth_usage(double raw, double smoothed) {
    // From 0, a raw 100 gives 95 at once; from 100, a raw 0 leaves 15.
    double alpha = raw > smoothed ? 0.95 : 0.85;
    return alpha * raw + (1.0 - alpha) * smoothed;
}

CPUService::CPUService() {
    kernel::for_each_line(kCpuinfo, [&](std::string_view line) {
        if (line.substr(0, 10) != "model name") return true;
        modelName.assign(parse_model_name(line));
        return false;
    });
    if (modelName.empty()) modelName = L10n::tr("cpu.unknown");

    stat.for_each_line([&](std::string_view line) {
        if (is_per_cpu_line(line)) ++coreCount;
        return true;
    });

    // Must follow the count above, because coreCount sizes the flags.
    detectTopology();
    getPerCoreUsage();
}

void CPUService::detectTopology() {
    logicalFlags.resize(static_cast<std::size_t>(coreCount), 0);
    for (int i = 0; i < coreCount; ++i) {
        std::string path = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/thread_siblings_list";
        kernel::for_each_line(path, [&](std::string_view line) {
            std::optional<int> first = first_sibling(line);
            // For the list "0,8", CPU 0 gets 0 and CPU 8 gets 1.
            logicalFlags[static_cast<std::size_t>(i)] = first && *first != i ? 1 : 0;
            return false;
        });
    }
}

std::vector<CoreUsage> CPUService::getPerCoreUsage() {
    currentTimes.clear();
    bool seenCpu = false;
    stat.for_each_line([&](std::string_view line) {
        if (is_per_cpu_line(line)) {
            seenCpu = true;
            currentTimes.push_back(parse_cpu_times(line));
            return true;
        }
        // The per-CPU lines form one block at the top; the long intr and softirq
        // lines after it need not be scanned.
        return !seenCpu;
    });

    const std::size_t n = currentTimes.size();
    std::vector<CoreUsage> result;
    result.reserve(n);
    if (smoothedUsage.size() < n) smoothedUsage.resize(n, 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double raw = i < previousTimes.size() ? usage_between(previousTimes[i], currentTimes[i]) : 0.0;
        sum += raw;
        double& s = smoothedUsage[i];
        s = smooth_usage(raw, s);
        result.push_back({static_cast<int>(i), s, i < logicalFlags.size() ? logicalFlags[i] : 0});
    }
    if (n > 0) averageUsage = sum / static_cast<double>(n);
    // The new counters become the next baseline, and the old buffer is cleared and refilled by the
    // next call.
    previousTimes.swap(currentTimes);
    return result;
}
