#include "ui/ProcessView.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "i18n/L10n.h"
#include "metrics/KernelFiles.h"
#include "metrics/SystemInfo.h"
#include "ui/Palette.h"
#include "ui/ViewHelpers.h"

namespace {

constexpr int kHeaderWidths[4] = {190, 70, 55, 55};
constexpr const char* kHeaderKeys[4] = {"header.process", "header.user", "header.mem", "header.cpu"};

void add_label(GtkWidget* row, const std::string& text, const TextStyle& style, int width, float xalign,
               bool ellipsize) {
    GtkWidget* label = styled_label(text, style);
    if (width > 0) gtk_widget_set_size_request(label, width, -1);
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    if (ellipsize) gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
}

// The CPU column's colour: green below 50 %, yellow below 100 %, red from 100 % (several threads).
TextStyle cpu_style(double cpu) {
    if (cpu < 50) return {8, 0, "monospace", true, 0x3333, 0xCCCC, 0x3333};
    if (cpu < 100) return {8, 0, "monospace", true, 0xE666, 0xCCCC, 0};
    return {8, 0, "monospace", true, 0xFFFF, 0x3333, 0x3333};
}

}  // namespace

void sort_processes(std::vector<ProcessUsage>& rows, int column, bool ascending) {
    auto key_less = [column](const ProcessUsage& a, const ProcessUsage& b) {
        switch (column) {
            case 0: return a.name < b.name;
            case 1: return a.user < b.user;
            case 2: return a.memoryMiB < b.memoryMiB;
            case 3: return a.cpu < b.cpu;
            default: return false;
        }
    };
    std::sort(rows.begin(), rows.end(), [&](const ProcessUsage& a, const ProcessUsage& b) {
        return ascending ? key_less(a, b) : key_less(b, a);
    });
}

std::string process_memory_text(double memoryMiB) {
    char text[32];
    if (memoryMiB >= 1024)
        std::snprintf(text, sizeof text, "%.1fG", memoryMiB / 1024);
    else
        std::snprintf(text, sizeof text, "%.0fM", memoryMiB);
    return text;
}

std::optional<ProcessIdentity> read_process_identity(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string line = kernel::first_line("/proc/" + std::to_string(pid) + "/stat");
    const auto fields = proc_parse::parse_stat_line(line);
    if (!fields) return std::nullopt;
    return ProcessIdentity{pid, fields->starttime, std::string(fields->name)};
}

bool signal_if_unchanged(const ProcessIdentity& picked, int signal) {
    // kill() with 0 or a negative pid would reach a whole process group, or every process.
    if (picked.pid <= 0) return false;
    const auto now = read_process_identity(picked.pid);
    if (!now || now->startTime != picked.startTime || now->name != picked.name) return false;
    return ::kill(picked.pid, signal) == 0;
}

ProcessView::ProcessView(SystemInfo& info, bool myProcessesOnly)
    : info(info), myOnly(myProcessesOnly), root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    gtk_widget_set_margin_start(root, 4);
    gtk_widget_set_margin_end(root, 4);
    gtk_widget_set_margin_top(root, 4);
    const TextStyle headerStyle{8, 500, "monospace"};

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* hash = styled_label("#", headerStyle);
    gtk_widget_set_size_request(hash, 20, -1);
    gtk_box_pack_start(GTK_BOX(header), hash, FALSE, FALSE, 0);
    for (int i = 0; i < 4; ++i) {
        headerTexts[i] = L10n::tr(kHeaderKeys[i]);
        GtkWidget* button = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
        GtkWidget* label = styled_label(headerTexts[i], headerStyle);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_container_add(GTK_CONTAINER(button), label);
        gtk_widget_set_size_request(button, kHeaderWidths[i], -1);
        g_object_set_data(G_OBJECT(button), "col", GINT_TO_POINTER(i));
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
    // Tab and the arrows scroll the focused row into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(listBox),
                                        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)));
    gtk_box_pack_start(GTK_BOX(root), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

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
    gtk_box_pack_start(GTK_BOX(root), actionBar, FALSE, FALSE, 0);

    updateSortIndicators();
    gtk_widget_show_all(root);
}

