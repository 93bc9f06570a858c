#include "ui/ProcessView.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unordered_map>

#include "draw/LoadBands.h"
#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "ui/KeptTextCell.h"
#include "ui/Palette.h"
#include "ui/Tones.h"
#include "ui/ViewHelpers.h"

namespace {

// The "#" column's width in pixels at the default interface font; each column's own is in its table row.
constexpr int kPositionWidth = 28;
// Store columns: one text per table column, then the CPU cell's colour. The "#" is the row's place.
constexpr int kCpuColourColumn = static_cast<int>(ProcessTable::kColumnCount);
constexpr int kStoreColumns = kCpuColourColumn + 1;

// The CPU column's colour band: green below 50 %, yellow below 100 %, red from 100 % (several threads).
int cpu_band(double cpu) { return load_band(cpu, processCpuBands); }

// A cell's colour for its column's tone in the current theme (the CPU figure's band from `figure`).
GdkRGBA tone_rgba(CellTone tone, double figure) {
    const TextStyle style = cell_style({}, tone, figure, active_dark());
    return {style.red / 65535.0, style.green / 65535.0, style.blue / 65535.0, 1.0};
}

// The cells' font: the interface font a little smaller, its figures all of one width so that a column of
// them lines up; it follows the desktop's font as the other pages do.
void set_cell_font(GtkCellRenderer* cell) { use_figure_font(cell, 9); }

int position_of(GtkTreeModel* model, GtkTreeIter* iter) {
    GtkTreePath* path = gtk_tree_model_get_path(model, iter);
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

// The "#" cell: the row's place, as it is drawn or read.
void place_cell(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    const std::string text = std::to_string(position_of(model, iter) + 1);
    g_object_set(cell, "text", text.c_str(), nullptr);
}

bool activates(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space: return true;
        default: return false;
    }
}

}  // namespace

std::string signal_error_text(int error) {
    switch (error) {
        case EPERM: return L10n::tr("error.not.permitted");
        case ESRCH: return L10n::tr("error.no.such.process");
        default: return g_strerror(error);
    }
}

TooltipShape tooltip_shape(std::size_t chars, int charWidth, int lineHeight, int areaWidth, int areaHeight) {
    // A line of about 80 characters reads best; wider only when the lines would not fit the screen's height.
    constexpr int kReadableChars = 80;
    const int mostChars = std::max(1, areaWidth * 9 / 10 / std::max(1, charWidth));
    const int mostLines = std::max(1, areaHeight * 9 / 10 / std::max(1, lineHeight));
    // Lines break at blanks where they can, so a line holds somewhat less than its width.
    auto linesAt = [chars](int width) {
        const std::size_t filled = static_cast<std::size_t>(std::max(1, width - width / 8));
        return static_cast<int>(std::min<std::size_t>((chars + filled - 1) / filled, 1 << 20));
    };
    int width = std::min(kReadableChars, mostChars);
    if (linesAt(width) > mostLines) {
        width = mostChars;
        for (int w = kReadableChars; w < mostChars; ++w)
            if (linesAt(w) <= mostLines) {
                width = w;
                break;
            }
    }
    return {width, linesAt(width) > mostLines ? mostLines : -1};
}

