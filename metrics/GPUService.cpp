/*
 * Lists the graphics cards once, at construction, and turns each list entry into a usage sample on
 * request. Detection takes NVIDIA names from nvidia-smi, then walks /sys/class/drm for AMD and
 * Intel cards. Sampling goes through the list in order and picks a reader by vendor: AMD load
 * comes from sysfs and its processes from /proc, Intel load from the ratio of two clock files,
 * NVIDIA figures from the tool's text. The gpu_parse functions do the text handling for both
 * stages. NVIDIA entries carry no path and are matched to the tool's output by position, so their
 * order in the list matters.
 */
#include "metrics/GPUService.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/Command.h"
#include "platform/KernelFiles.h"

namespace {

constexpr std::string_view kDrmClassDir = "/sys/class/drm";
constexpr std::string_view kPciDevicesDir = "/sys/bus/pci/devices";
constexpr std::size_t kMaxAmdProcesses = 10;

// True when every NVIDIA display controller on the PCI bus is runtime-suspended.
// Every nvidia-smi run wakes a suspended card and keeps it powered for seconds,
// which on a hybrid laptop drains the battery; a suspended card is idle anyway.
// No NVIDIA display device at all gives false.
bool nvidia_displays_suspended() {
    bool any = false;
    for (const std::string& entry : kernel::list_dir(kPciDevicesDir)) {
        std::string base = std::string(kPciDevicesDir) + "/" + entry;
        std::string vendor = kernel::first_word(base + "/vendor");
        if (vendor != "0x10de") continue;  // most devices: spare the class read
        if (!gpu_parse::is_nvidia_display(vendor, kernel::first_word(base + "/class"))) continue;
        // One display controller that is awake settles the answer. Other functions of the same
        // card, such as its audio device, were passed over by the class test.
        if (kernel::first_word(base + "/power/runtime_status") != "suspended") return false;
        any = true;
    }
    return any;
}

// The readers start from this sample, so a figure they cannot obtain keeps the default GPUUsage
// gives it.
GPUUsage idle_sample(const GPUInfo& gpu) {
    GPUUsage usage;
    usage.name = gpu.name;
    return usage;
}

// Total KiB of the first DRM file descriptor of the process whose fdinfo carries
// memory figures; 0 when it has none or its descriptors cannot be listed.
// Only descriptors whose link points into /dev/dri/ are opened: reading the link
// is far cheaper than opening fdinfo, and only DRM files have drm-memory lines.
std::uint64_t first_drm_client_kib(const std::string& processDir) {
    const std::string fdinfoDir = processDir + "/fdinfo/";
    std::string path;
    std::uint64_t total = 0;
    kernel::for_each_link(processDir + "/fd", [&](std::string_view fd, std::string_view target) {
        if (!target.starts_with("/dev/dri/")) return true;
        path.assign(fdinfoDir).append(fd);
        gpu_parse::DrmMemory memory;
        kernel::for_each_line(path, [&](std::string_view line) {
            gpu_parse::add_fdinfo_line(line, memory);
            return true;
        });
        // Stops at the first descriptor with memory lines, even if they read 0. Duplicated
        // descriptors report the same client's memory, and adding them up would count it more than
        // once.
        if (memory.found) total = memory.vramKiB + memory.gttKiB;
        return !memory.found;
    });
    return total;
}

}  // namespace

namespace gpu_parse {

bool is_card_entry(std::string_view entry) {
    // "card0" passes; a connector such as "card0-HDMI-A-1" is dropped for its dash, and
    // "renderD128" for its prefix. Without the dash test one card would be listed again for its
    // connectors.
    return entry.starts_with("card") && entry.find('-') == std::string_view::npos;
}

std::string_view pci_slot_name(std::string_view ueventLine) {
    constexpr std::string_view key = "PCI_SLOT_NAME=";
    return ueventLine.starts_with(key) ? ueventLine.substr(key.size()) : std::string_view{};
}

bool is_valid_slot(std::string_view slot) {
    // Detection pastes the slot into a shell command, so only hex digits, ':' and '.' may pass:
    // "0000:03:00.0" does, while a blank, quote or ';' does not. Keep this test ahead of that
    // command if the code moves. The empty check is needed because all_of is true for an empty
    // range.
    if (slot.empty()) return false;
    return std::all_of(slot.begin(), slot.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
               c == '.';
    });
}

bool is_nvidia_display(std::string_view vendorToken, std::string_view classToken) {
    // PCI base class 0x03 is "display controller" (VGA 0x0300, 3D 0x0302).
    return vendorToken == "0x10de" && classToken.size() == 8 && classToken.starts_with("0x03");
}

