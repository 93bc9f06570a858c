#include "ui/ProcessView.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "draw/LoadBands.h"
#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "ui/Palette.h"
#include "ui/ProcessRow.h"
#include "ui/Tones.h"
#include "ui/ViewHelpers.h"

namespace {

// The "#" column's width in pixels at the default interface font; each column's own is in its table row.
constexpr int kPositionWidth = 20;

// The CPU column's colour band: green below 50 %, yellow below 100 %, red from 100 % (several threads).
int cpu_band(double cpu) { return load_band(cpu, processCpuBands); }

constexpr TextStyle kCellStyle{8, 0, "monospace"};

TextStyle cpu_style(double cpu) { return cell_style(kCellStyle, CellTone::load, cpu, active_dark()); }

TextStyle grey_style() { return cell_style(kCellStyle, CellTone::quiet, 0, active_dark()); }

TextStyle memory_style() { return cell_style(kCellStyle, CellTone::memory, 0, active_dark()); }

// The header buttons' padding at each side of their text, in pixels (the stylesheet's button rule).
constexpr int kHeaderPadding = 8;

// A cell as wide as its column at the interface font; a text cell starts its text where the header's
// text starts, and asks for no more than its column even for a long text (it is cut with an ellipsis).
void add_cell(GtkWidget* row, GtkSizeGroup* column, GtkWidget* label, int width, bool text) {
    gtk_widget_set_size_request(label, scaled(width), -1);
    gtk_label_set_xalign(GTK_LABEL(label), text ? 0.0f : 1.0f);
    if (text) {
        gtk_widget_set_margin_start(label, kHeaderPadding);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    }
    gtk_size_group_add_widget(column, label);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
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

ProcessView::ProcessView(SystemInfo& info, bool myProcessesOnly)
    : info(info), myOnly(myProcessesOnly), root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    // Held until the view goes, so that its handlers can be taken off whoever destroys the widgets first.
    g_object_ref_sink(root);
    gtk_widget_set_margin_start(root, 4);
    gtk_widget_set_margin_end(root, 4);
    gtk_widget_set_margin_top(root, 4);
    g_signal_connect(root, "hierarchy-changed", G_CALLBACK(onToplevelChanged), this);
    g_signal_connect(root, "unmap", G_CALLBACK(onUnmapped), this);

    searchEntry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(searchEntry), L10n::tr("process.search").c_str());
    g_signal_connect(searchEntry, "changed", G_CALLBACK(onSearchChanged), this);
    gtk_box_pack_start(GTK_BOX(root), searchEntry, FALSE, FALSE, 0);