ProcessView::ProcessView(SystemInfo& info, bool myProcessesOnly)
    : info(info), myOnly(myProcessesOnly), root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    // Held until the view goes, so that its handlers can be taken off whoever destroys the widgets first.
    g_object_ref_sink(root);
    gtk_widget_set_margin_start(root, 4);
    gtk_widget_set_margin_end(root, 4);
    gtk_widget_set_margin_top(root, 4);
    g_signal_connect(root, "hierarchy-changed", G_CALLBACK(onToplevelChanged), this);
    g_signal_connect(root, "unmap", G_CALLBACK(onUnmapped), this);

    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    searchEntry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(searchEntry), L10n::tr("process.search").c_str());
    g_signal_connect(searchEntry, "changed", G_CALLBACK(onSearchChanged), this);
    gtk_box_pack_start(GTK_BOX(top), searchEntry, TRUE, TRUE, 0);
    countLabel = styled_label("", figure_style(9));
    gtk_box_pack_end(GTK_BOX(top), countLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), top, FALSE, FALSE, 0);

    collectingLabel = styled_label(L10n::tr("collecting.data"), {9});
    gtk_widget_set_no_show_all(collectingLabel, TRUE);
    gtk_box_pack_start(GTK_BOX(root), collectingLabel, FALSE, FALSE, 4);

    GType types[kStoreColumns];
    for (int i = 0; i < kStoreColumns; ++i) types[i] = G_TYPE_STRING;
    types[kCpuColourColumn] = GDK_TYPE_RGBA;
    store = gtk_list_store_newv(kStoreColumns, types);
    treeView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // Held, with its columns, until the view goes: whoever destroys the widgets first, the handlers
    // that point at this view can still be taken off them.
    g_object_ref_sink(treeView);
    GtkTreeView* tree = GTK_TREE_VIEW(treeView);
    gtk_tree_view_set_headers_clickable(tree, TRUE);
    gtk_tree_view_set_enable_search(tree, FALSE);  // typing goes to the page's own search field
    // The tooltip is built as it is asked for, not stored: a command line is text, never markup.
    gtk_widget_set_has_tooltip(treeView, TRUE);
    g_signal_connect(treeView, "query-tooltip", G_CALLBACK(onQueryTooltip), this);
    tooltipLabel = gtk_label_new("");
    g_object_ref_sink(tooltipLabel);
    gtk_label_set_line_wrap(GTK_LABEL(tooltipLabel), TRUE);
    // A path or an option list has few blanks: it is broken anywhere rather than overflow the tooltip.
    gtk_label_set_line_wrap_mode(GTK_LABEL(tooltipLabel), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(tooltipLabel), 0);
    gtk_widget_show(tooltipLabel);

    const TextStyle headerStyle = figure_style(9, 500);
    GtkCellRenderer* position = kept_text_cell_new();
    set_cell_font(position);
    g_object_set(position, "xalign", 1.0, nullptr);
    // The "#" is worked out as the row is drawn or read: stored, it would be one more cell to change in
    // every row below a row that moved. A screen reader keeps the text of a cell it has read until it hears
    // that the row changed: the rows whose place changed are told (see fillStore), in the same change as
    // their other cells where those changed too.
    columns[0] = gtk_tree_view_column_new();
    gtk_tree_view_column_set_title(columns[0], "#");
    gtk_tree_view_column_pack_start(columns[0], position, TRUE);
    gtk_tree_view_column_set_cell_data_func(columns[0], position, place_cell, nullptr, nullptr);
    greyCells[0] = position;
    const std::span<const ProcessColumn> table_columns = ProcessTable::columns();
    int grey = 1;
    for (std::size_t i = 0; i < table_columns.size(); ++i) {
        const ProcessColumn& c = table_columns[i];
        headerTexts[i] = L10n::tr(c.titleKey);
        GtkCellRenderer* cell = kept_text_cell_new();
        set_cell_font(cell);
        if (c.text) {
            g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        } else {
            g_object_set(cell, "xalign", 1.0, nullptr);
        }
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(headerTexts[i].c_str(), cell, "text",
                                                                             static_cast<int>(i), nullptr);
        if (c.tone == CellTone::load) gtk_tree_view_column_add_attribute(column, cell, "foreground-rgba", kCpuColourColumn);
        if (c.tone == CellTone::memory) memoryCell = cell;
        if (c.tone == CellTone::quiet && grey < static_cast<int>(std::size(greyCells))) greyCells[grey++] = cell;
        gtk_tree_view_column_set_clickable(column, TRUE);
        g_object_set_data(G_OBJECT(column), "col", GSIZE_TO_POINTER(i));
        g_signal_connect(column, "clicked", G_CALLBACK(onHeaderClicked), this);
        columns[i + 1] = column;
    }
    for (GtkTreeViewColumn* column : columns) g_object_ref_sink(column);
    for (std::size_t i = 0; i <= table_columns.size(); ++i) {
        // Fixed widths make the fixed-height mode possible: the table measures no row it does not draw.
        const int width = i == 0 ? kPositionWidth : table_columns[i - 1].width;
        gtk_tree_view_column_set_sizing(columns[i], GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(columns[i], scaled(width) + 8);
        // The command line takes what is left; the other columns keep their widths.
        gtk_tree_view_column_set_expand(columns[i], i == table_columns.size());
        gtk_tree_view_append_column(tree, columns[i]);
        GtkWidget* title = styled_label(gtk_tree_view_column_get_title(columns[i]), headerStyle);
        gtk_widget_show(title);
        gtk_tree_view_column_set_widget(columns[i], title);
    }
    gtk_tree_view_set_fixed_height_mode(tree, TRUE);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    gtk_tree_selection_set_select_function(selection, allowSelection, this, nullptr);
    g_signal_connect(treeView, "button-press-event", G_CALLBACK(onTreePressed), this);
    g_signal_connect(treeView, "key-press-event", G_CALLBACK(onTreeKey), this);
    styleGreyCells();

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_widget_set_size_request(scroller, -1, 450);
    gtk_container_add(GTK_CONTAINER(scroller), treeView);
    gtk_box_pack_start(GTK_BOX(root), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    actionBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    actionLabel = styled_label("", {9});
    gtk_label_set_ellipsize(GTK_LABEL(actionLabel), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(actionLabel, TRUE);
    gtk_label_set_xalign(GTK_LABEL(actionLabel), 0);
    gtk_box_pack_start(GTK_BOX(actionBar), actionLabel, TRUE, TRUE, 0);
    gtk_widget_show(actionLabel);
    struct ActionButton {
        const char* key;
        const char* dataKey;
        void (*handler)(GtkButton*, gpointer);
    };
    // Packed from the right: the bar reads label, yes, no, terminate, kill.
    for (const ActionButton& b : {ActionButton{"kill", "kill_btn", onKill}, {"terminate", "term_btn", onTerminate},
                                  {"no", "no_btn", onNo}, {"yes", "yes_btn", onYes}}) {
        GtkWidget* button = gtk_button_new_with_label(L10n::tr(b.key).c_str());
        g_signal_connect(button, "clicked", G_CALLBACK(b.handler), this);
        gtk_box_pack_end(GTK_BOX(actionBar), button, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(actionBar), b.dataKey, button);
    }
    gtk_widget_set_no_show_all(actionBar, TRUE);
    // Why the last signal was not sent, where the bar was; wrapped, as a name may be long.
    noticeLabel = styled_label("", {9});
    gtk_label_set_line_wrap(GTK_LABEL(noticeLabel), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(noticeLabel), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(noticeLabel), 60);
    gtk_label_set_xalign(GTK_LABEL(noticeLabel), 0);
    gtk_widget_set_no_show_all(noticeLabel, TRUE);
    gtk_box_pack_start(GTK_BOX(root), noticeLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), actionBar, FALSE, FALSE, 0);

    // The right-click menu: a popover inside the popup, so that the popup keeps its pointer grab.
    contextMenu = gtk_popover_new(treeView);
    g_object_ref_sink(contextMenu);
    GtkWidget* menuBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(menuBox), 4);
    for (const ActionButton& b : {ActionButton{"terminate", nullptr, onMenuTerminate}, {"kill", nullptr, onMenuKill}}) {
        GtkWidget* item = gtk_model_button_new();
        g_object_set(item, "text", L10n::tr(b.key).c_str(), nullptr);
        g_signal_connect(item, "clicked", G_CALLBACK(b.handler), this);
        gtk_box_pack_start(GTK_BOX(menuBox), item, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(contextMenu), menuBox);
    gtk_widget_show_all(menuBox);

    updateSortIndicators();
    gtk_widget_show_all(root);
}

ProcessView::~ProcessView() {
    if (keyController) g_object_unref(keyController);
    g_object_unref(tooltipLabel);
    gtk_widget_destroy(contextMenu);
    g_object_unref(contextMenu);
    g_signal_handlers_disconnect_by_data(root, this);
    g_signal_handlers_disconnect_by_data(treeView, this);
    // The select function points at this view; the widgets may outlive it inside the page stack. A tree
    // view that was destroyed first has let its selection go already (and has none to give).
    if (GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(treeView)))
        gtk_tree_selection_set_select_function(selection, nullptr, nullptr, nullptr);
    for (GtkTreeViewColumn* column : columns) {
        g_signal_handlers_disconnect_by_data(column, this);
        g_object_unref(column);
    }
    g_object_unref(treeView);
    g_object_unref(root);
    g_object_unref(store);
}

