#pragma once
// Memory and swap from /proc/meminfo, and the short texts the panel shows
// for them (binary units: 1M = 1,048,576 bytes, 1G = 1,073,741,824 bytes).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/KernelFiles.h"

/// Memory figures in bytes; used memory is total − available.
struct MemoryInfo {
    std::uint64_t available = 0;  // available to programs without swapping
    std::uint64_t total = 0;      // usable by the kernel
    std::uint64_t swapUsed = 0;
    std::uint64_t swapTotal = 0;  // 0 without swap

    /// "0M" below 1 MiB, then "9.5M", "512M", "3.5G", "60G" (one decimal below 10 units, whole numbers cut).
    static std::string formatShort(unsigned long bytes);
    /// Used and total, each right-aligned in 4 characters: " 17G/ 60G"; "  0M/  0M" when unread.
    std::string memFormatted() const;
    /// formatShort of the swap in use; "0M" without swap.
    std::string swapShort() const;
};

/// The counters of /proc/meminfo that the figures need, in kB as the file gives them.
struct MeminfoCounters {
    std::uint64_t memTotal = 0;
    std::uint64_t memFree = 0;
    std::uint64_t memAvailable = 0;
    std::uint64_t buffers = 0;
    std::uint64_t cached = 0;
    std::uint64_t swapTotal = 0;
    std::uint64_t swapFree = 0;
};

/// Stores the number of a "MemTotal:  123 kB"-style line into its counter; false for other lines
/// (SwapCached, Active(file), …) and for a known label without a number.
bool parse_meminfo_line(std::string_view line, MeminfoCounters& counters);
/// The record for a set of counters; without MemAvailable (older kernels), free + buffers + cached.
MemoryInfo memory_info_from(const MeminfoCounters& counters);

class MemoryService {
public:
    /// Reads /proc/meminfo now; all zeros when it cannot be read.
    MemoryInfo getMemoryInfo();

private:
    kernel::KeptFile meminfo{"/proc/meminfo"};
};
