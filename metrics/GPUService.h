#pragma once
// Which graphics processors the machine has, and how busy each one is.
// NVIDIA cards come from nvidia-smi; AMD and Intel cards from the DRM class
// directory of sysfs, named with lspci.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Which reader serves a GPU.
enum class GPUVendor : std::int32_t {
    None = 0,    // the "No GPU detected" placeholder only
    AMD = 1,     // sysfs vendor id 0x1002
    Intel = 2,   // sysfs vendor id 0x8086
    NVIDIA = 3,  // listed by nvidia-smi
};

/// One detected GPU.
struct GPUInfo {
    GPUVendor vendor = GPUVendor::None;
    std::string name;        // short display name; also the settings key of the panel's GPU
    std::string devicePath;  // e.g. /sys/class/drm/card1/device; empty for NVIDIA and the placeholder
};

/// One process holding GPU memory.
struct GPUProcessUsage {
    std::int32_t pid = 0;
    std::string name;
    std::uint64_t memoryMiB = 0;
};

/// One GPU's sample; every percentage is 0 where its source cannot be read.
struct GPUUsage {
    std::int32_t utilization = 0;         // percent
    std::int32_t memoryUtilization = 0;   // percent; AMD and NVIDIA only
    std::int32_t encoderUtilization = 0;  // percent; NVIDIA only
    std::string name;                     // the GPUInfo's name
    std::vector<GPUProcessUsage> processes;
};

class GPUService {
public:
    /// Detected GPUs in detection order; never empty after construction.
    std::vector<GPUInfo> gpuList;

    /// Detects the GPUs once; missing tools or files only shorten the list.
    GPUService();

    /// One sample per entry of gpuList, in list order; process lists only when asked for.
    std::vector<GPUUsage> getAllGPUUsage(bool includeProcesses);

    /// The short display name of a vendor string; the input unchanged when shortening leaves nothing.
    static std::string shortenGPUName(const std::string& name);
    /// The decimal integer in the file; 0 when unreadable, absent or outside 32 bits.
    static std::int32_t readSysfsInt(const std::string& path);

    /// The amdgpu driver's busy figures of the card, and on request its 10 largest DRM clients; zeros when unreadable.
    GPUUsage readAMD(const GPUInfo& gpu, bool includeProcesses);
    /// Current graphics clock as a percentage of the maximum, from the card's own DRM directory; 0 when unreadable.
    GPUUsage readIntel(const GPUInfo& gpu, bool includeProcesses);
    /// What nvidia-smi answered within one sample: each query runs once for all NVIDIA cards.
    struct NvidiaAnswers {
        std::optional<std::string> usage;
        std::optional<std::string> apps;
    };
    /// Line `index` of nvidia-smi's utilisation query (the index-th NVIDIA card), and on request its compute apps;
    /// zeros without the tool. With `shared`, the tool's answers are taken from and kept in it.
    GPUUsage readNVIDIA(const GPUInfo& gpu, bool includeProcesses, std::size_t index = 0,
                        NvidiaAnswers* shared = nullptr);

private:
    /// Appends the detected GPUs, or the placeholder when there are none.
    void detectGPUs();
};

// Pure steps of the readers; each takes one line or one file's text.

namespace gpu_parse {

/// Whether a /sys/class/drm entry is a card (card0, card1), not a connector or render node.
bool is_card_entry(std::string_view entry);
/// The PCI slot from a uevent line "PCI_SLOT_NAME=0000:03:00.0"; "" for any other line.
std::string_view pci_slot_name(std::string_view ueventLine);
/// Whether a slot name is safe and plausible for lspci -s: hexadecimal digits, ':' and '.' only.
bool is_valid_slot(std::string_view slot);
/// Whether a PCI device's vendor and class tokens ("0x10de", "0x030000") name an NVIDIA display controller.
bool is_nvidia_display(std::string_view vendorToken, std::string_view classToken);

/// The KiB figures of one DRM client's fdinfo file.
struct DrmMemory {
    std::uint64_t vramKiB = 0;
    std::uint64_t gttKiB = 0;
    bool found = false;  // a drm-memory-vram: or drm-memory-gtt: line was seen
};
/// Folds one fdinfo line into `memory`.
void add_fdinfo_line(std::string_view line, DrmMemory& memory);

/// Parses "45, 12, 0" into utilisation, memory and encoder percent; unparsed fields stay 0.
void parse_nvidia_utilization(std::string_view line, GPUUsage& usage);
/// Parses a compute-apps line "1234, name, 512"; false unless all three fields are there.
bool parse_nvidia_process(std::string_view line, GPUProcessUsage& process);

/// Splits tool output into lines as a fgets loop with a buffer of `bufferSize` bytes would read them, '\n' removed.
std::vector<std::string> tool_lines(std::string_view output, std::size_t bufferSize);

}  // namespace gpu_parse
