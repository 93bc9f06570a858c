// Memory soak: the two-second tick run back to back in one process, as the
// program runs it all day (a fast update, then the label built from the
// settings and the new figures, drawn, encoded and published into a
// temporary label directory). Resident memory is read after the warm-up
// iterations and at the end; the run fails when it grew by more than the
// margin.
//
//   meridot_soak [--graphs] [iterations] [warm-up iterations] [margin in KiB]
//
// --graphs adds the CPU, network and memory graphs to the label, as the user
// can: their points come from the history rings on every tick, and the picture
// is wider.
//
// The margin (1 MiB by default) lies well above what the allocator and the
// font caches move by once warm (a few pages) and well below what a leak of
// anything a tick makes would add over the 9,000 ticks between the readings:
// a picture (about 55 KB) or its PNG (about 5 KB) 40 MiB and more, a Pango
// layout (over 1 KB) 10 MiB, the segment list (about 500 bytes) 4 MiB. What
// it can miss is a leak below about 110 bytes a tick (1 MiB / 9,000).

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "label/LabelSegments.h"
#include "label/PanelLabel.h"
#include "metrics/SystemInfo.h"
#include "settings/MenuBarItemType.h"
#include "settings/Settings.h"

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long argument(int argc, char** argv, int index, long fallback) {
    return argc > index ? std::stol(argv[index]) : fallback;
}

// A private directory that is removed with what the renderer left in it.
struct TempDirectory {
    std::string path;
    TempDirectory() {
        // A tmpfs, as the program's label directory (XDG_RUNTIME_DIR) is in a session.
        const char* base = std::getenv("XDG_RUNTIME_DIR");
        if (!base || ::access(base, W_OK) != 0) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/meridot-soak-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDirectory() {
        if (path.empty()) return;
        for (const char* name : {"/Meridot_icon.png", "/Meridot_a.png", "/Meridot_b.png", "/settings.conf"})
            ::unlink((path + name).c_str());
        ::rmdir((path + "/Meridot").c_str());
        ::rmdir(path.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool graphs = argc > 1 && std::string_view(argv[1]) == "--graphs";
    if (graphs) {
        --argc;
        ++argv;
    }
    const long iterations = argument(argc, argv, 1, 10000);
    const long warmup = argument(argc, argv, 2, 1000);
    const long marginKiB = argument(argc, argv, 3, 1024);
    if (warmup < 1 || iterations <= warmup) {
        std::fprintf(stderr, "usage: meridot_soak [--graphs] [iterations] [warm-up iterations < iterations] [margin KiB]\n");
        return 2;
    }

    TempDirectory dir;
    if (dir.path.empty()) {
        std::perror("meridot_soak: mkdtemp");
        return 2;
    }
    // The default settings, whatever the user running this has chosen: the
    // settings file is looked for under a configuration directory that is empty.
    ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    Settings settings;
    if (graphs)
        for (MenuBarItem& item : settings.items)
            if (item.type == MenuBarItemType::cpuGraph || item.type == MenuBarItemType::networkGraph ||
                item.type == MenuBarItemType::memoryGraph)
                item.enabled = true;

    SystemInfo info;
    PanelLabel label;
    label.wide.panelHeight = 26;
    const std::string iconPath = dir.path + "/Meridot_icon.png";
    std::size_t pngBytes = 0;
    info.onFastUpdate = [&] {
        const std::vector<LabelSegment> segments = label_segments(settings, info);
        cairo_surface_t* picture = label.wide.draw(segments, info.cores);
        const std::vector<unsigned char>& png = label.encoder.encode(picture);
        pngBytes = png.size();
        label.publisher.publish(iconPath, png);
    };

    long afterWarmup = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 1; i <= iterations; ++i) {
        info.updateFast();
        if (i == warmup) afterWarmup = residentKiB();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long atEnd = residentKiB();
    const long growth = atEnd - afterWarmup;

    std::printf("%ld ticks%s in %.1f s (%.0f us each), picture %d x %d, PNG %zu bytes\n", iterations,
                graphs ? " with the graphs" : "", seconds,
                seconds / static_cast<double>(iterations) * 1e6, label.wide.lastWidth, label.wide.panelHeight, pngBytes);
    std::printf("VmRSS after %ld: %ld KiB (%.2f MiB)\n", warmup, afterWarmup, afterWarmup / 1024.0);
    std::printf("VmRSS after %ld: %ld KiB (%.2f MiB)\n", iterations, atEnd, atEnd / 1024.0);
    std::printf("growth: %+ld KiB (margin %ld KiB)\n", growth, marginKiB);
    if (pngBytes == 0 || afterWarmup < 0 || atEnd < 0) {
        std::fprintf(stderr, "meridot_soak: no picture was made or VmRSS could not be read\n");
        return 1;
    }
    if (growth > marginKiB) {
        std::fprintf(stderr, "meridot_soak: resident memory grew by %ld KiB, more than %ld KiB\n", growth, marginKiB);
        return 1;
    }
    return 0;
}
