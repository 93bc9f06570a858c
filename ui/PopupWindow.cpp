#include "ui/PopupWindow.h"

#include "i18n/L10n.h"
#include "metrics/SystemInfo.h"
#include "ui/AboutView.h"
#include "ui/CPUView.h"
#include "ui/GPUView.h"
#include "ui/HelpView.h"
#include "ui/MemoryNetworkView.h"
#include "ui/PageBar.h"
#include "ui/PopupShell.h"
#include "ui/ProcessView.h"
#include "ui/SettingsView.h"
#include "ui/ViewHelpers.h"

#include <algorithm>
#include <optional>
#include <string>

PopupWindow::PopupWindow(SystemInfo& info, Settings& settings) : info(info) {
    tag_widgets_with_interface_language();
    shell = std::make_unique<PopupShell>();
    shell->onHidden = [this] { processPageShown(false); };
    GtkWidget* window = shell->window();

    cpuView = std::make_unique<CPUView>(info);
    gpuView = std::make_unique<GPUView>(info);
    memoryNetworkView = std::make_unique<MemoryNetworkView>(info);
    allProcessesView = std::make_unique<ProcessView>(info, false);
    myProcessesView = std::make_unique<ProcessView>(info, true);
    helpView = std::make_unique<HelpView>();
    aboutView = std::make_unique<AboutView>();
    settingsView = std::make_unique<SettingsView>(settings, info);
    // The view is the popup's own: it cannot call this after the popup is gone.
    settingsView->onRestart = [this] {
        if (onRestart) onRestart();
    };

    GtkWidget* vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), vbox);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    const std::string back = L10n::tr("settings.back");
    GtkWidget* backButton = gtk_button_new_with_label(back_label(back, L10n::isRTL()).c_str());
    set_accessible_name(backButton, back);  // the word, without the arrow
    gtk_button_set_relief(GTK_BUTTON(backButton), GTK_RELIEF_NONE);
    g_signal_connect(backButton, "clicked", G_CALLBACK(onBackClicked), this);
    gtk_box_pack_start(GTK_BOX(header), backButton, FALSE, FALSE, 0);
    titleLabel = gtk_label_new(page_title(Page::cpu).c_str());
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_size_new(scaled(11 * PANGO_SCALE)));
    pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(600)));
    gtk_label_set_attributes(GTK_LABEL(titleLabel), attrs);
    pango_attr_list_unref(attrs);
    gtk_widget_set_hexpand(titleLabel, TRUE);
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 1.0F);
    gtk_box_pack_end(GTK_BOX(header), titleLabel, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), header, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(vbox), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

    // The list of pages at the start of the line (the left, or the right in a
    // right-to-left language), the page beside it.
    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    pageList = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    pageBar = std::make_unique<PageBar>();
    pageBar->onChosen = [this](Page page) { changeTo(page); };
    gtk_box_pack_start(GTK_BOX(pageList), pageBar->root, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(pageList), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(body), pageList, FALSE, FALSE, 0);

    stack = gtk_stack_new();
    const auto addPage = [this](GtkWidget* root, Page page) {
        gtk_stack_add_named(GTK_STACK(stack), root, std::string(page_name(page)).c_str());
    };
    gtk_stack_set_transition_type(GTK_STACK(stack), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
    gtk_stack_set_transition_duration(GTK_STACK(stack), 100);
    gtk_stack_set_hhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_set_vhomogeneous(GTK_STACK(stack), FALSE);
    addPage(cpuView->root, Page::cpu);
    addPage(gpuView->root, Page::gpu);
    addPage(memoryNetworkView->root, Page::memoryNetwork);
    addPage(allProcessesView->root, Page::processes);
    addPage(myProcessesView->root, Page::myProcesses);
    addPage(helpView->root, Page::help);
    addPage(aboutView->root, Page::about);
    GtkWidget* settingsPage = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_widget_set_size_request(scrolled, -1, 450);
    gtk_container_add(GTK_CONTAINER(scrolled), settingsView->content);
    // Tab scrolls the focused control into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(settingsView->content),
                                        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)));
    gtk_box_pack_start(GTK_BOX(settingsPage), scrolled, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(settingsPage), settingsView->buttonBar, FALSE, FALSE, 0);
    addPage(settingsPage, Page::settings);
    gtk_box_pack_start(GTK_BOX(body), stack, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), body, TRUE, TRUE, 0);

    // Before the shell's own handler, which closes the popup on Escape and lets every other key through.
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);

    gtk_widget_show_all(vbox);
}