    for (GtkSizeGroup*& column : columnWidths) column = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    const TextStyle headerStyle{8, 500, "monospace"};
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* hash = styled_label("#", headerStyle);
    gtk_widget_set_size_request(hash, scaled(kPositionWidth), -1);
    gtk_size_group_add_widget(columnWidths[0], hash);
    gtk_box_pack_start(GTK_BOX(header), hash, FALSE, FALSE, 0);
    const std::span<const ProcessColumn> columns = ProcessTable::columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        headerTexts[i] = L10n::tr(columns[i].titleKey);
        GtkWidget* button = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
        GtkWidget* label = styled_label(headerTexts[i], headerStyle);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_container_add(GTK_CONTAINER(button), label);
        gtk_widget_set_size_request(button, scaled(columns[i].width), -1);
        gtk_size_group_add_widget(columnWidths[i + 1], button);
        g_object_set_data(G_OBJECT(button), "col", GSIZE_TO_POINTER(i));
        g_signal_connect(button, "clicked", G_CALLBACK(onHeaderClicked), this);
        gtk_box_pack_start(GTK_BOX(header), button, FALSE, FALSE, 0);
        headerButtons[i] = button;
    }
    gtk_box_pack_start(GTK_BOX(root), header, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_widget_set_size_request(scroller, -1, 450);
    listBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_container_add(GTK_CONTAINER(scroller), listBox);
    // A row that takes the focus below the fold is scrolled into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(listBox),
                                        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)));
    if (AtkObject* list = gtk_widget_get_accessible(listBox)) atk_object_set_role(list, ATK_ROLE_LIST);
    gtk_box_pack_start(GTK_BOX(root), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    collectingLabel = styled_label(L10n::tr("collecting.data"), {9});
    gtk_box_pack_start(GTK_BOX(listBox), collectingLabel, FALSE, FALSE, 4);
    const TextStyle plain{8, 0, "monospace"};
    const TextStyle memoryStyle = memory_style();
    for (std::size_t i = 0; i < kRows; ++i) {
        Row& row = rows[i];
        row.event = process_row_new();
        gtk_widget_set_size_request(row.event, -1, 18);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_container_add(GTK_CONTAINER(row.event), box);
        row.texts[0] = std::to_string(i + 1);
        row.labels[0] = styled_label(row.texts[0], plain);
        add_cell(box, columnWidths[0], row.labels[0], kPositionWidth, false);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            row.labels[c + 1] = styled_label("", columns[c].tone == CellTone::memory ? memoryStyle : plain);
            add_cell(box, columnWidths[c + 1], row.labels[c + 1], columns[c].width, columns[c].text != nullptr);
        }
        g_object_set_data(G_OBJECT(row.event), "row", GSIZE_TO_POINTER(i));
        g_signal_connect(row.event, "button-press-event", G_CALLBACK(onRowPressed), this);
        // A row is a list item for the keyboard and for screen readers: focused with Tab and the
        // arrow keys, chosen with Enter or Space, read by the accessible name fillRow() gives it.
        gtk_widget_set_can_focus(row.event, TRUE);
        g_signal_connect(row.event, "key-press-event", G_CALLBACK(onRowKey), this);
        g_signal_connect_after(row.event, "draw", G_CALLBACK(onRowDrawn), this);
        if (AtkObject* item = gtk_widget_get_accessible(row.event)) atk_object_set_role(item, ATK_ROLE_LIST_ITEM);
        gtk_box_pack_start(GTK_BOX(listBox), row.event, FALSE, FALSE, 0);
    }
    styleGreyLabels();

    actionBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    actionLabel = styled_label("", {9, 0, "monospace"});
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
    noticeLabel = styled_label("", {9, 0, "monospace"});
    gtk_label_set_line_wrap(GTK_LABEL(noticeLabel), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(noticeLabel), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(noticeLabel), 60);
    gtk_label_set_xalign(GTK_LABEL(noticeLabel), 0);
    gtk_widget_set_no_show_all(noticeLabel, TRUE);
    gtk_box_pack_start(GTK_BOX(root), noticeLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), actionBar, FALSE, FALSE, 0);

    // The right-click menu: a popover inside the popup, so that the popup keeps its pointer grab.
    contextMenu = gtk_popover_new(listBox);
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
    for (Row& row : rows) gtk_widget_hide(row.event);
}

ProcessView::~ProcessView() {
    if (keyController) g_object_unref(keyController);
    gtk_widget_destroy(contextMenu);
    g_object_unref(contextMenu);
    g_signal_handlers_disconnect_by_data(root, this);
    g_object_unref(root);
    for (GtkSizeGroup* column : columnWidths) g_object_unref(column);
}

void ProcessView::update() {
    const bool themeChanged = active_dark() != shownDark;
    if (themeChanged) styleGreyLabels();
    // Called on every two-second tick; the tables change only with a sample (every five seconds).
    if (filled && !themeChanged && info.processSample == shownSample) return;
    rebuildList();
}

