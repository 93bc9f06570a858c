#pragma once
// Per-CPU usage from the kernel's time counters in /proc/stat, smoothed so
// that the panel's bars rise quickly and fall gently, and each CPU's place in
// the core topology (first thread of a core or a hyper-threading sibling).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KernelFiles.h"

/// One logical CPU's usage as handed out.
struct CoreUsage {
    int id = 0;          // position among the per-CPU lines of /proc/stat, not the CPU number
    double usage = 0.0;  // smoothed, percent
    int isLogical = 0;   // 1 = hyper-threading sibling, 0 = first thread of its core (or unknown)
};

class CPUService {
public:
    /// Counters of one per-CPU line of /proc/stat, in jiffies, in line order.
    struct CpuTimes {
        std::uint64_t user = 0;
        std::uint64_t nice = 0;
        std::uint64_t system = 0;
        std::uint64_t idle = 0;
        std::uint64_t iowait = 0;
        std::uint64_t irq = 0;
        std::uint64_t softirq = 0;
        std::uint64_t steal = 0;

        /// Time doing work: everything but idle and iowait (guest time is already inside user).
        std::uint64_t active() const { return user + nice + system + irq + softirq + steal; }
        std::uint64_t total() const { return active() + idle + iowait; }
    };

    /// Reads the model name, counts the CPUs, reads the topology and takes a baseline sample.
    CPUService();

    /// A fresh sample: one entry per per-CPU line of /proc/stat in file order; empty when unreadable.
    std::vector<CoreUsage> getPerCoreUsage();
    /// Mean raw (unsmoothed) usage of the last sample that found CPUs, percent; 0 before any.
    double getAverageUsage() const { return averageUsage; }
    /// Fills the sibling flags from each CPU's thread_siblings_list; unreadable files leave 0.
    void detectTopology();

private:
    std::vector<CpuTimes> previousTimes;
    std::vector<double> smoothedUsage;
    std::vector<int> logicalFlags;
    double averageUsage = 0.0;

public:
    std::string modelName;  // CPU model, or the translated "cpu.unknown"
    int coreCount = 0;      // per-CPU lines of /proc/stat at construction

private:
    std::vector<CpuTimes> currentTimes;  // reused between samples so that sampling allocates nothing
    kernel::KeptFile stat{"/proc/stat"};
};

/// Whether a /proc/stat line is a per-CPU line ("cpu0 ..."), not the aggregate ("cpu ...").
bool is_per_cpu_line(std::string_view line);
/// The eight counters after the first word of a per-CPU line; missing or unreadable counters are 0.
CPUService::CpuTimes parse_cpu_times(std::string_view line);
/// The model name of a "model name\t: ..." line of /proc/cpuinfo: the text two characters after the
/// first ':'; empty when the line has no ':' or nothing after it.
std::string_view parse_model_name(std::string_view line);
/// The first CPU number of a thread_siblings_list line ("0,8" or "0-1" give 0); empty when none.
std::optional<int> first_sibling(std::string_view line);
/// Usage in percent between two samples of one CPU; 0 when no time passed.
double usage_between(const CPUService::CpuTimes& previous, const CPUService::CpuTimes& current);
/// The smoothed value after a new raw value: weight 0.95 when rising, 0.85 when falling or equal.
double smooth_usage(double raw, double smoothed);