void ProcessView::update() {
    const bool themeChanged = active_dark() != shownDark;
    if (themeChanged) styleGreyCells();
    // Called on every two-second tick; the tables change only with a scan (every five seconds).
    if (filled && info.processSample == shownSample && !themeChanged) return;
    rebuildList();
}

void ProcessView::rebuildList() {
    filled = true;
    shownSample = info.processSample;
    const std::vector<ProcessUsage>& source = myOnly ? info.myProcesses : info.processes;
    gtk_widget_set_visible(collectingLabel, source.empty());
    // The focus row stays with its process, not with its place: Enter after the new order still means
    // the process the screen reader last read.
    const int focused = focusedRow();
    const std::vector<ProcessUsage>& before = table.shown();
    const std::int32_t focusedPid = focused >= 0 && focused < static_cast<int>(before.size()) ? before[focused].pid : -1;
    table.show(source, gtk_entry_get_text(GTK_ENTRY(searchEntry)), shownSample);
    // A selection whose row has left the table (the search, the process gone) has ended: the bar would
    // otherwise act on a process the user no longer sees.
    if (!table.selected() && gtk_widget_get_visible(actionBar)) {
        confirmPending = false;
        gtk_widget_hide(actionBar);
    }
    fillStore();
    showSelection();
    const std::vector<ProcessUsage>& shown = table.shown();
    // A label given a text lays out the page again, same text or not: the count changes with a process
    // that comes or goes, not with every scan.
    if (const std::string count = countText(); count != gtk_label_get_text(GTK_LABEL(countLabel)))
        gtk_label_set_text(GTK_LABEL(countLabel), count.c_str());
    if (focused < 0) return;
    int target = focused;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].pid == focusedPid) target = static_cast<int>(i);
    // A process that has gone leaves the focus on its place, or on the last row when the list is shorter.
    target = std::min(target, static_cast<int>(shown.size()) - 1);
    if (target >= 0 && target != focusedRow()) focusRow(target);
}