void ProcessView::rebuildList() {
    filled = true;
    shownSample = info.processSample;
    const std::vector<ProcessUsage>& source = myOnly ? info.myProcesses : info.processes;
    gtk_widget_set_visible(collectingLabel, source.empty());
    // The keyboard focus stays with its process, not with its place: Enter after the new order
    // still means the process the screen reader last read.
    const int focused = focusedRow();
    const std::vector<ProcessUsage>& shown = table.shown();
    const std::int32_t focusedPid = focused >= 0 && focused < static_cast<int>(shown.size()) ? shown[focused].pid : -1;
    table.show(source, gtk_entry_get_text(GTK_ENTRY(searchEntry)), shownSample);
    // A selection whose row has left the page (the search, the sort's cut, the process gone) has ended:
    // the bar would otherwise act on a process the user no longer sees.
    if (!table.selected() && gtk_widget_get_visible(actionBar)) {
        confirmPending = false;
        gtk_widget_hide(actionBar);
    }
    for (std::size_t i = 0; i < kRows; ++i) {
        Row& row = rows[i];
        const bool visible = i < shown.size();
        if (visible) fillRow(row, shown[i]);
        if (visible != row.visible) gtk_widget_set_visible(row.event, visible);
        row.visible = visible;
    }
    updateHighlight();
    if (focused < 0) return;
    int target = focused;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].pid == focusedPid) target = static_cast<int>(i);
    // A process that has gone leaves the focus on its place, or on the last row when the list is shorter.
    target = std::min(target, static_cast<int>(shown.size()) - 1);
    if (target >= 0 && target != focused) gtk_widget_grab_focus(rows[target].event);
}

int ProcessView::focusedRow() const {
    for (std::size_t i = 0; i < kRows; ++i)
        if (gtk_widget_is_focus(rows[i].event)) return static_cast<int>(i);
    return -1;
}

void ProcessView::fillRow(Row& row, const ProcessUsage& process) {
    const std::span<const ProcessColumn> columns = ProcessTable::columns();
    // Read as every cell but the position and the pid: "name, user, memory, CPU".
    static const std::size_t pidColumn = ProcessTable::columnOf("header.pid");
    std::string name;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ProcessColumn& column = columns[c];
        std::string text = column.cell(process);
        if (c != pidColumn) name.append(name.empty() ? "" : ", ").append(text);
        if (column.tone == CellTone::load) {
            if (const int band = cpu_band(column.figure(process)); band != row.cpuBand) {
                row.cpuBand = band;
                apply_text_style(row.labels[c + 1], cpu_style(column.figure(process)));
            }
        }
        if (text == row.texts[c + 1]) continue;
        row.texts[c + 1] = std::move(text);
        // Texts in their own direction: a Latin name on a right-to-left page keeps its start, and its
        // ellipsis, where Latin text has them.
        if (column.text)
            set_text_in_own_direction(row.labels[c + 1], row.texts[c + 1]);
        else
            gtk_label_set_text(GTK_LABEL(row.labels[c + 1]), row.texts[c + 1].c_str());
    }
    // Kernel threads and zombies have no command line: their name stands for it.
    std::string tooltip = process_text(process.commandLine.empty() ? process.name : process.commandLine);
    if (tooltip != row.tooltip) {
        row.tooltip = std::move(tooltip);
        gtk_widget_set_tooltip_text(row.event, row.tooltip.c_str());
    }
    // Changed only with its text: each change is announced when the row has the focus.
    if (name != row.accessibleName) {
        row.accessibleName = std::move(name);
        set_accessible_name(row.event, row.accessibleName);
    }
}

void ProcessView::styleGreyLabels() {
    shownDark = active_dark();
    const TextStyle grey = grey_style(), memory = memory_style();
    for (Row& row : rows) {
        for (std::size_t c = 0; c < kCells; ++c) {
            const CellTone tone = c == 0 ? CellTone::quiet : ProcessTable::columns()[c - 1].tone;
            if (tone == CellTone::quiet) apply_text_style(row.labels[c], grey);
            if (tone == CellTone::memory) apply_text_style(row.labels[c], memory);
        }
        row.cpuBand = -1;  // the CPU figure takes the theme's colour of its band when the row is filled next
    }
}

