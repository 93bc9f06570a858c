#pragma once
// The popup's "processes" and "myProcesses" pages: every process (or the
// user's own) that matches a search field, sorted by the chosen column, in one
// scrolled table with the count above it. The table is a tree view over a
// list store: it draws only the rows in sight, and each scan changes the rows
// in place (keyed by pid and start time) rather than filling them anew. The
// command line is the last column, cut to the width left; a row's tooltip
// holds the whole of it.
// Clicking a row selects it and opens a bar from which the user can terminate
// or kill it after a confirmation that names its pid and user; a right click
// opens the same two actions as a small menu, and Delete / Shift+Delete ask
// for them. The selection ends when its row leaves the table (a search, the
// process gone, the page closed); a signalled process's row goes at once, and
// a refused signal is said below the table. The table is one Tab stop: the
// arrow keys move the focus row inside it, Enter or Space acts as a click, and
// screen readers read it as a table with the column titles as its headers.

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "metrics/ProcessTable.h"

class SystemInfo;

/// Why a signal was not sent, from its errno: translated for EPERM and ESRCH, strerror's text otherwise.
std::string signal_error_text(int error);

/// How a tooltip holds a text of `chars` characters on a screen area: the width in characters of its
/// lines, and at most how many lines (-1: as many as the text takes). About 80 characters a line, wider
/// when the lines would not fit in 9/10 of the area's height; cut to that many lines only when even 9/10
/// of its width does not hold the text.
struct TooltipShape {
    int widthChars;
    int lines;
};
TooltipShape tooltip_shape(std::size_t chars, int charWidth, int lineHeight, int areaWidth, int areaHeight);

class ProcessView {
public:
    /// Builds the page for every process, or for the user's own only; no rows until the first update().
    ProcessView(SystemInfo& info, bool myProcessesOnly);
    ~ProcessView();
    ProcessView(const ProcessView&) = delete;
    ProcessView& operator=(const ProcessView&) = delete;

    /// Refreshes the rows when a scan has arrived since they were last filled; otherwise does nothing.
    void update();
    /// Fills the table from the snapshot at once: filter, sort, and change only the rows that differ.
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
    /// The count above the table ("234 processes"); "" before the first fill.
    std::string countText() const;
    /// Whether the action bar asks its yes/no question.
    bool confirming() const { return confirmPending; }
    /// Whether the question is to kill (SIGKILL) rather than to terminate.
    bool confirmingKill() const { return confirmPending && killMode; }
    /// The index of the table's focus row while the table is its window's focus widget; -1 otherwise.
    int focusedRow() const;
    /// Puts the table's focus row on row `index` (and the focus in the table), selecting nothing.
    void focusRow(int index);
    /// The texts of row `index` as its cells are drawn: the place, then one per column; empty past the end.
    std::vector<std::string> rowTexts(int index) const;
    /// The index of the selected row in the table; -1 when none.
    int selectedRow() const;
    /// Row `index`'s tooltip: its whole command line (its name when it has none), wrapped to fit the
    /// monitor the table is on; nullptr past the end.
    GtkWidget* tooltipFor(int index);

private:
    SystemInfo& info;
    bool myOnly;

public:
    GtkWidget* root = nullptr;
    GtkWidget* searchEntry = nullptr;
    GtkWidget* treeView = nullptr;

private:
    // What a row of the store shows, kept beside it so that a scan sets only the cells that changed.
    struct Shown {
        std::int32_t pid = 0;
        std::uint64_t startTime = 0;
        std::size_t position = 0;  // the place from 1 as the views were last told of the row; 0 until then
        std::string texts[ProcessTable::kColumnCount];
        double figures[ProcessTable::kColumnCount] = {};  // a figure column's value as its text was made
        int cpuBand = -1;
    };

    GtkListStore* store = nullptr;
    std::vector<Shown> storeRows;  // in store order
    GtkWidget* countLabel = nullptr;
    GtkWidget* collectingLabel = nullptr;
    GtkWidget* actionBar = nullptr;
    GtkWidget* actionLabel = nullptr;
    GtkWidget* contextMenu = nullptr;
    GtkEventController* keyController = nullptr;
    GtkTreeViewColumn* columns[ProcessTable::kColumnCount + 1] = {};  // "#" first
    GtkCellRenderer* memoryCell = nullptr;
    GtkCellRenderer* greyCells[3] = {};  // the position's, the pid's and the user's, grey in the theme's way
    ProcessTable table;
    std::uint64_t shownSample = 0;
    bool filled = false;
    bool shownDark = false;
    // Only our own code changes the selection (a click, Enter, Space): the arrow keys move the focus row alone.
    bool selecting = false;
    GtkWidget* noticeLabel = nullptr;
    GtkWidget* tooltipLabel = nullptr;  // a row's whole command line, shown in its tooltip
    bool confirmPending = false;
    bool killMode = false;
    std::string headerTexts[ProcessTable::kColumnCount];

    void fillStore();
    // Sets the cells of `row` that differ from `process` at `place`; a null `iter` adds the row at the end.
    void setCells(GtkTreeIter* iter, Shown& row, const ProcessUsage& process, std::size_t place);
    void styleGreyCells();
    void showSelection();
    int rowAt(double x, double y) const;
    void openContextMenu(int index, const GdkEventButton* event);

    static gboolean allowSelection(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer self);
    static void onHeaderClicked(GtkTreeViewColumn* column, gpointer self);
    static gboolean onTreePressed(GtkWidget* tree, GdkEventButton* event, gpointer self);
    static gboolean onQueryTooltip(GtkWidget* tree, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                   gpointer self);
    static gboolean onTreeKey(GtkWidget* tree, GdkEventKey* event, gpointer self);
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
