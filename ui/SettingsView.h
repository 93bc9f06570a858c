#pragma once
// The popup's "settings" page: which panel displays are shown, their order and
// colours, launch at login, language, theme, the GPU and network interface to
// watch, and the levels at which figures warn. Every change but the language is saved at once; the
// language waits for Apply, which saves it and asks for a restart.

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "i18n/L10n.h"
#include "settings/MenuBarItemType.h"

class Settings;
class SystemInfo;

/// The "#RRGGBB" text of a colour (colour_text: each channel rounded to the nearest of 0…255); alpha is dropped.
std::string colour_hex(const GdkRGBA& colour);
/// The language box's entry for a stored language: 0 for "" or "auto" or an unknown code, else 1 + its position.
int language_entry(const std::string& language, const std::vector<L10n::LanguageInfo>& languages);
/// The code an entry of the language box stands for: "" for entry 0 and for entries past the list.
std::string language_for_entry(int entry, const std::vector<L10n::LanguageInfo>& languages);
/// Whether Apply with `chosen` changes the stored language (a stored "auto" counts as "").
bool language_differs(const std::string& chosen, const std::string& stored);
/// The choices of a level box: none (off) first, then `steps` in order with `current` among them where it is
/// not one of them already.
std::vector<std::optional<int>> level_choices(const std::vector<int>& steps, std::optional<int> current);
/// The position of the last entry equal to `wanted`, or 0 when none is.
int last_index_of(const std::vector<std::string>& entries, const std::string& wanted);
/// The name of the language an entry of the language box stands for: for entry 0 ("Automatic") the one the
/// environment gives (`environmentCode`), else the entry's language; English past the list.
std::string language_name_for_entry(int entry, const std::vector<L10n::LanguageInfo>& languages,
                                    const std::string& environmentCode);
/// The network box's entry for a stored interface: 0 ("Automatic") for "", else 1 + the last position of
/// that name among `names`; -1 when it is not among them.
int network_entry(const std::string& selected, const std::vector<std::string>& names);

class SettingsView {
public:
    std::function<void()> onRestart;  // Apply saved another language

    /// Builds the page from the settings as they are now.
    SettingsView(Settings& settings, SystemInfo& info);
    ~SettingsView();
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    /// Recreates the display rows from the settings' display list.
    void rebuild();
    /// Moves the display at row `from` to row `to` and keeps the moved row where it was on the screen (the
    /// page scrolls, or else the pointer follows it when it made the move) and its button `direction`
    /// (0 up, 1 down) focused, or the other one when that can no longer move it.
    void moveRow(int from, int to, int direction, bool byPointer);
    /// Says again which interface the panel shows: an automatic choice follows interfaces coming and going.
    void update();
    /// Tells the page whether the panel is dark, so that a colour the user chose that is hard to read on
    /// it says so; the label draws such a colour as chosen.
    void setDarkPanel(bool dark);
    /// Shows "Settings could not be saved: <reason>" after a failed save; hides it after one that worked.
    /// Builds the display rows again after a save that changed more than the change (Settings::reread).
    void showSaveStatus();

private:
    Settings& settings;
    SystemInfo& info;

public:
    GtkWidget* content = nullptr;  // placed in the page's scrolled window

private:
    GtkWidget* itemsBox = nullptr;
    std::vector<std::array<GtkWidget*, 2>> moveButtons;  // each row's up and down buttons, top to bottom
    GtkWidget* launchRow = nullptr;
    GtkWidget* launchIcon = nullptr;  // follows the check box: ticked while Meridot starts at login
    void showLaunchIcon();
    GtkWidget* networkShown = nullptr;  // "Shown: eth0" under the network box
    bool darkPanel = false;
    // Each colour button's notice "Hard to read on this panel", with the display it is for.
    std::vector<std::pair<MenuBarItemType, GtkWidget*>> colourNotices;
    void updateColourNotices();

public:
    GtkWidget* buttonBar = nullptr;   // below the scrolled area: separator, save notice and Apply
    GtkWidget* saveNotice = nullptr;  // in the button bar; hidden while saving works
};