std::string ProcessView::countText() const {
    if (!filled) return "";
    const std::size_t n = table.shown().size();
    return n == 1 ? L10n::tr("process.count.one") : L10n::tr("process.count", static_cast<int>(n));
}

void ProcessView::fillStore() {
    const std::vector<ProcessUsage>& shown = table.shown();
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    auto key = [](std::int32_t pid, std::uint64_t start) { return (static_cast<std::uint64_t>(start) << 22) ^ static_cast<std::uint32_t>(pid); };
    std::unordered_map<std::uint64_t, std::size_t> wanted;  // key → place in `shown`
    wanted.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) wanted.emplace(key(shown[i].pid, shown[i].startTime), i);

    // A row stays with its process: a new order moves rows, and a row's cells change only where its own
    // figures do. (Rows kept by their places would show another process after each move, and a screen
    // reader would be told of every cell of every row below it.) Rows whose process has left the table go.
    GtkTreeIter iter;
    bool more = gtk_tree_model_get_iter_first(model, &iter);
    std::vector<Shown> kept;
    kept.reserve(shown.size());
    std::vector<std::size_t> places;  // for each kept row, its place in `shown`
    places.reserve(shown.size());
    std::vector<bool> present(shown.size(), false);
    for (Shown& row : storeRows) {
        auto found = wanted.find(key(row.pid, row.startTime));
        if (found == wanted.end() || shown[found->second].pid != row.pid ||
            shown[found->second].startTime != row.startTime || present[found->second]) {
            more = gtk_list_store_remove(store, &iter);
            continue;
        }
        present[found->second] = true;
        places.push_back(found->second);
        kept.push_back(std::move(row));
        more = gtk_tree_model_iter_next(model, &iter);
    }
    (void)more;
    // New processes come at the end, whole, at the place they are about to take.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (present[i]) continue;
        Shown row;
        row.pid = shown[i].pid;
        row.startTime = shown[i].startTime;
        setCells(nullptr, row, shown[i], i);
        places.push_back(i);
        kept.push_back(std::move(row));
    }
    // Then into the table's order in one move: new_order[place] = the row's place in the store now.
    std::vector<int> order(shown.size());
    bool moved = false;
    for (std::size_t now = 0; now < places.size(); ++now) {
        order[places[now]] = static_cast<int>(now);
        moved = moved || places[now] != now;
    }
    storeRows.assign(shown.size(), Shown{});
    for (std::size_t now = 0; now < places.size(); ++now) storeRows[places[now]] = std::move(kept[now]);
    if (moved) gtk_list_store_reorder(store, order.data());
    // Each row's changed cells in one change of the row; a row that only moved is told so. Every such row
    // is told: a screen reader may hold cells of rows out of sight (a search that narrows the table keeps
    // the cells it had), and would read their old places.
    bool row = gtk_tree_model_get_iter_first(model, &iter);
    for (std::size_t i = 0; row && i < storeRows.size(); ++i, row = gtk_tree_model_iter_next(model, &iter)) {
        setCells(&iter, storeRows[i], shown[i], i);
        if (storeRows[i].position == i + 1) continue;
        storeRows[i].position = i + 1;
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
        gtk_tree_model_row_changed(model, path, &iter);
        gtk_tree_path_free(path);
    }
}