void add_fdinfo_line(std::string_view line, DrmMemory& memory) {
    constexpr std::string_view vram = "drm-memory-vram:";
    constexpr std::string_view gtt = "drm-memory-gtt:";
    std::uint64_t* target = nullptr;
    if (line.starts_with(vram)) {
        line.remove_prefix(vram.size());
        target = &memory.vramKiB;
    } else if (line.starts_with(gtt)) {
        line.remove_prefix(gtt.size());
        target = &memory.gttKiB;
    } else {
        return;
    }
    // Set before the number is read, so a line with the right key but no readable number still
    // marks the descriptor as one that reports memory.
    memory.found = true;
    // "drm-memory-vram:\t123456 KiB": a run of blanks, the number, the unit (not read).
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;
    std::uint64_t value = 0;
    // from_chars stops at the blank before the unit. The value is stored only on success and
    // replaces the earlier one, so a repeated key does not add up.
    if (std::from_chars(line.data() + start, line.data() + line.size(), value).ec == std::errc()) *target = value;
}

void parse_nvidia_utilization(std::string_view line, GPUUsage& usage) {
    // sscanf needs a terminated string, which a string_view does not promise.
    std::string text(line);
    int gpu = 0;
    int memory = 0;
    int encoder = 0;
    // Scanning ends at the first field that is not a number: "35, [N/A], 7" gives 35, 0 and 0,
    // since the later variables keep their initial 0.
    std::sscanf(text.c_str(), "%d, %d, %d", &gpu, &memory, &encoder);
    usage.utilization = gpu;
    usage.memoryUtilization = memory;
    usage.encoderUtilization = encoder;
}

bool parse_nvidia_process(std::string_view line, GPUProcessUsage& process) {
    std::string text(line);
    int pid = 0;
    char name[256] = {};
    unsigned long memory = 0;
    // The width 255 leaves room for the terminator in the 256-byte buffer. All three fields must
    // convert, so a row whose memory is "[N/A]" is refused and process stays untouched.
    if (std::sscanf(text.c_str(), "%d, %255[^,], %lu", &pid, name, &memory) != 3) return false;
    process.pid = pid;
    process.name = name;
    process.memoryMiB = memory;
    return true;
}

// Cuts the text as repeated fgets calls with a buffer of this size would, but drops the newlines.
// With size 4, "abcdef\ng" gives "abc", "def", an empty line and "g": the newline left after a
// full piece becomes a line of its own.
std::vector<std::string> tool_lines(std::string_view output, std::size_t bufferSize) {
    std::vector<std::string> lines;
    // A size of 1 would cut pieces of length zero, and the loop below would never end.
    if (bufferSize < 2) return lines;
    while (!output.empty()) {
        std::string_view piece = output.substr(0, bufferSize - 1);
        std::size_t eol = piece.find('\n');
        if (eol != std::string_view::npos) piece = piece.substr(0, eol + 1);
        output.remove_prefix(piece.size());
        if (piece.ends_with('\n')) piece.remove_suffix(1);
        lines.emplace_back(piece);
    }
    return lines;
}

}  // namespace gpu_parse

GPUService::GPUService() { detectGPUs(); }

void GPUService::detectGPUs() {
    if (command::run("which nvidia-smi > /dev/null 2>&1").status == 0) {
        // Without a loaded driver nvidia-smi prints its complaint on standard
        // output and exits non-zero; that text is no GPU name.
        command::Result names = command::run("nvidia-smi --query-gpu=name --format=csv,noheader,nounits 2>/dev/null");
        if (names.status == 0) {
            for (const std::string& line : gpu_parse::tool_lines(names.text, 1024)) {
                // The path stays empty because NVIDIA cards are read through the tool, not through
                // sysfs.
                if (!line.empty()) gpuList.push_back({GPUVendor::NVIDIA, shortenGPUName(line), ""});
            }
        }
    }

    for (const std::string& entry : kernel::list_dir(kDrmClassDir)) {
        if (!gpu_parse::is_card_entry(entry)) continue;
        std::string devicePath = std::string(kDrmClassDir) + "/" + entry + "/device";

        std::string vendorId = kernel::first_word(devicePath + "/vendor");
        GPUVendor vendor;
        // Other vendors are skipped, NVIDIA included, so a card already listed from the tool is
        // not added a second time.
        if (vendorId == "0x1002")
            vendor = GPUVendor::AMD;
        else if (vendorId == "0x8086")
            vendor = GPUVendor::Intel;
        else
            continue;

        std::string slot;
        kernel::for_each_line(devicePath + "/uevent", [&](std::string_view line) {
            if (!line.starts_with("PCI_SLOT_NAME=")) return true;
            slot = gpu_parse::pci_slot_name(line);
            return false;
        });

        std::string rawName;
        if (gpu_parse::is_valid_slot(slot)) {
            // The greedy sed pattern removes everything up to the last colon followed by a blank,
            // which takes off the slot and the device class. The colons inside the slot have no
            // blank after them.
            std::string out = command::output("lspci -s " + slot + " 2>/dev/null | sed 's/.*: //'");
            std::vector<std::string> lines = gpu_parse::tool_lines(out, 256);
            if (!lines.empty()) rawName = lines.front();
        }
        if (rawName.empty()) rawName = vendor == GPUVendor::AMD ? "AMD GPU" : "Intel GPU";

        gpuList.push_back({vendor, shortenGPUName(rawName), devicePath});
    }

    // The placeholder keeps the list from being empty, so sampling returns at least one entry.
    if (gpuList.empty()) gpuList.push_back({GPUVendor::None, "No GPU detected", ""});
}

