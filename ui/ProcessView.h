#pragma once
// The popup's "processes" and "myProcesses" pages: every process (or the
// user's own), filtered by a search field, sorted by the chosen column and cut
// to the first 20. Clicking a row selects it and opens a bar from which the
// user can terminate or kill it after a confirmation that names its pid and
// user; a right click opens the same two actions as a small menu, and Delete /
// Shift+Delete ask for them. The selection ends when its row leaves the page
// (a search, a sort, the process gone, the page closed); a signalled process's
// row goes at once, and a refused signal is said below the rows.
// Rows take the keyboard focus (Tab and the arrow keys), Enter or Space acts as
// a click, and a screen reader reads each row as "name, user, memory, CPU".

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "metrics/ProcessTable.h"

class SystemInfo;

/// Why a signal was not sent, from its errno: translated for EPERM and ESRCH, strerror's text otherwise.
std::string signal_error_text(int error);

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
    /// The Yes button: sends the signal asked for to the selected process, ends the selection and moves the
    /// focus to the row that takes its place; a refusal is said below the rows. Returns 0 or the errno.
    int signalSelected();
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
    std::int32_t selectedProcess() const { return table.selected() ? table.selected()->pid : -1; }
    /// The text below the rows that says why the last signal was not sent; "" when it is hidden.
    std::string notice() const;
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
    GtkWidget* noticeLabel = nullptr;
    bool confirmPending = false;
    bool killMode = false;
    GtkWidget* headerButtons[ProcessTable::kColumnCount] = {};
    // One per cell, "#" first: a header and its 20 cells are given one width, so that a
    // translated header or a larger interface font cannot push the cells off their header.
    GtkSizeGroup* columnWidths[kCells] = {};
    std::string headerTexts[ProcessTable::kColumnCount];

    void fillRow(Row& row, const ProcessUsage& process);
    void styleGreyLabels();
    void updateHighlight();
    void openContextMenu(std::size_t index, const GdkEventButton* event);

    static void onHeaderClicked(GtkButton* button, gpointer self);
    static gboolean onRowPressed(GtkWidget* row, GdkEventButton* event, gpointer self);
    static gboolean onRowKey(GtkWidget* row, GdkEventKey* event, gpointer self);
    static gboolean onRowDrawn(GtkWidget* row, cairo_t* cr, gpointer self);
    static void onSearchChanged(GtkEditable* entry, gpointer self);
    static void onUnmapped(GtkWidget* widget, gpointer self);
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
