#pragma once
// The popup's "memoryNetwork" page: memory and swap in use and the network's
// upload and download, each as a graph of the last ten minutes over a time
// axis (ten and five minutes back, now), with its current, highest and
// average figure written under it.

#include <gtk/gtk.h>

class SystemInfo;

class MemoryNetworkView {
public:
    /// Builds the page with its graphs; the figures under them are written by update().
    explicit MemoryNetworkView(SystemInfo& info);
    MemoryNetworkView(const MemoryNetworkView&) = delete;
    MemoryNetworkView& operator=(const MemoryNetworkView&) = delete;

    /// Redraws the graphs (memory on the scale of the total in use now) and rewrites the figures under them.
    void update();

private:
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
};