std::string GPUService::shortenGPUName(const std::string& name) {
    struct Prefix {
        std::string_view text;
        std::string_view shortForm;
    };
    // Order matters: the second text is the beginning of the first, so tried earlier it would
    // match and leave "[AMD/ATI] " in the name.
    static constexpr Prefix kPrefixes[] = {
        {"Advanced Micro Devices, Inc. [AMD/ATI] ", "AMD "},
        {"Advanced Micro Devices, Inc. ", "AMD "},
        {"NVIDIA Corporation ", "NVIDIA "},
        {"Intel Corporation ", "Intel "},
    };
    // Devices missing from lspci's name database print as "Device <id>".
    struct UnnamedDevice {
        std::string_view marker;
        std::string_view name;
    };
    static constexpr UnnamedDevice kUnnamed[] = {
        {"Device 150e", "AMD Radeon 890M"},
        {"Device 150d", "AMD Radeon 890M"},
        {"Device 1506", "AMD Radeon RX 9070"},
        {"Device 1507", "AMD Radeon RX 9070 XT"},
    };

    std::string text = name;
    // "Intel Corporation UHD Graphics 620 (rev 07)" loses its revision here and its prefix below,
    // and the trim at the end removes the blank left behind, giving "Intel UHD Graphics 620".
    if (std::size_t rev = text.find("(rev "); rev != std::string::npos) text.erase(rev);
    for (const Prefix& prefix : kPrefixes) {
        if (std::string_view(text).starts_with(prefix.text)) {
            text.replace(0, prefix.text.size(), prefix.shortForm);
            break;
        }
    }
    // The marker may stand anywhere in the text, and a hit replaces the whole text, not just the
    // marker.
    for (const UnnamedDevice& device : kUnnamed) {
        if (text.find(device.marker) != std::string::npos) {
            text = device.name;
            break;
        }
    }
    std::size_t last = text.find_last_not_of(' ');
    // Nothing but blanks is left, as for the input "(rev 07)"; the original is returned so that
    // the card keeps a label.
    if (last == std::string::npos) return name;
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

std::int32_t GPUService::readSysfsInt(const std::string& path) {
    long long value = kernel::read_int(path, 0);
    // A value that does not fit becomes 0; the cast alone would turn it into an unrelated number.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

std::vector<GPUUsage> GPUService::getAllGPUUsage(bool includeProcesses) {
    std::vector<GPUUsage> samples;
    samples.reserve(gpuList.size());
    // Filled by the first NVIDIA card of a fast update and reused for the rest, so the PCI bus is
    // scanned at most once per sample.
    std::optional<bool> nvidiaAsleep;
    std::size_t nvidiaIndex = 0;
    NvidiaAnswers nvidiaAnswers;  // the tool takes tens of milliseconds: once per sample, not per card
    for (const GPUInfo& gpu : gpuList) {
        switch (gpu.vendor) {
            case GPUVendor::None:
                samples.push_back(idle_sample(gpu));
                break;
            case GPUVendor::AMD:
                samples.push_back(readAMD(gpu, includeProcesses));
                break;
            case GPUVendor::Intel:
                samples.push_back(readIntel(gpu, includeProcesses));
                break;
            case GPUVendor::NVIDIA:
                // The fast update leaves a sleeping card asleep; showing the GPU
                // tab (with processes) asks the tool as usual.
                if (!includeProcesses && !nvidiaAsleep) nvidiaAsleep = nvidia_displays_suspended();
                // The dereference relies on the line above, which fills the optional whenever
                // processes are not wanted.
                if (!includeProcesses && *nvidiaAsleep)
                    samples.push_back(idle_sample(gpu));
                else
                    samples.push_back(readNVIDIA(gpu, includeProcesses, nvidiaIndex, &nvidiaAnswers));
                // Counts NVIDIA entries only, to match the line numbers in the tool's output, and
                // advances for sleeping cards too.
                ++nvidiaIndex;
                break;
        }
    }
    return samples;
}

GPUUsage GPUService::readAMD(const GPUInfo& gpu, bool includeProcesses) {
    GPUUsage usage = idle_sample(gpu);
    usage.utilization = readSysfsInt(gpu.devicePath + "/gpu_busy_percent");
    usage.memoryUtilization = readSysfsInt(gpu.devicePath + "/mem_busy_percent");
    if (!includeProcesses) return usage;

    struct Client {
        std::int32_t pid;
        std::string name;
        std::uint64_t totalKiB;
    };
    std::vector<Client> clients;
    std::string processDir;
    kernel::for_each_entry("/proc", [&](std::string_view entry) {
        // Process directories start with a digit. This also skips "self", which would show the
        // reading process a second time.
        if (entry[0] < '0' || entry[0] > '9') return true;
        std::int32_t pid = 0;
        std::from_chars(entry.data(), entry.data() + entry.size(), pid);
        processDir.assign("/proc/").append(entry);
        std::uint64_t total = first_drm_client_kib(processDir);
        if (total == 0) return true;
        std::string name = kernel::first_line(processDir + "/comm");
        // A process can end between the two reads; its number then serves as the name.
        if (name.empty()) name = entry;
        clients.push_back({pid, std::move(name), total});
        return true;
    });

    // partial_sort needs a middle position inside the range, hence the minimum. Only the kept
    // entries are put in order, largest first.
    std::size_t keep = std::min(clients.size(), kMaxAmdProcesses);
    std::partial_sort(clients.begin(), clients.begin() + static_cast<std::ptrdiff_t>(keep), clients.end(),
                      [](const Client& a, const Client& b) { return a.totalKiB > b.totalKiB; });
    // The shift turns KiB into MiB and rounds down: 2047 KiB is shown as 1.
    for (std::size_t i = 0; i < keep; ++i)
        usage.processes.push_back({clients[i].pid, std::move(clients[i].name), clients[i].totalKiB >> 10});
    return usage;
}

GPUUsage GPUService::readIntel(const GPUInfo& gpu, bool) {
    GPUUsage usage = idle_sample(gpu);
    // The i915/xe clock files sit in the card's DRM directory, one level above "device".
    std::string_view cardDir = gpu.devicePath;
    // Seven is the length of "/device": "/sys/class/drm/card0/device" becomes
    // "/sys/class/drm/card0".
    if (cardDir.ends_with("/device")) cardDir.remove_suffix(7);
    if (cardDir.empty()) return usage;
    std::int64_t cur = readSysfsInt(std::string(cardDir) + "/gt_cur_freq_mhz");  // MHz
    std::int64_t max = readSysfsInt(std::string(cardDir) + "/gt_max_freq_mhz");  // MHz
    // Guards the division when no maximum clock was read. 600 MHz out of 1500 gives 40 percent;
    // the 64-bit type keeps the multiplication by 100 from overflowing.
    if (max > 0) {
        std::int64_t percent = cur * 100 / max;
        percent = std::clamp<std::int64_t>(percent, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
        usage.utilization = static_cast<std::int32_t>(percent);
    }
    return usage;
}

GPUUsage GPUService::readNVIDIA(const GPUInfo& gpu, bool includeProcesses, std::size_t index,
                                NvidiaAnswers* shared) {
    GPUUsage usage = idle_sample(gpu);
    NvidiaAnswers own;
    // An answer already present is not asked for again, even if it is empty text, so a failing
    // tool runs once for all cards that share the object. A null pointer makes the call use
    // answers of its own.
    NvidiaAnswers& answers = shared ? *shared : own;
    // One line per card, in the order of the name query used by detection.
    if (!answers.usage)
        answers.usage = command::output(
            "nvidia-smi --query-gpu=utilization.gpu,utilization.memory,utilization.encoder "
            "--format=csv,noheader,nounits 2>/dev/null");
    std::vector<std::string> lines = gpu_parse::tool_lines(*answers.usage, 256);
    // With fewer lines than cards, the surplus cards keep the idle sample.
    if (index < lines.size()) gpu_parse::parse_nvidia_utilization(lines[index], usage);

    if (includeProcesses) {
        if (!answers.apps)
            answers.apps = command::output(
                "nvidia-smi --query-compute-apps=pid,name,used_gpu_memory --format=csv,noheader,nounits 2>/dev/null");
        for (const std::string& line : gpu_parse::tool_lines(*answers.apps, 512)) {
            GPUProcessUsage process;
            if (gpu_parse::parse_nvidia_process(line, process)) usage.processes.push_back(std::move(process));
        }
    }
    return usage;
}