void ProcessView::update() { rebuildList(); }

namespace {

// The pid of the row that has the keyboard focus, or -1: rows are rebuilt on
// every refresh, and the focus must stay on the same process.
std::int32_t focused_row_pid(GtkWidget* listBox) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(listBox);
    GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    if (!focus || gtk_widget_get_parent(focus) != listBox) return -1;
    return static_cast<std::int32_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "pid")));
}

// Return, Enter or Space on a focused row: what a click does.
gboolean on_row_key(GtkWidget* row, GdkEventKey* event, gpointer self) {
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: {
        const auto pid = static_cast<std::int32_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), "pid")));
        const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "pname"));
        static_cast<ProcessView*>(self)->onProcessSelected(pid, name ? name : "");
        return TRUE;
    }
    default: return FALSE;
    }
}

// An event box draws no focus of its own: the theme's focus outline, as on a button.
gboolean draw_row_focus(GtkWidget* row, cairo_t* cr, gpointer) {
    if (gtk_widget_has_visible_focus(row))
        gtk_render_focus(gtk_widget_get_style_context(row), cr, 0, 0, gtk_widget_get_allocated_width(row),
                         gtk_widget_get_allocated_height(row));
    return FALSE;
}

}  // namespace

void ProcessView::rebuildList() {
    const std::int32_t focusedPid = focused_row_pid(listBox);
    destroy_children(listBox);
    const std::vector<ProcessUsage>& source = myOnly ? info.myProcesses : info.processes;
    if (source.empty()) {
        GtkWidget* label = styled_label(L10n::tr("collecting.data"), {9});
        gtk_box_pack_start(GTK_BOX(listBox), label, FALSE, FALSE, 4);
        gtk_widget_show(label);
        return;
    }
    std::vector<ProcessUsage> rows = source;
    sort_processes(rows, sortColumn, sortAscending);

    const guint16 grey = active_dark() ? 0xAAAA : 0x8080;
    const TextStyle greyStyle{8, 0, "monospace", true, grey, grey, grey};
    const TextStyle memoryStyle{8, 0, "monospace", true, 0, 0xCCCC, 0xCCCC};
    int position = 1;
    GtkWidget* refocus = nullptr;
    for (const ProcessUsage& p : rows) {
        GtkWidget* event = gtk_event_box_new();
        gtk_widget_set_size_request(event, -1, 18);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_container_add(GTK_CONTAINER(event), row);

        add_label(row, std::to_string(position++), greyStyle, 20, 1.0f, false);
        GtkWidget* name = styled_label(p.name, {8, 0, "monospace"});
        gtk_label_set_xalign(GTK_LABEL(name), 0);
        gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
        gtk_label_set_width_chars(GTK_LABEL(name), 24);
        gtk_label_set_max_width_chars(GTK_LABEL(name), 24);
        gtk_box_pack_start(GTK_BOX(row), name, FALSE, FALSE, 0);
        add_label(row, p.user, greyStyle, 70, 0, true);
        add_label(row, process_memory_text(p.memoryMiB), memoryStyle, 55, 1.0f, false);
        char cpu[32];
        std::snprintf(cpu, sizeof cpu, "%.1f", p.cpu);
        add_label(row, cpu, cpu_style(p.cpu), 55, 1.0f, false);

        g_object_set_data(G_OBJECT(event), "pid", GINT_TO_POINTER(p.pid));
        g_object_set_data_full(G_OBJECT(event), "pname", g_strdup(p.name.c_str()), g_free);
        g_signal_connect(event, "button-press-event", G_CALLBACK(onRowPressed), this);
        gtk_widget_set_can_focus(event, TRUE);
        g_signal_connect(event, "key-press-event", G_CALLBACK(on_row_key), this);
        g_signal_connect_after(event, "draw", G_CALLBACK(draw_row_focus), nullptr);
        if (p.pid == selectedPid) gtk_style_context_add_class(gtk_widget_get_style_context(event), "selected-process");
        gtk_box_pack_start(GTK_BOX(listBox), event, FALSE, FALSE, 0);
        if (p.pid == focusedPid) refocus = event;
    }
    gtk_widget_show_all(listBox);
    if (refocus) gtk_widget_grab_focus(refocus);
}