void ProcessView::setCells(GtkTreeIter* iter, Shown& row, const ProcessUsage& process, std::size_t place) {
    // The changed cells of a row go to the store in one call: one change of the row, one redraw of it, one
    // word to a screen reader.
    int changed[kStoreColumns];
    GValue values[kStoreColumns] = {};
    int count = 0;
    const bool fresh = iter == nullptr;
    const std::span<const ProcessColumn> table_columns = ProcessTable::columns();
    for (std::size_t c = 0; c < table_columns.size(); ++c) {
        const ProcessColumn& column = table_columns[c];
        // A cell is its column's text or figure put into words: the same text or figure as before needs no
        // new words (most rows of an idle system, scan after scan). A text that had to be made readable
        // differs from its cell, and is put into words again.
        const double figure = column.text ? 0 : column.figure(process);
        const bool same = !fresh && (column.text ? column.text(process) == row.texts[c] : figure == row.figures[c]);
        if (column.tone == CellTone::load && (!same || row.cpuBand < 0)) {
            if (const int band = cpu_band(figure); band != row.cpuBand) {
                row.cpuBand = band;
                const GdkRGBA colour = tone_rgba(CellTone::load, figure);
                g_value_init(&values[count], GDK_TYPE_RGBA);
                g_value_set_boxed(&values[count], &colour);
                changed[count++] = kCpuColourColumn;
            }
        }
        if (same) continue;
        row.figures[c] = figure;
        std::string text = column.cell(process);
        if (!fresh && text == row.texts[c]) continue;
        row.texts[c] = std::move(text);
        g_value_init(&values[count], G_TYPE_STRING);
        g_value_set_static_string(&values[count], row.texts[c].c_str());
        changed[count++] = static_cast<int>(c);
    }
    // A change of the row has a screen reader read all its cells again, its place among them.
    if (fresh || count > 0) row.position = place + 1;
    if (fresh) {
        GtkTreeIter added;
        gtk_list_store_insert_with_valuesv(store, &added, -1, changed, values, count);
    } else if (count > 0) {
        gtk_list_store_set_valuesv(store, iter, changed, values, count);
    }
    for (int i = 0; i < count; ++i) g_value_unset(&values[i]);
}

void ProcessView::styleGreyCells() {
    shownDark = active_dark();
    const GdkRGBA quiet = tone_rgba(CellTone::quiet, 0);
    for (GtkCellRenderer* cell : greyCells)
        if (cell) g_object_set(cell, "foreground-rgba", &quiet, nullptr);
    const GdkRGBA memory = tone_rgba(CellTone::memory, 0);
    if (memoryCell) g_object_set(memoryCell, "foreground-rgba", &memory, nullptr);
    // The CPU cells' tones are stored in the rows: each is set again with the next fill.
    for (Shown& row : storeRows) row.cpuBand = -1;
    gtk_widget_queue_draw(treeView);
}

void ProcessView::showSelection() {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(treeView));
    const int row = table.selectedRow();
    selecting = true;
    if (row < 0) {
        gtk_tree_selection_unselect_all(selection);
    } else {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        if (!gtk_tree_selection_path_is_selected(selection, path)) gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
    selecting = false;
}

int ProcessView::selectedRow() const {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(treeView)), &model, &iter))
        return -1;
    return position_of(model, &iter);
}

int ProcessView::focusedRow() const {
    if (!gtk_widget_is_focus(treeView)) return -1;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(treeView), &path, nullptr);
    if (!path) return -1;
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index < static_cast<int>(table.shown().size()) ? index : -1;
}

void ProcessView::focusRow(int index) {
    if (index < 0 || index >= static_cast<int>(table.shown().size())) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    // The select function keeps the selection where it is: only the focus row moves.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(treeView), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    gtk_widget_grab_focus(treeView);
}

