#pragma once
// The popup's "memoryNetwork" page: memory and swap in use, the network's
// upload and download and the disks' reads and writes, each as a graph of the
// last ten minutes over a time axis (ten and five minutes back, now), with its
// current, highest and average figure written under it; under the disk graph
// each whole disk with its own rates now. The page scrolls where a short
// screen cannot show it whole.

#include <gtk/gtk.h>

#include <string>
#include <vector>

class SystemInfo;

class MemoryNetworkView {
public:
    /// Builds the page with its graphs; the figures under them are written by update().
    explicit MemoryNetworkView(SystemInfo& info);
    MemoryNetworkView(const MemoryNetworkView&) = delete;
    MemoryNetworkView& operator=(const MemoryNetworkView&) = delete;

    /// Redraws the graphs (memory on the scale of the total in use now) and rewrites the figures under them;
    /// a disk that came gets its row, one that went loses it, the other rows are rewritten in place.
    void update();

private:
    // One whole disk's line of text under the disk graph.
    struct DiskRow {
        std::string name;
        GtkWidget* label;
    };
    void updateDiskRows();

    SystemInfo& info;

public:
    GtkWidget* root = nullptr;

private:
    GtkWidget* memoryGraph = nullptr;
    GtkWidget* memoryFigures = nullptr;
    GtkWidget* swapGraph = nullptr;
    GtkWidget* swapFigures = nullptr;
    GtkWidget* networkGraph = nullptr;
    GtkWidget* uploadKey = nullptr;  // a swatch in the upload's line colour
    GtkWidget* uploadFigures = nullptr;
    GtkWidget* downloadKey = nullptr;
    GtkWidget* downloadFigures = nullptr;
    GtkWidget* diskGraph = nullptr;
    GtkWidget* readKey = nullptr;
    GtkWidget* readFigures = nullptr;
    GtkWidget* writeKey = nullptr;
    GtkWidget* writeFigures = nullptr;
    GtkWidget* diskList = nullptr;  // the rows, in the order of /proc/diskstats
    std::vector<DiskRow> diskRows;
};