void ProcessView::updateSortIndicators() {
    for (int i = 0; i < 4; ++i) {
        std::string text = headerTexts[i];
        if (i == sortColumn) text += sortAscending ? " ▲" : " ▼";
        gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(headerButtons[i]))), text.c_str());
    }
}

void ProcessView::onProcessSelected(std::int32_t pid, const std::string& name) {
    if (pid == selectedPid) {
        hideActionBar();
        return;
    }
    selectedPid = pid;
    selectedName = name;
    confirmPending = false;
    // The table may be seconds old: only a process that still runs under this pid with this
    // name is taken, and its start time tells it from any later process that reuses the pid.
    selectedStartTime.reset();
    if (const auto now = read_process_identity(pid); now && now->name == name) selectedStartTime = now->startTime;
    showActionBar();
}

void ProcessView::showActionBar() {
    auto button = [this](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(actionBar), key)); };
    if (confirmPending) {
        const char* key = killMode ? "confirm.kill" : "confirm.terminate";
        gtk_label_set_text(GTK_LABEL(actionLabel), L10n::tr(key, selectedName.c_str()).c_str());
        gtk_widget_hide(button("term_btn"));
        gtk_widget_hide(button("kill_btn"));
        gtk_widget_show(button("yes_btn"));
        gtk_widget_show(button("no_btn"));
    } else {
        char text[256];
        std::snprintf(text, sizeof text, "%s (%d)", selectedName.c_str(), static_cast<int>(selectedPid));
        gtk_label_set_text(GTK_LABEL(actionLabel), text);
        gtk_widget_show(button("term_btn"));
        gtk_widget_show(button("kill_btn"));
        gtk_widget_hide(button("yes_btn"));
        gtk_widget_hide(button("no_btn"));
    }
    gtk_widget_show(actionBar);
}

void ProcessView::hideActionBar() {
    selectedPid = -1;
    selectedName.clear();
    selectedStartTime.reset();
    confirmPending = false;
    gtk_widget_hide(actionBar);
}

void ProcessView::onHeaderClicked(GtkButton* button, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "col"));
    if (column != view->sortColumn) {
        view->sortColumn = column;
        view->sortAscending = false;
    } else {
        view->sortAscending = !view->sortAscending;
    }
    view->updateSortIndicators();
    view->rebuildList();
}

gboolean ProcessView::onRowPressed(GtkWidget* row, GdkEventButton*, gpointer self) {
    const auto pid = static_cast<std::int32_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), "pid")));
    const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "pname"));
    static_cast<ProcessView*>(self)->onProcessSelected(pid, name ? name : "");
    return TRUE;
}

void ProcessView::onTerminate(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    view->confirmPending = true;
    view->killMode = false;
    view->showActionBar();
}

void ProcessView::onKill(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    view->confirmPending = true;
    view->killMode = true;
    view->showActionBar();
}

void ProcessView::onYes(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    // A refused or withheld signal shows nothing: the selection is cleared either way.
    if (view->selectedStartTime)
        signal_if_unchanged({view->selectedPid, *view->selectedStartTime, view->selectedName},
                            view->killMode ? SIGKILL : SIGTERM);
    view->hideActionBar();
}

void ProcessView::onNo(GtkButton*, gpointer self) {
    auto* view = static_cast<ProcessView*>(self);
    view->confirmPending = false;
    view->showActionBar();
}