std::vector<std::string> ProcessView::rowTexts(int index) const {
    GtkTreeIter iter;
    if (index < 0 || !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &iter, nullptr, index)) return {};
    // Each cell as its column would draw it.
    std::vector<std::string> texts;
    for (GtkTreeViewColumn* column : columns) {
        gtk_tree_view_column_cell_set_cell_data(column, GTK_TREE_MODEL(store), &iter, FALSE, FALSE);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        gchar* text = nullptr;
        if (cells) g_object_get(cells->data, "text", &text, nullptr);
        g_list_free(cells);
        texts.push_back(text ? text : "");
        g_free(text);
    }
    return texts;
}

GtkWidget* ProcessView::tooltipFor(int index) {
    if (index < 0 || index >= static_cast<int>(storeRows.size())) return nullptr;
    // The command cell's own text, which the cell shows only as far as its width allows.
    const std::string& text = storeRows[static_cast<std::size_t>(index)].texts[ProcessTable::columnOf("header.command")];
    // Set only when it differs: each new text has the tooltip measured again, a long one at some cost.
    if (text != gtk_label_get_text(GTK_LABEL(tooltipLabel))) gtk_label_set_text(GTK_LABEL(tooltipLabel), text.c_str());
    // Bounded by the monitor the table is on: a tooltip taller or wider than it would be cut off there.
    GdkRectangle area{0, 0, 1920, 1080};
    if (GdkWindow* window = gtk_widget_get_window(treeView))
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window))
            gdk_monitor_get_workarea(monitor, &area);
    PangoContext* context = gtk_widget_get_pango_context(tooltipLabel);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
    // As the label measures its width in characters: by the wider of a letter and a digit.
    const int charWidth = PANGO_PIXELS_CEIL(std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                                     pango_font_metrics_get_approximate_digit_width(metrics)));
    const int lineHeight = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    const TooltipShape shape =
        tooltip_shape(static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1)), charWidth, lineHeight, area.width, area.height);
    gtk_label_set_max_width_chars(GTK_LABEL(tooltipLabel), shape.widthChars);
    gtk_label_set_lines(GTK_LABEL(tooltipLabel), shape.lines);
    gtk_label_set_ellipsize(GTK_LABEL(tooltipLabel), shape.lines > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    return tooltipLabel;
}

void ProcessView::updateSortIndicators() {
    for (std::size_t i = 0; i < ProcessTable::kColumnCount; ++i) {
        std::string text = headerTexts[i];
        if (i == table.sortColumn()) text += table.sortAscending() ? " ▲" : " ▼";
        gtk_tree_view_column_set_title(columns[i + 1], text.c_str());
        if (GtkWidget* title = gtk_tree_view_column_get_widget(columns[i + 1]))
            gtk_label_set_text(GTK_LABEL(title), text.c_str());
    }
}

void ProcessView::sortBy(std::size_t column) {
    table.sortBy(column);
    updateSortIndicators();
    rebuildList();
}

void ProcessView::onProcessSelected(const ProcessUsage& process) {
    if (table.selected() && table.selected()->pid == process.pid) {
        hideActionBar();
        return;
    }
    selectProcess(process);
}

void ProcessView::selectProcess(const ProcessUsage& process) {
    confirmPending = false;
    gtk_widget_hide(noticeLabel);
    const ProcessUsage* now = table.selected();
    if (!(now && now->pid == process.pid && now->startTime == process.startTime) && !table.select(process)) {
        hideActionBar();
        return;
    }
    showSelection();
    showActionBar();
}

bool ProcessView::askToSignal(bool kill) {
    if (!table.selected()) return false;
    gtk_widget_hide(noticeLabel);
    confirmPending = true;
    killMode = kill;
    showActionBar();
    return true;
}

void ProcessView::showActionBar() {
    auto button = [this](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(actionBar), key)); };
    const ProcessUsage* selected = table.selected();
    if (!selected) return;
    // Built to any length: a name may run to kilobytes, and the pid must not be cut off behind it.
    const std::string name = process_text(selected->name);
    if (confirmPending) {
        const char* key = killMode ? "confirm.kill" : "confirm.terminate";
        const std::string user = process_text(selected->user);
        gtk_label_set_text(GTK_LABEL(actionLabel), L10n::tr(key, name.c_str(), selected->pid, user.c_str()).c_str());
        gtk_widget_hide(button("term_btn"));
        gtk_widget_hide(button("kill_btn"));
        gtk_widget_show(button("yes_btn"));
        gtk_widget_show(button("no_btn"));
    } else {
        const std::string text = name + " (" + std::to_string(selected->pid) + ")";
        gtk_label_set_text(GTK_LABEL(actionLabel), text.c_str());
        gtk_widget_show(button("term_btn"));
        gtk_widget_show(button("kill_btn"));
        gtk_widget_hide(button("yes_btn"));
        gtk_widget_hide(button("no_btn"));
    }
    gtk_widget_show(actionBar);
}

