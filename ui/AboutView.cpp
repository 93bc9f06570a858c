/*
 * Builds one static page as a vertical GTK box, top to bottom, entirely in the constructor. The
 * file-local helpers make and pack the labels, and only root is kept. There is no update step:
 * translated texts are fetched once through L10n::tr, so showing another language takes a new
 * AboutView.
 */
#include "ui/AboutView.h"

#include "i18n/L10n.h"
#include "ui/Icons.h"
#include "ui/ViewHelpers.h"

namespace {

// These strings are shown as they stand, without going through L10n::tr, so they read the same in
// every language.
constexpr const char* kMaker = "The Meridot developers";
constexpr const char* kCompany = "Meridot project";
constexpr const char* kNotice = "© 2026 The Meridot developers";
constexpr const char* kContact = "contact@meridot.example";
constexpr const char* kSiteName = "meridot.example";
constexpr const char* kSiteAddress = "https://meridot.example";

// Packs the child at its natural height and hands it back, so a caller can create, pack and then
// adjust a widget in one go, as the contact label does.
GtkWidget* add(GtkWidget* box, GtkWidget* child, guint padding = 0) {
    gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, padding);
    return child;
}

// Makes a left-aligned paragraph. The 45-character cap limits the natural width; without it a long
// text would ask for a far wider page before wrapping.
GtkWidget* wrapped(const std::string& text, int sizePt) {
    GtkWidget* label = styled_label(text, {sizePt});
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 45);
    return label;
}

}  // namespace

AboutView::AboutView() : root(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    gtk_widget_set_margin_start(root, 12);
    gtk_widget_set_margin_end(root, 12);
    gtk_widget_set_margin_top(root, 8);
    gtk_widget_set_margin_bottom(root, 4);
    gtk_widget_set_halign(root, GTK_ALIGN_FILL);

    add(root, styled_label("Meridot", {16, 700}));
    add(root, styled_label("v" MERIDOT_VERSION, {10}));
    add(root, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);
    add(root, styled_label(L10n::tr("developed.by"), {10}));
    add(root, styled_label(kMaker, {12, 600}));
    add(root, styled_label(kCompany, {11, 500}));
    add(root, styled_label(kNotice, {10}));
    add(root, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);
    GtkWidget* contact = add(root, styled_label(kContact, {10}));
    gtk_label_set_selectable(GTK_LABEL(contact), TRUE);
    add(root, gtk_link_button_new_with_label(kSiteAddress, kSiteName));
    add(root, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);
    GtkWidget* oss = add(root, wrapped(L10n::tr("about.oss.notice"), 8));
    gtk_widget_set_margin_start(oss, 4);
    add(root, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 2);

    GtkWidget* disclaimer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_margin_start(disclaimer, 2);
    gtk_widget_set_margin_end(disclaimer, 2);
    GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(heading), load_icon("security-medium-symbolic", GTK_ICON_SIZE_MENU), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(heading), styled_label(L10n::tr("about.disclaimer.title"), {10, 600}), FALSE, FALSE, 0);
    add(disclaimer, heading);
    GtkWidget* text = add(disclaimer, wrapped(L10n::tr("about.disclaimer.text"), 8));
    // Lets a word longer than the line break inside itself; the default mode breaks only between
    // words.
    gtk_label_set_line_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
    add(root, disclaimer);
    // GTK 3 widgets start hidden, so this comes last, once everything is packed.
    gtk_widget_show_all(root);
}