PopupWindow::~PopupWindow() {
    // The views go after their widgets, which go with the window, in reverse order of creation.
    shell.reset();
    pageBar.reset();
    settingsView.reset();
    aboutView.reset();
    helpView.reset();
    myProcessesView.reset();
    allProcessesView.reset();
    memoryNetworkView.reset();
    gpuView.reset();
    cpuView.reset();
}

void PopupWindow::showTab(Page page, int x, int y) {
    showPage(page);
    shell->show(x, y, windowWidth(page), page_info(page).height);
    pageShown(page);
}

void PopupWindow::showTabBeside(Page page, const GdkRectangle& item) {
    showPage(page);
    shell->showBeside(item, windowWidth(page), page_info(page).height);
    pageShown(page);
}

void PopupWindow::changeTo(Page page) {
    if (!isVisible()) return;
    showPage(page);
    // Never smaller than it is: a page list that moved at each change would leave the pointer off it.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(shell->window()), &width, &height);
    shell->resize(std::max(width, windowWidth(page)), std::max(height, page_info(page).height));
    pageShown(page);
}

void PopupWindow::showPage(Page page) {
    gtk_stack_set_visible_child_name(GTK_STACK(stack), std::string(page_name(page)).c_str());
    gtk_label_set_text(GTK_LABEL(titleLabel), page_title(page).c_str());
    pageBar->setCurrent(page);
}

void PopupWindow::pageShown(Page page) {
    if (page == Page::gpu) info.loadGPUProcesses();
    // The process tables are sampled while a process page is on the screen, not at all behind a closed
    // popup or another page.
    processPageShown(page_shows_processes(page));
    updateViews();
}

int PopupWindow::windowWidth(Page page) const {
    int listWidth = 0;
    gtk_widget_get_preferred_width(pageList, nullptr, &listWidth);
    return page_info(page).width + listWidth + 6;  // 6: the space between the list and the page
}

Page PopupWindow::currentPage() const {
    const char* name = gtk_stack_get_visible_child_name(GTK_STACK(stack));
    return page_from_name(name ? name : "");
}

void PopupWindow::processPageShown(bool shown) {
    if (onProcessPageShown) onProcessPageShown(shown);
}

void PopupWindow::hide() { shell->hide(); }

bool PopupWindow::isVisible() const { return shell->isVisible(); }

bool PopupWindow::pointerUnseenOnPanel() const { return shell->pointerUnseenOnPanel(); }

void PopupWindow::updateViews() {
    if (!isVisible()) return;
    switch (currentPage()) {
    case Page::cpu: cpuView->update(); break;
    case Page::gpu: gpuView->update(); break;
    case Page::memoryNetwork: memoryNetworkView->update(); break;
    case Page::processes: allProcessesView->update(); break;
    case Page::myProcesses: myProcessesView->update(); break;
    case Page::settings: settingsView->update(); break;  // the interface an automatic choice measures
    case Page::help:
    case Page::about: break;  // nothing on them changes with the figures
    }
}

void PopupWindow::onBackClicked(GtkButton*, void* data) { static_cast<PopupWindow*>(data)->hide(); }

gboolean PopupWindow::onKeyPress(GtkWidget*, GdkEventKey* event, void* data) {
    auto* self = static_cast<PopupWindow*>(data);
    const std::optional<Page> page =
        PageBar::pageForKey(self->currentPage(), event->keyval, static_cast<GdkModifierType>(event->state));
    if (!page) return FALSE;
    self->changeTo(*page);
    // The focus may have been on the page that is now hidden: Tab goes on from the list.
    self->pageBar->focusCurrent();
    return TRUE;
}

void PopupWindow::setDarkPanel(bool dark) { settingsView->setDarkPanel(dark); }
