/*
 * Lays out a fixed table of icon, title and text entries as a scrolling column and offers the same
 * entries as plain text. The constructor and allText both walk that table and look the words up by
 * key, so the page and the copied text share one order. A click on the button copies the text,
 * changes the label and starts a timer that changes it back. The timer's id is kept in the view,
 * which lets a second click or the destructor cancel it.
 */
#include "ui/HelpView.h"

#include "i18n/L10n.h"
#include "ui/Icons.h"
#include "ui/ViewHelpers.h"

namespace {

// The two keys are looked up with L10n::tr at the point of use, so the table itself stays constant
// whatever the language.
struct HelpSection {
    const char* icon;
    const char* titleKey;
    const char* textKey;
};

constexpr HelpSection kSections[] = {
    {"view-grid-symbolic", "help.menubar.title", "help.menubar.text"},
    {"utilities-system-monitor-symbolic", "help.cpu.title", "help.cpu.text"},
    {"video-display-symbolic", "help.gpu.title", "help.gpu.text"},
    {"system-run-symbolic", "help.processes.title", "help.processes.text"},
    {"preferences-system-symbolic", "help.settings.title", "help.settings.text"},
    {"network-wired-symbolic", "help.network.title", "help.network.text"},
    {"drive-harddisk-symbolic", "help.memory.title", "help.memory.text"},
    {"dialog-warning-symbolic", "help.temp.title", "help.temp.text"},
};

constexpr guint kCopiedMs = 2000;

// `self` is the bare view pointer given when the signal was connected, so the view has to outlive
// clicks on the button.
void on_copy(GtkButton* button, gpointer self) {
    auto* view = static_cast<HelpView*>(self);
    const std::string text = HelpView::allText();
    // The length is in bytes, as GTK expects, and the clipboard keeps its own copy, so the local
    // string may go out of scope.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    gtk_button_set_label(button, L10n::tr("help.copied").c_str());
    // Restarts the countdown: with clicks at 0 and 1500 ms the label goes back at about 3500 ms,
    // not at 2000.
    if (view->resetTimerId) g_source_remove(view->resetTimerId);
    view->resetTimerId = g_timeout_add(
        kCopiedMs,
        [](gpointer data) -> gboolean {
            auto* v = static_cast<HelpView*>(data);
            // Returning G_SOURCE_REMOVE ends this source, so its id is cleared here; otherwise a
            // later click or the destructor would try to remove a source that is gone.
            v->resetTimerId = 0;
            gtk_button_set_label(GTK_BUTTON(v->copyButton), L10n::tr("help.copy").c_str());
            return G_SOURCE_REMOVE;
        },
        view);
}

}  // namespace

HelpView::HelpView() : root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)) {
    gtk_widget_set_margin_start(root, 4);
    gtk_widget_set_margin_end(root, 4);

    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* spacer = gtk_label_new(nullptr);
    gtk_widget_set_hexpand(spacer, TRUE);
    gtk_box_pack_start(GTK_BOX(top), spacer, TRUE, TRUE, 0);
    copyButton = gtk_button_new_with_label(L10n::tr("help.copy").c_str());
    g_signal_connect(copyButton, "clicked", G_CALLBACK(on_copy), this);
    gtk_box_pack_end(GTK_BOX(top), copyButton, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), top, FALSE, FALSE, 4);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // Without horizontal scrolling the sections have to fit the width, which is why the body
    // labels wrap.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroller, -1, 400);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* sections = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(sections), 4);
    for (const HelpSection& s : kSections) addSection(sections, s.icon, L10n::tr(s.titleKey), L10n::tr(s.textKey));
    gtk_container_add(GTK_CONTAINER(scroller), sections);
    gtk_box_pack_start(GTK_BOX(root), scroller, TRUE, TRUE, 0);
    gtk_widget_show_all(root);
}

HelpView::~HelpView() {
    // The timer's callback dereferences the view, so it must not fire once the view is gone.
    if (resetTimerId) g_source_remove(resetTimerId);
}

void HelpView::addSection(GtkWidget* box, const char* iconName, const std::string& title, const std::string& body) {
    GtkWidget* section = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(section), 4);
    GtkWidget* icon = load_icon(iconName, GTK_ICON_SIZE_MENU);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_widget_set_margin_top(icon, 2);
    gtk_box_pack_start(GTK_BOX(section), icon, FALSE, FALSE, 0);

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_widget_set_hexpand(texts, TRUE);
    GtkWidget* titleLabel = styled_label(title, {11, 600});
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 0);
    gtk_label_set_selectable(GTK_LABEL(titleLabel), TRUE);
    gtk_box_pack_start(GTK_BOX(texts), titleLabel, FALSE, FALSE, 0);
    GtkWidget* bodyLabel = styled_label(body, {10});
    gtk_label_set_xalign(GTK_LABEL(bodyLabel), 0);
    gtk_label_set_line_wrap(GTK_LABEL(bodyLabel), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(bodyLabel), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(bodyLabel), 45);
    gtk_label_set_selectable(GTK_LABEL(bodyLabel), TRUE);
    gtk_box_pack_start(GTK_BOX(texts), bodyLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(section), texts, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), section, FALSE, FALSE, 0);
}

std::string HelpView::allText() {
    std::string text;
    for (const HelpSection& s : kSections) {
        // Empty only before the first entry, since each entry adds at least its brackets; no
        // separator comes first.
        if (!text.empty()) text += "\n\n";
        text += "[" + L10n::tr(s.titleKey) + "]\n" + L10n::tr(s.textKey);
    }
    return text;
}