int ProcessView::signalSelected() {
    const ProcessUsage* selected = table.selected();
    if (!selected) return ESRCH;
    const ProcessUsage picked = *selected;
    const int place = table.selectedRow();
    const int error = table.signalSelected(killMode ? SIGKILL : SIGTERM);
    confirmPending = false;
    gtk_widget_hide(actionBar);
    if (error != 0) {
        const std::string name = process_text(picked.name);
        const std::string reason = signal_error_text(error);
        const char* key = killMode ? "signal.failed.kill" : "signal.failed.terminate";
        gtk_label_set_text(GTK_LABEL(noticeLabel), L10n::tr(key, name.c_str(), picked.pid, reason.c_str()).c_str());
        gtk_widget_show(noticeLabel);
    }
    // At once, not with the next scan: the row of a process that took the signal goes now.
    rebuildList();
    const int rowsLeft = static_cast<int>(table.shown().size());
    if (error == 0 && place >= 0 && rowsLeft > 0) focusRow(std::min(place, rowsLeft - 1));
    return error;
}

std::string ProcessView::notice() const {
    return gtk_widget_get_visible(noticeLabel) ? gtk_label_get_text(GTK_LABEL(noticeLabel)) : "";
}

void ProcessView::hideActionBar() {
    table.clearSelection();
    confirmPending = false;
    gtk_widget_hide(actionBar);
    showSelection();
}

bool ProcessView::handleKey(guint keyval, GdkModifierType state) {
    if (!gtk_widget_get_mapped(root)) return false;  // another page shows
    // The field's place as the window's focus, whether or not the popup holds the keyboard focus.
    const bool typing = gtk_widget_is_focus(searchEntry);
    const bool hasText = gtk_entry_get_text_length(GTK_ENTRY(searchEntry)) > 0;
    switch (keyval) {
        case GDK_KEY_Escape:
            if (!hasText) return false;  // the popup closes
            gtk_entry_set_text(GTK_ENTRY(searchEntry), "");
            return true;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            if (typing && hasText) return false;  // the field deletes a character
            return askToSignal((state & GDK_SHIFT_MASK) != 0);
        default:
            break;
    }
    if (typing || (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return false;
    if (activates(keyval) && focusedRow() >= 0) return false;  // Space chooses the focus row
    const gunichar c = gdk_keyval_to_unicode(keyval);
    if ((c != 0 && g_unichar_isprint(c)) || (keyval == GDK_KEY_BackSpace && hasText)) {
        // Type-to-search: the window hands this key on to the focus, which is now the field.
        gtk_entry_grab_focus_without_selecting(GTK_ENTRY(searchEntry));
        gtk_editable_set_position(GTK_EDITABLE(searchEntry), -1);
    }
    return false;
}

int ProcessView::rowAt(double x, double y) const {
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(treeView), static_cast<int>(x), static_cast<int>(y), &path,
                                       nullptr, nullptr, nullptr))
        return -1;
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index < static_cast<int>(table.shown().size()) ? index : -1;
}

void ProcessView::openContextMenu(int index, const GdkEventButton* event) {
    (void)index;
    const GdkRectangle at{static_cast<int>(event->x), static_cast<int>(event->y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(contextMenu), &at);
    gtk_popover_popup(GTK_POPOVER(contextMenu));
}

gboolean ProcessView::allowSelection(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer self) {
    return static_cast<ProcessView*>(self)->selecting;
}

void ProcessView::onHeaderClicked(GtkTreeViewColumn* column, gpointer self) {
    static_cast<ProcessView*>(self)->sortBy(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(column), "col")));
}

