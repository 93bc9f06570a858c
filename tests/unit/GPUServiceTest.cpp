#include "metrics/GPUService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {

/// Sets an environment variable (or removes it for nullopt) until destroyed.
class EnvGuard {
public:
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv may not survive setenv. A variable that was unset leaves old_ without a value,
    // which differs from one set to an empty string.
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Guards on the same variable may nest, as the destructors run in reverse order: an inner PATH
    // guard gives back the Machine's PATH, and the Machine then gives back the process's own.
    ~EnvGuard() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly undoing a change made in between.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The fallback matters because building a std::string from a null pointer is undefined.
std::string system_path() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// The nvidia and pci tools sit in separate directories below this one, so that a test can leave
// out nvidia-smi and still have lspci.
const std::string kTools = MERIDOT_TEST_TOOLS;

/// A machine as the GPU service sees it: a kernel tree, the stand-in tools on
/// PATH (nvidia-smi only when `withNvidiaSmi`), the stand-in nvidia-smi's answers,
/// and a record of every nvidia-smi and lspci call.
class Machine {
public:
    Machine(const std::string& root, bool withNvidiaSmi, std::optional<std::string> nvidiaData)
        : root_(root),
          path_("PATH", (withNvidiaSmi ? kTools + "/nvidia:" : std::string()) + kTools + "/pci:" + system_path()),
          data_("NVIDIA_SMI_STANDIN_DATA", nvidiaData),
          nvidiaCalls_("NVIDIA_SMI_STANDIN_CALLS", calls_.root() + "/nvidia-smi"),
          lspciCalls_("LSPCI_STANDIN_CALLS", calls_.root() + "/lspci") {}