void ProcessView::updateHighlight() {
    for (std::size_t i = 0; i < kRows; ++i) {
        Row& row = rows[i];
        const bool selected = static_cast<int>(i) == table.selectedRow();
        if (selected == row.selected) continue;
        row.selected = selected;
        process_row_set_selected(row.event, selected);
    }
}

void ProcessView::updateSortIndicators() {
    for (std::size_t i = 0; i < ProcessTable::kColumnCount; ++i) {
        std::string text = headerTexts[i];
        if (i == table.sortColumn()) text += table.sortAscending() ? " ▲" : " ▼";
        gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(headerButtons[i]))), text.c_str());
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
    updateHighlight();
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
    // At once, not with the next sample: the row of a process that took the signal goes now.
    rebuildList();
    const int rowsLeft = static_cast<int>(table.shown().size());
    if (error == 0 && place >= 0 && rowsLeft > 0) gtk_widget_grab_focus(rows[std::min(place, rowsLeft - 1)].event);
    return error;
}

std::string ProcessView::notice() const {
    return gtk_widget_get_visible(noticeLabel) ? gtk_label_get_text(GTK_LABEL(noticeLabel)) : "";
}

void ProcessView::hideActionBar() {
    table.clearSelection();
    confirmPending = false;
    gtk_widget_hide(actionBar);
    updateHighlight();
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
    if (activates(keyval) && focusedRow() >= 0) return false;  // Space chooses the focused row
    const gunichar c = gdk_keyval_to_unicode(keyval);
    if ((c != 0 && g_unichar_isprint(c)) || (keyval == GDK_KEY_BackSpace && hasText)) {
        // Type-to-search: the window hands this key on to the focus, which is now the field.
        gtk_entry_grab_focus_without_selecting(GTK_ENTRY(searchEntry));
        gtk_editable_set_position(GTK_EDITABLE(searchEntry), -1);
    }
    return false;
}

void ProcessView::openContextMenu(std::size_t index, const GdkEventButton* event) {
    gtk_popover_set_relative_to(GTK_POPOVER(contextMenu), rows[index].event);
    const GdkRectangle at{static_cast<int>(event->x), static_cast<int>(event->y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(contextMenu), &at);
    gtk_popover_popup(GTK_POPOVER(contextMenu));
}

void ProcessView::onHeaderClicked(GtkButton* button, gpointer self) {
    static_cast<ProcessView*>(self)->sortBy(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "col")));
}

gboolean ProcessView::onRowPressed(GtkWidget* row, GdkEventButton* event, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    const std::size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), "row"));
    // A double click arrives as two presses and a third event of its own, which is not a click.
    if (event->type != GDK_BUTTON_PRESS || index >= view->shownProcesses().size()) return TRUE;
    const ProcessUsage process = view->shownProcesses()[index];
    // A picked row takes the keys from the search field: Delete then means the process, and
    // the arrow keys go on from this row.
    gtk_widget_grab_focus(row);
    if (event->button == GDK_BUTTON_SECONDARY) {
        view->selectProcess(process);
        view->openContextMenu(index, event);
    } else if (event->button == GDK_BUTTON_PRIMARY) {
        view->onProcessSelected(process);
    }
    return TRUE;
}

gboolean ProcessView::onRowKey(GtkWidget* row, GdkEventKey* event, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    if (!activates(event->keyval) || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
    const std::size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), "row"));
    if (index < view->shownProcesses().size()) view->onProcessSelected(view->shownProcesses()[index]);
    return TRUE;
}

gboolean ProcessView::onRowDrawn(GtkWidget* row, cairo_t* cr, gpointer) {
    // An event box draws its background only; the focus is drawn in the theme's own way, over the row.
    if (gtk_widget_has_visible_focus(row))
        gtk_render_focus(gtk_widget_get_style_context(row), cr, 0, 0, gtk_widget_get_allocated_width(row),
                         gtk_widget_get_allocated_height(row));
    return FALSE;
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
}

void ProcessView::onNo(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    view->confirmPending = false;
    view->showActionBar();
}