gboolean ProcessView::onTreePressed(GtkWidget* tree, GdkEventButton* event, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    if (event->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(tree))) return FALSE;  // a header
    // A double click arrives as two presses and a third event of its own, which is not a click.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    const int index = view->rowAt(event->x, event->y);
    if (index < 0) return TRUE;
    const ProcessUsage process = view->shownProcesses()[index];
    // A picked row takes the keys from the search field: Delete then means the process, and the arrow
    // keys go on from this row.
    view->focusRow(index);
    if (event->button == GDK_BUTTON_SECONDARY) {
        view->selectProcess(process);
        view->openContextMenu(index, event);
    } else if (event->button == GDK_BUTTON_PRIMARY) {
        view->onProcessSelected(process);
    }
    return TRUE;
}

gboolean ProcessView::onQueryTooltip(GtkWidget* tree, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                     gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    GtkTreeModel* model = nullptr;
    GtkTreePath* path = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_view_get_tooltip_context(GTK_TREE_VIEW(tree), &x, &y, keyboard, &model, &path, &iter)) return FALSE;
    GtkWidget* label = view->tooltipFor(gtk_tree_path_get_indices(path)[0]);
    // Asked again when the pointer reaches another row, not only when it leaves the table.
    if (label) {
        gtk_tree_view_set_tooltip_row(GTK_TREE_VIEW(tree), tooltip, path);
        gtk_tooltip_set_custom(tooltip, label);
    }
    gtk_tree_path_free(path);
    return label != nullptr;
}

gboolean ProcessView::onTreeKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    if (!activates(event->keyval) || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
    const int index = view->focusedRow();
    if (index >= 0) view->onProcessSelected(view->shownProcesses()[index]);
    return TRUE;
}

void ProcessView::onSearchChanged(GtkEditable*, gpointer self) { static_cast<ProcessView*>(self)->rebuildList(); }

void ProcessView::onToplevelChanged(GtkWidget* widget, GtkWidget*, gpointer self) {
    // Keys are taken in the window's capture phase, before the popup's own Escape handling.
    auto* view = static_cast<ProcessView*>(self);
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_is_toplevel(toplevel)) toplevel = nullptr;
    if (view->keyController && gtk_event_controller_get_widget(view->keyController) == toplevel) return;
    if (view->keyController) g_object_unref(view->keyController);
    view->keyController = nullptr;
    if (!GTK_IS_WINDOW(toplevel)) return;
    view->keyController = gtk_event_controller_key_new(toplevel);
    gtk_event_controller_set_propagation_phase(view->keyController, GTK_PHASE_CAPTURE);
    g_signal_connect(view->keyController, "key-pressed", G_CALLBACK(onKeyPressed), view);
}

gboolean ProcessView::onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                   gpointer self) {
    return static_cast<ProcessView*>(self)->handleKey(keyval, state);
}

void ProcessView::onMenuTerminate(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    gtk_popover_popdown(GTK_POPOVER(view->contextMenu));
    view->askToSignal(false);
}

void ProcessView::onMenuKill(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    gtk_popover_popdown(GTK_POPOVER(view->contextMenu));
    view->askToSignal(true);
}

void ProcessView::onTerminate(GtkButton*, gpointer self) { static_cast<ProcessView*>(self)->askToSignal(false); }

void ProcessView::onKill(GtkButton*, gpointer self) { static_cast<ProcessView*>(self)->askToSignal(true); }

void ProcessView::onYes(GtkButton*, gpointer self) { static_cast<ProcessView*>(self)->signalSelected(); }

void ProcessView::onUnmapped(GtkWidget*, gpointer self) {
    // The page closed (the popup, or another page in its place): what it showed is no longer seen.
    auto* view = static_cast<ProcessView*>(self);
    gtk_widget_hide(view->noticeLabel);
    if (view->table.selected() || view->confirmPending) view->hideActionBar();
    // It opens again at its top with the focus row on the first row: a focus row left below the
    // fold would take the keys unseen when Tab comes back to the table.
    GtkTreeView* tree = GTK_TREE_VIEW(view->treeView);
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(view->store), nullptr) > 0) {
        GtkTreePath* first = gtk_tree_path_new_first();
        gtk_tree_view_set_cursor(tree, first, nullptr, FALSE);
        gtk_tree_path_free(first);
    }
    gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree)), 0);
    for (GtkTreeViewColumn* column : view->columns) {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        for (GList* c = cells; c; c = c->next) kept_text_cell_forget(GTK_CELL_RENDERER(c->data));
        g_list_free(cells);
    }
}

void ProcessView::onNo(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    view->confirmPending = false;
    view->showActionBar();
}
