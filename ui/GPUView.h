#pragma once
// The popup's "gpu" page: per GPU a graph of its usage over the last ten
// minutes, a utilisation bar, the memory-controller and
// video-encoder bars when they are busy, and up to five processes with their
// GPU memory; a single line instead when no GPU was detected or there is no
// GPU data.

#include <gtk/gtk.h>

class SystemInfo;

class GPUView {
public:
    /// Builds the page with an empty title.
    explicit GPUView(SystemInfo& info);
    GPUView(const GPUView&) = delete;
    GPUView& operator=(const GPUView&) = delete;

    /// Refreshes the title and rebuilds the details from the snapshot.
    void update();
    /// Draw handler of a bar's drawing area; false when the area carries no "ubar".
    static gboolean drawUtilBar(GtkWidget* area, cairo_t* cr, gpointer unused);

private:
    SystemInfo& info;

public:
    GtkWidget* root = nullptr;

private:
    GtkWidget* titleLabel = nullptr;
    GtkWidget* graphsBox = nullptr;  // one graph of the last ten minutes per detected GPU
    GtkWidget* detailsBox = nullptr;
};
