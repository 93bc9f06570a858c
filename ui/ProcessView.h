#pragma once
// The popup's "processes" and "myProcesses" pages: a sortable table of the
// busiest processes; clicking a row selects it and opens a bar from which the
// user can terminate or kill it after a confirmation.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metrics/ProcessService.h"

class SystemInfo;

/// Sorts rows by column 0 name, 1 user (byte-wise), 2 memory or 3 CPU; any other column leaves the order.
void sort_processes(std::vector<ProcessUsage>& rows, int column, bool ascending);
/// The memory column's text: "%.1fG" from 1024 MiB on, "%.0fM" below.
std::string process_memory_text(double memoryMiB);

/// What tells the process the user picked from a later one that reuses its pid.
struct ProcessIdentity {
    std::int32_t pid = -1;
    std::uint64_t startTime = 0;  // field 22 of /proc/<pid>/stat, clock ticks after boot
    std::string name;             // command name from the same line
};
/// The identity of the process now running under `pid`; empty when it has gone or its stat line is unreadable.
std::optional<ProcessIdentity> read_process_identity(std::int32_t pid);
/// Sends `signal` only if `pid` still belongs to the process of `picked` (same start time and name);
/// returns whether it was sent.
bool signal_if_unchanged(const ProcessIdentity& picked, int signal);

class ProcessView {
public:
    /// Builds the page for every process, or for the user's own only; no rows until the first update().
    ProcessView(SystemInfo& info, bool myProcessesOnly);
    ProcessView(const ProcessView&) = delete;
    ProcessView& operator=(const ProcessView&) = delete;

    /// Same as rebuildList().
    void update();
    /// Rebuilds the table from a sorted copy of the snapshot's list.
    void rebuildList();
    /// Writes the sort mark (" ▲" or " ▼") after the current column's header text.
    void updateSortIndicators();
    /// The row click rule: the selected row again clears the selection, any other selects that process.
    void onProcessSelected(std::int32_t pid, const std::string& name);
    /// Fills and shows the action bar for the current state.
    void showActionBar();
    /// Clears the selection and hides the action bar.
    void hideActionBar();

private:
    SystemInfo& info;
    bool myOnly;

public:
    GtkWidget* root = nullptr;

private:
    GtkWidget* listBox = nullptr;
    GtkWidget* actionBar = nullptr;
    GtkWidget* actionLabel = nullptr;
    std::int32_t selectedPid = -1;
    std::string selectedName;
    bool confirmPending = false;
    bool killMode = false;
    int sortColumn = 3;
    bool sortAscending = false;
    GtkWidget* headerButtons[4] = {};
    std::string headerTexts[4];
    // The selected process's start time, read when it was picked; empty when it had already gone
    // (or its pid then belonged to another name), and then Yes sends nothing.
    std::optional<std::uint64_t> selectedStartTime;

    static void onHeaderClicked(GtkButton* button, gpointer self);
    static gboolean onRowPressed(GtkWidget* row, GdkEventButton* event, gpointer self);
    static void onTerminate(GtkButton* button, gpointer self);
    static void onKill(GtkButton* button, gpointer self);
    static void onYes(GtkButton* button, gpointer self);
    static void onNo(GtkButton* button, gpointer self);
};
