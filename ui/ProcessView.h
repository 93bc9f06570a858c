#pragma once
// The popup's "processes" and "myProcesses" pages: every process (or the
// user's own), filtered by a search field, sorted by the chosen column and cut
// to the first 20. Clicking a row selects it and opens a bar from which the
// user can terminate or kill it after a confirmation; a right click opens the
// same two actions as a small menu, and Delete / Shift+Delete ask for them.
// Rows take the keyboard focus (Tab and the arrow keys), Enter or Space acts as
// a click, and a screen reader reads each row as "name, user, memory, CPU".

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metrics/ProcessTable.h"
#include "platform/ProcessIdentity.h"

class SystemInfo;

class ProcessView {
public:
    /// The most rows a page shows.
    static constexpr std::size_t kRows = ProcessTable::kRows;

    /// Builds the page for every process, or for the user's own only; no rows until the first update().
    ProcessView(SystemInfo& info, bool myProcessesOnly);
    ~ProcessView();
    ProcessView(const ProcessView&) = delete;
    ProcessView& operator=(const ProcessView&) = delete;

    /// Refreshes the rows when a sample has been taken since they were last filled; otherwise does nothing.
    void update();
    /// Fills the rows from the snapshot at once: filter, sort, cut to kRows, and change only what differs.
    void rebuildList();
    /// Writes the sort mark (" ▲" or " ▼") after the current column's header text.
    void updateSortIndicators();
    /// The header click rule (ProcessTable::sortBy), then the marks and the rows.
    void sortBy(std::size_t column);
    /// The row click rule: the selected process again clears the selection, any other selects it.
    void onProcessSelected(const ProcessUsage& process);
    /// Selects the process (keeping it when it is selected already) and leaves any confirmation.
    void selectProcess(const ProcessUsage& process);
    /// Asks to terminate (or kill) the selected process in the action bar; false when nothing is selected.
    bool askToSignal(bool kill);
    /// Fills and shows the action bar for the current state.
    void showActionBar();
    /// Clears the selection and hides the action bar.
    void hideActionBar();
    /// A key pressed in the popup while this page shows: Escape clears a non-empty search, Delete and
    /// Shift+Delete ask to terminate or kill, typing goes to the search field. Returns whether the key was used.
    bool handleKey(guint keyval, GdkModifierType state);

    /// The processes the rows show, top to bottom; empty before the first fill.
    const std::vector<ProcessUsage>& shownProcesses() const { return table.shown(); }
    /// The selected process id; -1 when none.
    std::int32_t selectedProcess() const { return selectedPid; }
    /// Whether the action bar asks its yes/no question.
    bool confirming() const { return confirmPending; }
    /// Whether the question is to kill (SIGKILL) rather than to terminate.
    bool confirmingKill() const { return confirmPending && killMode; }
    /// The index of the row that is its window's focus widget; -1 when no row is.
    int focusedRow() const;

private:
    SystemInfo& info;
    bool myOnly;

public:
    GtkWidget* root = nullptr;
    GtkWidget* searchEntry = nullptr;

private:
    // One cell before the columns' own: the row's position.
    static constexpr std::size_t kCells = ProcessTable::kColumnCount + 1;

    // One table row, built once; its labels change only when their text does.
    struct Row {
        GtkWidget* event = nullptr;
        GtkWidget* labels[kCells] = {};  // position, then one per column
        std::string texts[kCells];
        std::string tooltip;
        std::string accessibleName;      // "name, user, memory, CPU"
        int cpuBand = -1;                // the CPU label's colour: 0 green, 1 yellow, 2 red
        bool selected = false;
        bool visible = false;
    };

    GtkWidget* listBox = nullptr;
    GtkWidget* collectingLabel = nullptr;
    GtkWidget* actionBar = nullptr;
    GtkWidget* actionLabel = nullptr;
    GtkWidget* contextMenu = nullptr;
    GtkEventController* keyController = nullptr;
    std::array<Row, kRows> rows;
    ProcessTable table;
    std::uint64_t shownSample = 0;
    bool filled = false;
    bool shownDark = false;
    std::int32_t selectedPid = -1;
    std::string selectedName;
    std::string selectedComm;
    bool confirmPending = false;
    bool killMode = false;
    GtkWidget* headerButtons[ProcessTable::kColumnCount] = {};
    // One per cell, "#" first: a header and its 20 cells are given one width, so that a
    // translated header or a larger interface font cannot push the cells off their header.
    GtkSizeGroup* columnWidths[kCells] = {};
    std::string headerTexts[ProcessTable::kColumnCount];
    // The selected process's start time, read when it was picked; empty when it had already gone
    // (or its pid then belonged to another comm), and then Yes sends nothing.
    std::optional<std::uint64_t> selectedStartTime;

    void fillRow(Row& row, const ProcessUsage& process);
    void styleGreyLabels();
    void updateHighlight();
    void openContextMenu(std::size_t index, const GdkEventButton* event);

    static void onHeaderClicked(GtkButton* button, gpointer self);
    static gboolean onRowPressed(GtkWidget* row, GdkEventButton* event, gpointer self);
    static gboolean onRowKey(GtkWidget* row, GdkEventKey* event, gpointer self);
    static gboolean onRowDrawn(GtkWidget* row, cairo_t* cr, gpointer self);
    static void onSearchChanged(GtkEditable* entry, gpointer self);
    static void onToplevelChanged(GtkWidget* widget, GtkWidget* previous, gpointer self);
    static gboolean onKeyPressed(GtkEventControllerKey* controller, guint keyval, guint keycode,
                                 GdkModifierType state, gpointer self);
    static void onMenuTerminate(GtkButton* button, gpointer self);
    static void onMenuKill(GtkButton* button, gpointer self);
    static void onTerminate(GtkButton* button, gpointer self);
    static void onKill(GtkButton* button, gpointer self);
    static void onYes(GtkButton* button, gpointer self);
    static void onNo(GtkButton* button, gpointer self);
};