    /// The argument lines the stand-in tool was called with, oldest first.
    std::vector<std::string> calls(const std::string& tool) const {
        // A tool that was not called has no record file: the stream fails to open, the loop ends
        // at once and the result is empty. The file is read from its start each time, so
        // expectations must include the calls made earlier on the same Machine.
        std::vector<std::string> lines;
        std::ifstream in(calls_.root() + "/" + tool);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    // Must stay the first member. Members are initialised in declaration order, and the two
    // call-record variables take their paths from calls_.root(). Destruction runs backwards, so
    // this tree also outlives the variables that point into it.
    TempTree calls_;
    RootGuard root_;
    EnvGuard path_;
    EnvGuard data_;
    EnvGuard nvidiaCalls_;
    EnvGuard lspciCalls_;
};

// These strings are compared with the recorded argument lines character by character, so a change
// to the service's queries has to be repeated here.
const char* const kNameQuery = "--query-gpu=name --format=csv,noheader,nounits";
// The three columns stand in the order in which parse_nvidia_utilization fills GPU, memory and
// encoder.
const char* const kUsageQuery =
    "--query-gpu=utilization.gpu,utilization.memory,utilization.encoder --format=csv,noheader,nounits";
const char* const kAppsQuery = "--query-compute-apps=pid,name,used_gpu_memory --format=csv,noheader,nounits";

// Holds just the identifying fields of a GPUInfo; the defaulted comparison lets whole vectors be
// compared.
struct Listed {
    GPUVendor vendor;
    std::string name;
    std::string devicePath;
    bool operator==(const Listed&) const = default;
};
// GoogleTest uses this operator to print a mismatch in readable form. The vendor appears as its
// enum number.
std::ostream& operator<<(std::ostream& out, const Listed& gpu) {
    return out << static_cast<int>(gpu.vendor) << " '" << gpu.name << "' " << gpu.devicePath;
}
// Keeps the order of gpuList, so a comparison also checks which card comes first.
std::vector<Listed> listed(const GPUService& service) {
    std::vector<Listed> out;
    for (const GPUInfo& gpu : service.gpuList) out.push_back({gpu.vendor, gpu.name, gpu.devicePath});
    return out;
}

// Leaves the process list out, so the percentages can be checked apart from the clients.
struct Figures {
    std::string name;
    int utilization;
    int memory;
    int encoder;
    bool operator==(const Figures&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "'" << f.name << "' " << f.utilization << "/" << f.memory << "/" << f.encoder;
}
// One entry per sample, in the service's order; the order is what tells apart two cards of the
// same name.
std::vector<Figures> figures(const std::vector<GPUUsage>& samples) {
    std::vector<Figures> out;
    for (const GPUUsage& s : samples)
        out.push_back({s.name, s.utilization, s.memoryUtilization, s.encoderUtilization});
    return out;
}

struct Client {
    int pid;
    std::string name;
    std::uint64_t memoryMiB;
    bool operator==(const Client&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Client& c) {
    return out << c.pid << " '" << c.name << "' " << c.memoryMiB << "M";
}
// Keeps the order of the process list, so the expectations also cover its sorting.
std::vector<Client> clients(const GPUUsage& sample) {
    std::vector<Client> out;
    for (const GPUProcessUsage& p : sample.processes) out.push_back({p.pid, p.name, p.memoryMiB});
    return out;
}

}  // namespace

// The rows depend on the order of the steps. "Device 150e (rev c1)" first loses its revision, then
// matches a known id and becomes a full product name. "Device 150E" matches no id, so only the
// vendor prefix is replaced. "(rev 01)" would be left empty, so the input comes back unchanged.
TEST(GPUShortName, VendorStringsBecomeShortNames) {
    struct Row {
        const char* input;
        const char* expected;
    };
    const Row rows[] = {
        // unnamed device ids win over the prefix, and the revision goes first
        {"Advanced Micro Devices, Inc. [AMD/ATI] Device 150e (rev c1)", "AMD Radeon 890M"},
        {"Advanced Micro Devices, Inc. [AMD/ATI] Device 1507", "AMD Radeon RX 9070 XT"},
        {"Advanced Micro Devices, Inc. [AMD/ATI] Device 1506 (rev c0)", "AMD Radeon RX 9070"},
        {"Advanced Micro Devices, Inc. [AMD/ATI] Device 150E", "AMD Device 150E"},  // ids are lower case
        {"Advanced Micro Devices, Inc. [AMD/ATI] Navi 31 [Radeon RX 7900 XTX] (rev c8)",
         "AMD Navi 31 [Radeon RX 7900 XTX]"},
        {"Advanced Micro Devices, Inc. Renoir", "AMD Renoir"},  // the shorter AMD prefix
        {"Intel Corporation Raptor Lake-S GT1 [UHD Graphics 770] (rev 04)",
         "Intel Raptor Lake-S GT1 [UHD Graphics 770]"},
        {"NVIDIA Corporation AD104 [GeForce RTX 4070]", "NVIDIA AD104 [GeForce RTX 4070]"},
        {"NVIDIA GeForce RTX 4070", "NVIDIA GeForce RTX 4070"},  // nvidia-smi names pass
        // only a prefix at the start is replaced, and only one
        {"Vendor Advanced Micro Devices, Inc. X", "Vendor Advanced Micro Devices, Inc. X"},
        {"Intel Corporation Intel Corporation X", "Intel Intel Corporation X"},
        {"AMD GPU", "AMD GPU"},
        {"Intel GPU", "Intel GPU"},
        // trimming removes blanks only, at both ends; nothing left returns the input
        {"  Intel Arc A770 \t ", "Intel Arc A770 \t"},
        {"   ", "   "},
        {"", ""},
        {"(rev 01)", "(rev 01)"},
    };
    for (const Row& row : rows) EXPECT_EQ(GPUService::shortenGPUName(row.input), row.expected) << row.input;
}

// The two parsers treat bad input differently. A usage line always yields figures, with 0 for what
// could not be read, while a process line must have all three columns or is refused with false.
TEST(GPUParse, NvidiaSmiLines) {
    struct UsageRow {
        const char* line;
        int gpu, memory, encoder;
    };
    const UsageRow usageRows[] = {
        {"45, 12, 0", 45, 12, 0},
        {"100, 3, 97", 100, 3, 97},
        {"[N/A], 12, 0", 0, 0, 0},  // a first field that is no number leaves all three
        {"45, [N/A], 7", 45, 0, 0},  // fields after the first bad one stay 0
        {"", 0, 0, 0},
    };
    for (const UsageRow& row : usageRows) {
        // A fresh object for each row, so a 0 in the result is not hidden by a figure left from
        // the row before.
        GPUUsage usage;
        gpu_parse::parse_nvidia_utilization(row.line, usage);
        // Wrapped in Figures with an empty name so that the three numbers are compared and printed
        // together.
        EXPECT_EQ((Figures{"", usage.utilization, usage.memoryUtilization, usage.encoderUtilization}),
                  (Figures{"", row.gpu, row.memory, row.encoder}))
            << row.line;
    }

    GPUProcessUsage process;
    // The fields are split at commas, not blanks, so the name keeps its argument:
    // "/usr/bin/python3 train.py".
    ASSERT_TRUE(gpu_parse::parse_nvidia_process("4242, /usr/bin/python3 train.py, 2048", process));
    EXPECT_EQ((Client{process.pid, process.name, process.memoryMiB}), (Client{4242, "/usr/bin/python3 train.py", 2048}));
    // The pid and name are readable here, but the memory is no number, and that alone refuses the
    // line.
    EXPECT_FALSE(gpu_parse::parse_nvidia_process("5151, [Not Found], [N/A]", process));
    EXPECT_FALSE(gpu_parse::parse_nvidia_process("No running processes found", process));
    // a name beyond 255 characters stops the scan before its comma: the line is skipped
    EXPECT_FALSE(gpu_parse::parse_nvidia_process("7, " + std::string(300, 'n') + ", 1", process));
}

// The second argument is a buffer size in the manner of fgets, with one place taken by the
// terminator: a size of 4 passes on at most 3 characters at a time.
TEST(GPUParse, ToolOutputSplitsLikeALineBuffer) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(gpu_parse::tool_lines("a\n\nb", 1024), (Lines{"a", "", "b"}));
    // No output means no lines, not one empty line; an empty line inside the output is kept.
    EXPECT_EQ(gpu_parse::tool_lines("", 1024), Lines{});
    // a line longer than the buffer arrives in pieces, as repeated reads give it
    EXPECT_EQ(gpu_parse::tool_lines("abcdefgh\nij\n", 4), (Lines{"abc", "def", "gh", "ij"}));
    // "abc" fills the buffer before the newline is reached, so the next read gets the newline
    // alone and yields an empty line.
    EXPECT_EQ(gpu_parse::tool_lines("abc\n", 4), (Lines{"abc", ""}));
}

// The found flag separates a descriptor that reports 0 KiB from one with no such memory line at
// all; the sizes are 0 in both cases. The last row has names that merely resemble the two wanted
// keys and must not match.
TEST(GPUParse, DrmFdinfoLines) {
    struct Row {
        std::vector<const char*> lines;
        std::uint64_t vram, gtt;
        bool found;
    };
    const Row rows[] = {
        {{"drm-driver:\tamdgpu", "drm-memory-vram:\t524288 KiB", "drm-memory-gtt:\t16384 KiB"}, 524288, 16384, true},
        {{"drm-memory-vram: 1536 KiB"}, 1536, 0, true},  // single space, no gtt line
        {{"drm-memory-gtt:\t8 KiB", "drm-memory-cpu:\t99 KiB"}, 0, 8, true},
        {{"drm-memory-vram:\t0 KiB", "drm-memory-gtt:\t0 KiB"}, 0, 0, true},
        {{"pos:\t0", "flags:\t02100002", "drm-engine-gfx:\t1234 ns"}, 0, 0, false},
        {{"amd-memory-visible-vram:\t99 KiB", "drm-memory-vramx:\t5 KiB"}, 0, 0, false},
    };
    for (const Row& row : rows) {
        // The struct gathers values over all lines of one descriptor, so each row needs its own.
        gpu_parse::DrmMemory memory;
        for (const char* line : row.lines) gpu_parse::add_fdinfo_line(line, memory);
        EXPECT_EQ(memory.vramKiB, row.vram) << row.lines.front();
        EXPECT_EQ(memory.gttKiB, row.gtt) << row.lines.front();
        EXPECT_EQ(memory.found, row.found) << row.lines.front();
    }
}

TEST(GPUParse, SysfsNames) {
    // Only "card" followed by digits counts. A connector such as card0-DP-1 shares the prefix and
    // would otherwise be taken for another card.
    EXPECT_TRUE(gpu_parse::is_card_entry("card0"));
    EXPECT_TRUE(gpu_parse::is_card_entry("card12"));
    EXPECT_FALSE(gpu_parse::is_card_entry("card0-DP-1"));
    EXPECT_FALSE(gpu_parse::is_card_entry("renderD128"));
    EXPECT_FALSE(gpu_parse::is_card_entry("version"));

    // Returns the text after the key, and an empty string for a line with another key. An empty
    // slot is then refused by is_valid_slot.
    EXPECT_EQ(gpu_parse::pci_slot_name("PCI_SLOT_NAME=0000:03:00.0"), "0000:03:00.0");
    EXPECT_EQ(gpu_parse::pci_slot_name("PCI_ID=1002:744C"), "");
    // The slot becomes the -s argument of lspci, so text that holds a further option or a second
    // command is refused.
    EXPECT_TRUE(gpu_parse::is_valid_slot("0000:c4:00.0"));
    EXPECT_FALSE(gpu_parse::is_valid_slot(""));
    EXPECT_FALSE(gpu_parse::is_valid_slot("00:02.0 -v"));
    EXPECT_FALSE(gpu_parse::is_valid_slot("00:02.0;reboot"));

    // Both parts must match: the vendor id, and a PCI class whose first byte is 03, the display
    // controllers. A card's audio function has the same vendor but class 04.
    EXPECT_TRUE(gpu_parse::is_nvidia_display("0x10de", "0x030000"));   // VGA controller
    EXPECT_TRUE(gpu_parse::is_nvidia_display("0x10de", "0x030200"));   // 3D controller
    EXPECT_FALSE(gpu_parse::is_nvidia_display("0x10de", "0x040300"));  // the card's HDMI audio
    EXPECT_FALSE(gpu_parse::is_nvidia_display("0x8086", "0x030000"));
}

// Empty, non-numeric, too large and missing all read as 0, so a caller cannot tell a failed read
// from a real 0. Text after the number is ignored: "12 MHz" gives 12.
TEST(GPUReadSysfsInt, ReadsOneDecimalIntegerOrZero) {
    TempTree tree;
    RootGuard root(tree.root());
    struct Row {
        const char* text;
        int expected;
    };
    const Row rows[] = {
        {"37\n", 37}, {"  -5\n", -5}, {"+7", 7}, {"12 MHz\n", 12}, {"abc\n", 0},
        {"", 0},      {"2147483647\n", 2147483647}, {"2147483648\n", 0},  // beyond 32 bits
    };
    for (const Row& row : rows) {
        // The same path is rewritten for each row, so a value remembered from an earlier read
        // would show up as a failure.
        tree.write("/sys/value", row.text);
        EXPECT_EQ(GPUService::readSysfsInt("/sys/value"), row.expected) << row.text;
    }
    EXPECT_EQ(GPUService::readSysfsInt("/sys/missing"), 0);
}

TEST(GPUDetection, ListsNvidiaFirstThenDrmCardsOfAmdAndIntel) {
    {
        // Each case has its own block, so the root and environment are restored before the next
        // Machine is built.
        Machine machine(fixture("gpu-hybrid"), true, fixture("gpu-hybrid") + "/nvidia-smi");
        GPUService service;
        // card0 is the NVIDIA card's DRM entry: it comes from nvidia-smi only
        EXPECT_EQ(listed(service), (std::vector<Listed>{
                                       {GPUVendor::NVIDIA, "NVIDIA GeForce RTX 4070 Laptop GPU", ""},
                                       {GPUVendor::Intel, "Intel Raptor Lake-S GT1 [UHD Graphics 770]",
                                        "/sys/class/drm/card1/device"},
                                   }));
        // A single lspci call, for the Intel card's slot: the NVIDIA name came from nvidia-smi and
        // needs no lookup.
        EXPECT_EQ(machine.calls("lspci"), std::vector<std::string>{"-s 0000:00:02.0"});
    }
    {
        Machine machine(fixture("gpu-amd"), true, fixture("gpu-amd") + "/nvidia-smi");
        GPUService service;
        // the stand-in without answers acts as nvidia-smi without a driver:
        // a message on standard output and a failing exit, which names no GPU
        EXPECT_EQ(listed(service), (std::vector<Listed>{{GPUVendor::AMD, "AMD Navi 31 [Radeon RX 7900 XTX]",
                                                         "/sys/class/drm/card0/device"}}));
        // Detection asks for the names once and does not go on to the usage query.
        EXPECT_EQ(machine.calls("nvidia-smi"), std::vector<std::string>{kNameQuery});
    }
    {
        Machine machine(fixture("gpu-multi-nvidia"), true, fixture("gpu-multi-nvidia") + "/nvidia-smi");
        GPUService service;
        // two lines, same name: two cards; the empty line: none
        EXPECT_EQ(listed(service), (std::vector<Listed>{{GPUVendor::NVIDIA, "NVIDIA GeForce RTX 4090", ""},
                                                        {GPUVendor::NVIDIA, "NVIDIA GeForce RTX 4090", ""}}));
    }
}

TEST(GPUDetection, CardsWithoutAUsableSlotGetTheVendorName) {
    Machine machine(fixture("gpu-noslot"), false, std::nullopt);
    GPUService service;
    std::vector<Listed> gpus = listed(service);
    // Directory iteration has no fixed order, and two DRM cards are listed here, so they are
    // sorted by path before the comparison.
    std::sort(gpus.begin(), gpus.end(), [](const Listed& a, const Listed& b) { return a.devicePath < b.devicePath; });
    // card2 (virtio) is skipped; no slot text ever reaches the shell
    EXPECT_EQ(gpus, (std::vector<Listed>{{GPUVendor::AMD, "AMD GPU", "/sys/class/drm/card0/device"},
                                         {GPUVendor::Intel, "Intel GPU", "/sys/class/drm/card1/device"}}));
    // Without a usable slot the lookup is skipped altogether, and the name falls back to the
    // vendor's.
    EXPECT_TRUE(machine.calls("lspci").empty());
}

TEST(GPUDetection, WithoutNvidiaSmiNvidiaCardsAreNotListed) {
    {
        Machine machine(fixture("gpu-hybrid"), false, std::nullopt);
        // The temporary service lives until the end of the full expression, long enough for
        // listed() to copy from its list.
        EXPECT_EQ(listed(GPUService()), (std::vector<Listed>{{GPUVendor::Intel, "Intel Raptor Lake-S GT1 [UHD Graphics 770]",
                                                              "/sys/class/drm/card1/device"}}));
    }
    // an NVIDIA card alone, then no tree at all: the placeholder, which samples as zeros
    TempTree nvidiaOnly;
    nvidiaOnly.write("/sys/class/drm/card0/device/vendor", "0x10de\n");
    for (const std::string& root : {nvidiaOnly.root(), std::string("/nonexistent")}) {
        Machine machine(root, false, std::nullopt);
        GPUService service;
        EXPECT_EQ(listed(service), (std::vector<Listed>{{GPUVendor::None, "No GPU detected", ""}})) << root;
        // The placeholder is sampled like a card, so there is one sample here and front() is valid
        // even with no GPU.
        std::vector<GPUUsage> samples = service.getAllGPUUsage(true);
        EXPECT_EQ(figures(samples), (std::vector<Figures>{{"No GPU detected", 0, 0, 0}}));
        EXPECT_TRUE(samples.front().processes.empty());
    }
}

TEST(GPUReaders, AmdBusyFiguresAndTheLargestDrmClients) {
    Machine machine(fixture("gpu-amd"), false, std::nullopt);
    GPUService service;
    // An assertion rather than an expectation, because the lines below use front(), which is
    // undefined on an empty vector.
    ASSERT_EQ(service.gpuList.size(), 1u);

    // With false the busy figures are read but no processes are collected.
    std::vector<GPUUsage> fast = service.getAllGPUUsage(false);
    EXPECT_EQ(figures(fast), (std::vector<Figures>{{"AMD Navi 31 [Radeon RX 7900 XTX]", 37, 12, 0}}));
    EXPECT_TRUE(fast.front().processes.empty());

    // With true the clients are added, largest first. Sizes are summed in KiB and then divided:
    // 540672 / 1024 is 528 MiB, and 103936 / 1024 is 101.5, cut to 101.
    std::vector<GPUUsage> full = service.getAllGPUUsage(true);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full.front().utilization, 37);
    // 1200: (524288 + 16384) KiB; 1300: one client seen through two fds, counted
    // once, 103936 KiB cut to 101 MiB; 1500: 1023 KiB is 0 MiB but still listed,
    // under its pid as its comm is empty; 1400 holds nothing; 1600 and 1700 no DRM fd
    EXPECT_EQ(clients(full.front()), (std::vector<Client>{{1200, "Xwayland", 528}, {1300, "Web Content", 101},
                                                          {1500, "1500", 0}}));
}

TEST(GPUReaders, AmdKeepsTheTenLargestClientsAndZeroForMissingFiles) {
    TempTree tree;
    tree.write("/sys/class/drm/card0/device/vendor", "0x1002\n");
    tree.write("/sys/class/drm/card0/device/gpu_busy_percent", "99\n");  // no mem_busy_percent
    std::vector<Client> expected;
    // Client i gets pid 3000 + i and i MiB of video memory, so the sizes all differ and the
    // expected order is unambiguous.
    for (int i = 1; i <= 12; ++i) {
        const std::string dir = "/proc/" + std::to_string(3000 + i);
        tree.write(dir + "/comm", "client" + std::to_string(i) + "\n");
        tree.write(dir + "/fdinfo/4", "drm-memory-vram:\t" + std::to_string(i * 1024) + " KiB\n");
        // The fd directory has to exist before a link can be made in it.
        std::filesystem::create_directories(tree.root() + dir + "/fd");
        // The link's target need not exist on the test machine: creating a symlink only stores the
        // text.
        std::filesystem::create_symlink("/dev/dri/renderD128", tree.root() + dir + "/fd/4");
        // Inserting at the front builds the list in descending order, from 3012 with 12 MiB down
        // to 3003 with 3 MiB. Clients 1 and 2, the smallest, are the ones beyond the limit of ten.
        if (i > 2) expected.insert(expected.begin(), {3000 + i, "client" + std::to_string(i), std::uint64_t(i)});
    }
    // Built after the tree is complete, since the service looks for cards when it is constructed.
    Machine machine(tree.root(), false, std::nullopt);
    GPUService service;
    std::vector<GPUUsage> samples = service.getAllGPUUsage(true);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(figures(samples), (std::vector<Figures>{{"AMD GPU", 99, 0, 0}}));
    EXPECT_EQ(clients(samples.front()), expected);

    // The card stays in gpuList though its file is gone, and the next sample reads 0 instead of
    // repeating the earlier 99.
    tree.remove("/sys/class/drm/card0/device/gpu_busy_percent");
    EXPECT_EQ(figures(service.getAllGPUUsage(false)), (std::vector<Figures>{{"AMD GPU", 0, 0, 0}}));
}

TEST(GPUReaders, IntelClockRatioFromItsOwnCard) {
    {
        Machine machine(fixture("gpu-intel"), false, std::nullopt);
        GPUService service;
        EXPECT_EQ(figures(service.getAllGPUUsage(true)),
                  (std::vector<Figures>{{"Intel Raptor Lake-S GT1 [UHD Graphics 770]", 20, 0, 0}}));
        EXPECT_TRUE(service.getAllGPUUsage(true).front().processes.empty());
    }
    {
        // The discrete card is listed first; the Intel figure still comes from card1.
        Machine machine(fixture("gpu-hybrid"), false, std::nullopt);
        GPUService service;
        EXPECT_EQ(figures(service.getAllGPUUsage(false)),
                  (std::vector<Figures>{{"Intel Raptor Lake-S GT1 [UHD Graphics 770]", 30, 0, 0}}));
        // The clock files lie in the card's directory, one level above the device path. Asking for
        // card0, which is not the Intel card, must give 0 and not fall back to card1's figure.
        EXPECT_EQ(service.readIntel({GPUVendor::Intel, "i", "/sys/class/drm/card1/device"}, false).utilization, 30);
        EXPECT_EQ(service.readIntel({GPUVendor::Intel, "n", "/sys/class/drm/card0/device"}, false).utilization, 0);
    }
    TempTree tree;
    RootGuard root(tree.root());
    struct Row {
        const char* cur;
        const char* max;
        int expected;
    };
    // The figure is the current clock as a whole percentage of the maximum: 300 of 1500 is 20, and
    // 1499 of 1500 is 99.9, cut to 99. A maximum of 0 or a missing file gives 0, so there is no
    // division by zero.
    const Row rows[] = {
        {"300", "1500", 20},
        {"1499", "1500", 99},   // truncated, not rounded
        {"1800", "1500", 120},  // boost above the nominal maximum is not clamped
        {"300", "0", 0},
        {"300", nullptr, 0},
        {nullptr, "1500", 0},
    };
    // Passed straight to readIntel, so these rows do not depend on what the service detected.
    const GPUInfo intel{GPUVendor::Intel, "Intel GPU", "/sys/class/drm/card0/device"};
    GPUService service;
    for (const Row& row : rows) {
        // Clears the files of the previous row; otherwise a null in this row would find the old
        // value instead of a missing file.
        tree.remove("/sys");
        if (row.cur) tree.write("/sys/class/drm/card0/gt_cur_freq_mhz", std::string(row.cur) + "\n");
        if (row.max) tree.write("/sys/class/drm/card0/gt_max_freq_mhz", std::string(row.max) + "\n");
        EXPECT_EQ(service.readIntel(intel, false).utilization, row.expected)
            << (row.cur ? row.cur : "-") << "/" << (row.max ? row.max : "-");
    }
}

TEST(GPUReaders, NvidiaCardsGetTheirOwnLineAndTheComputeApps) {
    Machine machine(fixture("gpu-multi-nvidia"), true, fixture("gpu-multi-nvidia") + "/nvidia-smi");
    GPUService service;
    ASSERT_EQ(service.gpuList.size(), 2u);

    std::vector<GPUUsage> fast = service.getAllGPUUsage(false);
    // Both cards have the same name, so the line's position decides: the first line's 45/12/0 goes
    // to the first card, the second's 80/55/7 to the second.
    EXPECT_EQ(figures(fast), (std::vector<Figures>{{"NVIDIA GeForce RTX 4090", 45, 12, 0},
                                                   {"NVIDIA GeForce RTX 4090", 80, 55, 7}}));
    EXPECT_TRUE(fast[0].processes.empty() && fast[1].processes.empty());
    // one run of the query serves both cards
    EXPECT_EQ(machine.calls("nvidia-smi"), (std::vector<std::string>{kNameQuery, kUsageQuery}));

    // every process line with all three columns, in the tool's order; [N/A] memory is skipped
    std::vector<GPUUsage> full = service.getAllGPUUsage(true);
    ASSERT_EQ(full.size(), 2u);
    // The query's columns do not say which card a process uses, so both cards are given the same
    // full list.
    const std::vector<Client> apps{{4242, "python3", 2048}, {4343, "/usr/bin/blender", 512}};
    EXPECT_EQ(clients(full[0]), apps);
    EXPECT_EQ(clients(full[1]), apps);
    // The record grows over the Machine's life: one name query from detection, one usage query
    // from the fast sample, then one usage and one process query from the full one.
    EXPECT_EQ(machine.calls("nvidia-smi"), (std::vector<std::string>{kNameQuery, kUsageQuery, kUsageQuery, kAppsQuery}));

    // the tool gone after detection: the cards stay listed with zeros
    EnvGuard noTool("PATH", kTools + "/pci:/nonexistent");
    // Full sampling is requested so that both queries meet the missing tool: the figures fall to 0
    // and the process list stays empty.
    std::vector<GPUUsage> gone = service.getAllGPUUsage(true);
    EXPECT_EQ(figures(gone), (std::vector<Figures>{{"NVIDIA GeForce RTX 4090", 0, 0, 0},
                                                   {"NVIDIA GeForce RTX 4090", 0, 0, 0}}));
    EXPECT_TRUE(gone[0].processes.empty());
}

// Running nvidia-smi can wake a sleeping card, so the fast update reads the power state from sysfs
// first and reports zeros while the card is suspended.
TEST(GPUReaders, SuspendedNvidiaCardIsNotWokenByTheFastUpdate) {
    {
        Machine machine(fixture("gpu-hybrid"), true, fixture("gpu-hybrid") + "/nvidia-smi");
        GPUService service;
        ASSERT_EQ(service.gpuList.size(), 2u);
        EXPECT_EQ(figures(service.getAllGPUUsage(false)),
                  (std::vector<Figures>{{"NVIDIA GeForce RTX 4070 Laptop GPU", 0, 0, 0},
                                        {"Intel Raptor Lake-S GT1 [UHD Graphics 770]", 30, 0, 0}}));
        // Still just the query from detection: the fast sample ran nothing, while the Intel card
        // beside it was read as usual.
        EXPECT_EQ(machine.calls("nvidia-smi"), std::vector<std::string>{kNameQuery});

        // the GPU tab asks for processes: the tool runs as usual
        EXPECT_EQ(service.getAllGPUUsage(true).front().utilization, 23);
        EXPECT_EQ(machine.calls("nvidia-smi"), (std::vector<std::string>{kNameQuery, kUsageQuery, kAppsQuery}));
    }
    {
        // the same machine with the card awake (its audio function's state does not count)
        TempTree tree;
        // Symlinks are copied as links, so the copied tree keeps the fixture's structure and the
        // files below can be changed without touching the fixture.
        std::filesystem::copy(fixture("gpu-hybrid"), tree.root(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        // The two functions of the card get opposite states, which shows that the display function
        // .0 decides: the audio function .1 sleeps, yet the sample must show 23/9/0.
        tree.write("/sys/bus/pci/devices/0000:01:00.0/power/runtime_status", "active\n");
        tree.write("/sys/bus/pci/devices/0000:01:00.1/power/runtime_status", "suspended\n");
        Machine machine(tree.root(), true, tree.root() + "/nvidia-smi");
        GPUService service;
        EXPECT_EQ(figures(service.getAllGPUUsage(false)).front(),
                  (Figures{"NVIDIA GeForce RTX 4070 Laptop GPU", 23, 9, 0}));
        // With the card awake the fast update runs the usage query, but still not the process
        // query.
        EXPECT_EQ(machine.calls("nvidia-smi"), (std::vector<std::string>{kNameQuery, kUsageQuery}));
    }
}
