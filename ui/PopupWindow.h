#pragma once
// The details window the indicator menu opens: a header with a back button and
// the page title, the list of pages beside a stack of the pages themselves, in
// the frameless window of a PopupShell, which opens it against the panel and
// closes it on a click elsewhere, Escape or a lost focus. A button of the list,
// Ctrl+Page Up/Down or Alt+<place> changes the page in the open popup.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "ui/Page.h"

class Settings;
class SystemInfo;
class PopupShell;
class PageBar;
class CPUView;
class GPUView;
class MemoryNetworkView;
class ProcessView;
class HelpView;
class AboutView;
class SettingsView;

class PopupWindow {
public:
    std::function<void(bool)> onProcessPageShown;  // true when a process page came on screen, false when it left
    std::function<void()> onRestart;  // the settings page saved another language: it takes a new process

    /// Builds the hidden window and its eight pages; both references outlive the popup.
    PopupWindow(SystemInfo& info, Settings& settings);
    ~PopupWindow();
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    /// Shows `page` against the panel at the screen point (x, y): where the item is, or the pointer.
    void showTab(Page page, int x, int y);
    /// Shows `page` beside the item whose rectangle on the screen is `item` (a tray icon), never over it.
    void showTabBeside(Page page, const GdkRectangle& item);
    /// Releases the seat (pointer and keyboard), if held, and hides the window.
    void hide();
    /// Whether the window is on screen.
    bool isVisible() const;
    /// Whether the pointer's position is unknown while it is over the panel (XWayland: the X server sees
    /// it only over X windows), so that it does not tell where the item is.
    bool pointerUnseenOnPanel() const;
    /// Refreshes the visible page's view (CPU, GPU, memory and network, or a process page); nothing while hidden.
    void updateViews();
    /// Tells the Settings page whether the panel the label is drawn on is dark.
    void setDarkPanel(bool dark);
    /// Changes the open popup to `page`, at that page's size or larger (it keeps the size it has), against
    /// the panel where it opened.
    void changeTo(Page page);

private:
    /// Makes `page` the stack's visible child, its title the header's and its button the pressed-in one.
    void showPage(Page page);
    /// What a page needs once it is on the screen: its figures, and the process tables sampled or not.
    void pageShown(Page page);
    /// The window's width for `page`: the page's own from the page table and the page list's beside it.
    int windowWidth(Page page) const;
    /// The stack's visible page.
    Page currentPage() const;
    /// Tells onProcessPageShown, when set.
    void processPageShown(bool shown);
    static void onBackClicked(GtkButton* button, void* popup);
    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, void* popup);

    SystemInfo& info;
    std::unique_ptr<PopupShell> shell;
    GtkWidget* stack = nullptr;
    GtkWidget* pageList = nullptr;  // the page list with the line between it and the page
    GtkWidget* titleLabel = nullptr;
    std::unique_ptr<CPUView> cpuView;
    std::unique_ptr<GPUView> gpuView;
    std::unique_ptr<MemoryNetworkView> memoryNetworkView;
    std::unique_ptr<ProcessView> allProcessesView;
    std::unique_ptr<ProcessView> myProcessesView;
    std::unique_ptr<HelpView> helpView;
    std::unique_ptr<AboutView> aboutView;
    std::unique_ptr<SettingsView> settingsView;
    std::unique_ptr<PageBar> pageBar;
};
