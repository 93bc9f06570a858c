#pragma once
// The user's persistent choices: which displays the panel label shows, in
// which order and colours, the interface language, the theme, the GPU and
// network interface to show, launch at login, the levels at which figures
// warn and whether a warning is also a desktop notification. Read once from
// settings.conf at construction; every change rewrites the whole file.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileRead.h"
#include "settings/MenuBarItemType.h"
#include "settings/PanelStyleSetting.h"
#include "settings/Theme.h"
#include "warnings/WarnedFigure.h"

/// The width of the label's graphs in pixels: the default and the bounds a file's value must keep.
inline constexpr int graphWidthDefault = 40;
inline constexpr int graphWidthLowest = 16;
inline constexpr int graphWidthHighest = 200;

class Settings {
public:
    std::function<void()> onChanged;       // after every save
    std::function<void()> onThemeChanged;  // called by the settings view after it saved a new theme
    std::function<void()> onSaveStatus;    // after every save, before onChanged; set by the settings view

    std::vector<MenuBarItem> items;  // panel order; every kind at least once
    bool autostart = false;
    std::string language;            // "" = follow the environment
    Theme theme = Theme::automatic;
    PanelStyleSetting panelStyle = PanelStyleSetting::automatic;
    std::string selectedGPU;         // GPU name; "" = the first GPU
    std::string selectedNetwork;     // interface name; "" = the network service's choice
    std::map<std::string, std::string> colors;  // item key -> colour text, as set or read; never defaults
    // By WarnedFigure; none = off. Always within the figure's lowest and highest level.
    std::array<std::optional<int>, warnedFigureKinds.size()> warningLevels = defaultWarningLevels();
    std::optional<int> temperatureHideBelow;  // degrees Celsius; none = the temperature is always shown
    bool notifications = false;               // a figure that crosses its level is told on the desktop too
    int graphWidth = graphWidthDefault;       // pixels of each graph in the wide label, one point per column
    bool squareCpuGraph = false;              // the square picture shows the CPU graph in place of the bars
    std::string settingsPath;        // "" when no home directory is known: nothing is read or saved
    std::string saveError;           // why the last save failed; "" when it worked or none was tried
    bool reread = false;             // the last save read the file again or took its change back: views are stale

    /// Reads the settings file (defaults when there is none) and makes sure every kind is listed; saves nothing.
    Settings();
    Settings(const Settings&) = delete;

    /// XDG_CONFIG_HOME/Meridot, else HOME/.config/Meridot (HOME from the password database when unset);
    /// "" when no home is known. Creates nothing.
    static std::string configDir();
    /// The levels of warnedFigureKinds, in their order.
    static constexpr std::array<std::optional<int>, warnedFigureKinds.size()> defaultWarningLevels() {
        std::array<std::optional<int>, warnedFigureKinds.size()> levels{};
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = warnedFigureKinds[i].defaultLevel;
        return levels;
    }
    /// The level at which `figure` warns; none when it is off.
    std::optional<int> warningLevel(WarnedFigure figure) const {
        return warningLevels[static_cast<std::size_t>(figure)];
    }
    /// The default colours by kind (none for cpuBars); built once.
    static const std::map<MenuBarItemType, std::string>& defaultColors();

    /// Fills the model from settingsPath, each value the file leaves out at its default; all defaults when it
    /// cannot be read, is not a regular file of at most 1 MiB, or lies in a directory that is not ours or that
    /// others may write.
    void load();
    /// Replaces settingsPath with the whole model (the old file stays whole if that fails), sets saveError and
    /// reports a failure on stderr, then calls onSaveStatus and onChanged. A file changed on disk since it was
    /// last read or written is read again first: its values stay where this run changed nothing. A change
    /// that would make the file longer than settings_file::maxBytes (which load() refuses) is taken back and
    /// nothing is written.
    void save();

    /// Appends each kind missing from items, enabled as its table entry says, in enumeration order; does not save.
    void ensureAllTypes();
    /// Switches the entry at `index` on or off and saves; does nothing for a position outside items.
    void setEnabled(int index, bool enabled);
    /// Moves the entry at `from` so that it ends up at `to` and saves; nothing unless both are valid and differ.
    void moveItem(int from, int to);
    /// The kinds of the enabled entries in list order, duplicates included; empty when none is on.
    std::vector<MenuBarItemType> enabledItems() const;
    /// The stored colour of a kind verbatim, else its default, else "#FFFFFF".
    std::string hexColor(MenuBarItemType type) const;
    /// Stores `color` unchecked under the kind's key and saves.
    void setColor(MenuBarItemType type, const std::string& color);
    /// Stores and saves the flag, then writes or removes autostart::entry_path().
    void setAutostart(bool enabled);

private:
    struct Unread {};
    /// Every value at its default, the list of kinds empty; reads nothing.
    explicit Settings(Unread) {}
    // Copies values and wiring alike: only takeText uses it, and puts the wiring back.
    Settings& operator=(const Settings&) = default;

    /// The model as `text` gives it, every value it leaves out at its default; the callbacks, the path, the
    /// save status and what is known of the file stay.
    void takeText(std::string_view text);
    /// The file's text ("" when it cannot or must not be read, with the reason on stderr); sets fileStamp.
    std::string readText();
    /// Whether the file is not the one last read or written (another inode, size or modification time).
    bool changedOnDisk() const;
    /// Writes `text` as the file; "" on success, else the reason it failed.
    std::string write(const std::string& text);

    std::string fileText;      // the model's text as the file last read or written gave it
    std::string acceptedText;  // the model's text after the last load or save: what a refused change goes back to
    files::FileStamp fileStamp;  // of the file last read or written; all zero for none
};
