/*
 * Builds the settings page from GTK widgets and carries each change back into the Settings model.
 * The constructor sets a widget's value before it connects the signal, so filling the page runs no
 * handler. A combo box's handler takes the index of the chosen entry, looks it up in a list kept
 * in the same order, stores the result and saves. The language box is the exception: its choice
 * waits for the button below the page, which stores it and asks for a restart. Settings answers
 * through onSaveStatus, which shows an error and may call rebuild() to make the display rows anew.
 * Because rebuild() destroys those rows, moveRow() has to put focus, scroll position and pointer
 * back itself.
 */
#include "ui/SettingsView.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "draw/Colour.h"
#include "label/ReadableColours.h"
#include "metrics/SystemInfo.h"
#include "settings/Settings.h"
#include "ui/Icons.h"
#include "ui/ViewHelpers.h"

namespace {

// Records attached to the page's widgets; each dies with its widget.
struct RowData {  // "sd", on a display row's check button
    SettingsView* view;
    // The row's place in settings.items when it was built. It stays right because a move is
    // followed by rebuild(), which makes new rows with new records.
    int index;
};
struct DotData {  // "color", on a display row's colour dot: read on every draw, so it shows the latest choice
    const Settings* settings;
    MenuBarItemType type;
};
struct GPUComboData {  // "gcd": the GPUs' names as listed in the box
    Settings* settings;
    SystemInfo* info;
    std::vector<std::string> names;
};
struct NetComboData {  // "ncd": the interfaces as listed in the box, after its "Automatic" entry
    SettingsView* view;
    Settings* settings;
    SystemInfo* info;
    // One shorter than the box: entry n of the box is names[n - 1], and entry 0 has no name here.
    std::vector<std::string> names;
};
struct LevelComboData {  // "lvd": the levels as listed in a warning level's box
    Settings* settings;
    std::optional<WarnedFigure> figure;  // none: the temperature's hide-below level
    // The same order as the box's entries; the empty level at index 0 is the one shown as "Off".
    std::vector<std::optional<int>> levels;
};
struct ApplyData {  // "lad"
    SettingsView* view;
    Settings* settings;
    // Asked for its entry when the label is written and again on a click, so the pointer must stay
    // valid as long as the button can be used.
    GtkWidget* languageCombo;
};

// Hands `record` over to the widget: the caller must not delete it, and a second record under the
// same key would replace and delete the first. The handlers fetch it by key and cast it back
// unchecked, so key and type have to agree at both ends.
template <typename T>
void attach(GtkWidget* widget, const char* key, T* record) {
    g_object_set_data_full(G_OBJECT(widget), key, record, [](gpointer p) { delete static_cast<T*>(p); });
}

// The CPU bars' dot: they have no colour of their own, being drawn in the colours of the load.
constexpr Rgb barsDot{0, 0.8, 0.8};

GtkWidget* section_header(const char* icon, const std::string& title) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), load_icon(icon, GTK_ICON_SIZE_MENU), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), styled_label(title, {12, 600}), FALSE, FALSE, 0);
    return box;
}

void add_separator(GtkWidget* box) {
    gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
}

// The wheel over a combo box scrolls the page instead of changing the selection.
gboolean forward_scroll(GtkWidget* combo, GdkEventScroll* event, gpointer) {
    // Looked up at each event, because the box is not yet inside any scroller when the signal is
    // connected: the page is built first and placed later.
    if (GtkWidget* scroller = gtk_widget_get_ancestor(combo, GTK_TYPE_SCROLLED_WINDOW))
        gtk_widget_event(scroller, reinterpret_cast<GdkEvent*>(event));
    // TRUE ends the event here, before the combo box's own handler could change the entry. That
    // holds without a scroller too: the wheel then does nothing.
    return TRUE;
}

// A field row: optional icon, field label, and a text combo box filled with `entries`.
GtkWidget* combo_row(GtkWidget* content, const char* icon, const std::string& field,
                     const std::vector<std::string>& entries, int active) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_start(row, 4);
    gtk_widget_set_margin_top(row, 2);
    if (icon) gtk_box_pack_start(GTK_BOX(row), load_icon(icon, GTK_ICON_SIZE_MENU), FALSE, FALSE, 0);
    GtkWidget* label = styled_label(field, {10, 500});
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
    GtkWidget* combo = gtk_combo_box_text_new();
    set_labelled_by(combo, label);  // a screen reader says the field, then the chosen entry
    for (const std::string& entry : entries) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), entry.c_str());
    // Done before the caller connects "changed", so filling the box saves nothing. An index with
    // no entry behind it, such as 0 for an empty list, leaves the box with nothing chosen, which
    // the handlers see as -1.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    gtk_widget_set_hexpand(combo, TRUE);
    g_signal_connect(combo, "scroll-event", G_CALLBACK(forward_scroll), nullptr);
    gtk_box_pack_end(GTK_BOX(row), combo, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), row, FALSE, FALSE, 0);
    return combo;
}

// The translated entries of a box built from a table of names, in the table's order.
template <typename Row, std::size_t N>
std::vector<std::string> menu_entries(const std::array<Row, N>& table) {
    // No row may be skipped or sorted here: the handlers use the index of the chosen entry as an
    // index into the same table.
    std::vector<std::string> entries;
    for (const Row& row : table) entries.push_back(L10n::tr(std::string(row.labelKey)));
    return entries;
}

void on_theme_changed(GtkComboBox* combo, gpointer) {
    auto* settings = static_cast<Settings*>(g_object_get_data(G_OBJECT(combo), "settings"));
    const int active = gtk_combo_box_get_active(combo);
    // The index is -1 while nothing is chosen. It is tested as a signed number, since the cast
    // below would turn -1 into a huge index.
    if (!settings || active < 0 || active >= static_cast<int>(themeNames.size())) return;
    settings->theme = themeNames[static_cast<std::size_t>(active)].value;
    settings->save();
    // Called once the new theme is in the model, so whoever listens can read it from there. The
    // callback may be unset.
    if (settings->onThemeChanged) settings->onThemeChanged();
}

void on_panel_style_changed(GtkComboBox* combo, gpointer) {
    auto* settings = static_cast<Settings*>(g_object_get_data(G_OBJECT(combo), "settings"));
    const int active = gtk_combo_box_get_active(combo);
    if (!settings || active < 0 || active >= static_cast<int>(panelStyleNames.size())) return;
    settings->panelStyle = panelStyleNames[static_cast<std::size_t>(active)].value;
    settings->save();  // the label is drawn again in the new style after the save
}

void on_gpu_changed(GtkComboBox* combo, gpointer) {
    auto* data = static_cast<GPUComboData*>(g_object_get_data(G_OBJECT(combo), "gcd"));
    const int active = gtk_combo_box_get_active(combo);
    if (!data || active < 0 || active >= static_cast<int>(data->names.size())) return;
    // The GPU's own name, which the label looks up; the box may show a translation of it.
    data->settings->selectedGPU = data->names[active];
    data->settings->save();
}

void on_network_changed(GtkComboBox* combo, gpointer) {
    auto* data = static_cast<NetComboData*>(g_object_get_data(G_OBJECT(combo), "ncd"));
    const int active = gtk_combo_box_get_active(combo);
    // The box has one entry more than `names`, hence `>` and not `>=`: with two interfaces the
    // entries run from 0 to 2, and entry 2 is names[1].
    if (!data || active < 0 || active > static_cast<int>(data->names.size())) return;
    // Automatic is stored as no interface at all, as in every file written before it could be chosen.
    const std::string name = active == 0 ? std::string() : data->names[static_cast<std::size_t>(active - 1)];
    data->settings->selectedNetwork = name;
    data->settings->save();
    // The model keeps the choice, while the running service has to be told separately to follow it
    // now.
    if (name.empty()) data->info->networkService.chooseAutomatically();
    else data->info->networkService.setInterface(name);
    // Last, because it shows the interface the service reports after the switch.
    data->view->update();
}

void on_level_changed(GtkComboBox* combo, gpointer) {
    auto* data = static_cast<LevelComboData*>(g_object_get_data(G_OBJECT(combo), "lvd"));
    const int active = gtk_combo_box_get_active(combo);
    if (!data || active < 0 || active >= static_cast<int>(data->levels.size())) return;
    const std::optional<int> level = data->levels[static_cast<std::size_t>(active)];
    // The figure's enum value is its place in warningLevels, so the two orders must stay the same.
    // An empty `level` stores "Off".
    if (data->figure) data->settings->warningLevels[static_cast<std::size_t>(*data->figure)] = level;
    else data->settings->temperatureHideBelow = level;
    data->settings->save();  // the label takes the new level at once
}

// The steps a level box offers, within the bounds the settings file accepts; a level set by hand between
// them is listed too.
std::vector<int> level_steps(WarnedFigure figure) {
    // There is no default case, so a compiler that checks switches over enums can report a figure
    // left out. Each list has to ascend, because level_choices() puts a stored level before the
    // first larger step.
    switch (figure) {
    case WarnedFigure::cpuPercent: return {50, 60, 70, 75, 80, 85, 90, 95, 100};
    case WarnedFigure::temperature: return {60, 65, 70, 75, 80, 85, 90, 95, 100, 105};
    case WarnedFigure::memoryPercent: return {50, 60, 70, 75, 80, 85, 90, 95};
    case WarnedFigure::swapPercent: return {10, 25, 50, 75, 90};
    }
    return {};
}

const char* level_field_key(WarnedFigure figure) {
    switch (figure) {
    case WarnedFigure::cpuPercent: return "warnings.cpu";
    case WarnedFigure::temperature: return "warnings.temperature";
    case WarnedFigure::memoryPercent: return "warnings.memory";
    case WarnedFigure::swapPercent: return "warnings.swap";
    }
    // Reached only with a value that is none of the enumerators above; the caller still gets a key
    // it can translate.
    return "warnings.cpu";
}

// A row with a box of levels ("Off", "85 °C", …) that stores its choice through on_level_changed.
// The graph widths offered, and the stored one where a hand-edited file has another.
std::vector<int> graph_width_choices(int current) {
    std::vector<int> widths = {16, 24, 32, 40, 60, 80, 100, 150, 200};
    // A stored width of 50 goes between 40 and 60 and becomes entry 4. Without it graph_rows()
    // would find no match and the box would show 16 while the model held 50.
    if (std::find(widths.begin(), widths.end(), current) == widths.end()) {
        widths.push_back(current);
        std::sort(widths.begin(), widths.end());
    }
    return widths;
}

struct GraphWidthData {  // "gwd"
    Settings* settings;
    // In the order of the box's entries and fixed when the page is built, so a width set by hand
    // can be chosen again after another was picked.
    std::vector<int> widths;
};

void graph_rows(GtkWidget* content, Settings& settings) {
    // Made before the box, because its list supplies the entries; attach() then passes it to the
    // box, which deletes it.
    auto* data = new GraphWidthData{&settings, graph_width_choices(settings.graphWidth)};
    std::vector<std::string> entries;
    int active = 0;
    for (std::size_t i = 0; i < data->widths.size(); ++i) {
        entries.push_back(std::to_string(data->widths[i]));
        if (data->widths[i] == settings.graphWidth) active = static_cast<int>(i);
    }
    GtkWidget* width = combo_row(content, nullptr, L10n::tr("settings.graphWidth"), entries, active);
    attach(width, "gwd", data);
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Such a lambda cannot capture, so the list of widths comes from the widget's record.
    g_signal_connect(width, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer) {
                         auto* d = static_cast<GraphWidthData*>(g_object_get_data(G_OBJECT(combo), "gwd"));
                         const int at = gtk_combo_box_get_active(combo);
                         if (!d || at < 0 || at >= static_cast<int>(d->widths.size())) return;
                         d->settings->graphWidth = d->widths[static_cast<std::size_t>(at)];
                         d->settings->save();
                     }),
                     nullptr);

    // The bars are entry 0 and the graph entry 1, so the index alone gives the value and no record
    // is needed. The model is passed as the signal's data and must outlive the box.
    GtkWidget* square = combo_row(content, nullptr, L10n::tr("settings.square.label"),
                                  {L10n::tr("settings.cpuBars"), L10n::tr("settings.cpuGraph")},
                                  settings.squareCpuGraph ? 1 : 0);
    g_signal_connect(square, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer s) {
                         const int at = gtk_combo_box_get_active(combo);
                         if (at < 0) return;
                         auto* settings = static_cast<Settings*>(s);
                         settings->squareCpuGraph = at == 1;
                         settings->save();
                     }),
                     &settings);
}

void level_row(GtkWidget* content, Settings& settings, std::optional<WarnedFigure> figure, const std::string& field,
               const std::vector<int>& steps, std::optional<int> current, std::string_view unit) {
    // The stored level is in this list whatever it is, so the search below finds its entry. "Off"
    // matches because two empty optionals are equal; a CPU level of 82 set by hand gets an entry
    // of its own between 80 and 85.
    std::vector<std::optional<int>> levels = level_choices(steps, current);
    std::vector<std::string> entries;
    for (const std::optional<int>& level : levels)
        entries.push_back(level ? std::to_string(*level) + " " + std::string(unit) : L10n::tr("warnings.off"));
    int active = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == current) active = static_cast<int>(i);
    GtkWidget* combo = combo_row(content, nullptr, field, entries, active);
    // The list moves into the record and must not be read afterwards, which is why the entries and
    // the active index are worked out first.
    attach(combo, "lvd", new LevelComboData{&settings, figure, std::move(levels)});
    g_signal_connect(combo, "changed", G_CALLBACK(on_level_changed), nullptr);
}

// The button says what it does, for the language chosen in the box: the page cannot change its texts in place.
void show_apply(GtkButton* button) {
    // Runs when the page is built, at each change of the language box and after on_apply() has
    // saved. The button is the argument each time, since the box's signal is connected swapped.
    auto* data = static_cast<ApplyData*>(g_object_get_data(G_OBJECT(button), "lad"));
    if (!data) return;
    const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(data->languageCombo));
    const std::vector<L10n::LanguageInfo> languages = L10n::available();
    // For entry 0 this gives the name of the environment's language, so the button names a real
    // language even when the choice is automatic.
    const std::string name = language_name_for_entry(active, languages, L10n::environmentLanguage());
    gtk_button_set_label(button, L10n::tr("settings.restartIn", name.c_str()).c_str());
    // Greyed out with nothing chosen, or while the choice equals the stored language, when a
    // restart would change nothing.
    gtk_widget_set_sensitive(GTK_WIDGET(button),
                             active >= 0 && language_differs(language_for_entry(active, languages), data->settings->language));
}

void on_apply(GtkButton* button, gpointer) {
    auto* data = static_cast<ApplyData*>(g_object_get_data(G_OBJECT(button), "lad"));
    if (!data) return;
    const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(data->languageCombo));
    if (active < 0) return;
    const std::string code = language_for_entry(active, L10n::available());
    if (!language_differs(code, data->settings->language)) return;
    data->settings->language = code;
    // The choice has to be stored before the restart is asked for, since the new process takes its
    // language from the settings.
    data->settings->save();
    // Compares the box with the model as the save left it; when the two agree, the button greys
    // out.
    show_apply(button);
    // Every text is built once, so a new language needs a new process.
    if (data->view->onRestart) data->view->onRestart();
}

}  // namespace

// Alpha is dropped: only red, green and blue reach the stored text.
std::string colour_hex(const GdkRGBA& colour) { return colour_text({colour.red, colour.green, colour.blue}); }

// Entry 0 is "automatic", so a language's entry is its place in the list plus one: with en and de
// listed, "de" gives 2. An empty code, "auto" and a code that is not listed all give 0.
int language_entry(const std::string& language, const std::vector<L10n::LanguageInfo>& languages) {
    if (language.empty() || language == "auto") return 0;
    for (std::size_t i = 0; i < languages.size(); ++i)
        if (languages[i].code == language) return static_cast<int>(i) + 1;
    return 0;
}

// The way back from language_entry(): entry 2 gives languages[1].code. Entry 0, -1 for nothing
// chosen and an entry past the end give the empty code, which stands for automatic.
std::string language_for_entry(int entry, const std::vector<L10n::LanguageInfo>& languages) {
    if (entry < 1 || entry > static_cast<int>(languages.size())) return {};
    return languages[entry - 1].code;
}

// Automatic may be stored as "auto" or as an empty code, and both must compare equal to the empty
// code that language_for_entry() gives. Only `stored` is converted, so `chosen` must not be
// "auto".
bool language_differs(const std::string& chosen, const std::string& stored) {
    return chosen != (stored == "auto" ? std::string() : stored);
}

// Gives "Off", then the steps, with `current` put in its place if it is no step itself. Steps 50,
// 60, 70 with 65 give Off, 50, 60, 65, 70; with 60 nothing is added; with 80 it follows 70. An
// empty list of steps still gives "Off" and a set level.
std::vector<std::optional<int>> level_choices(const std::vector<int>& steps, std::optional<int> current) {
    std::vector<std::optional<int>> choices{std::nullopt};
    // With no level set there is nothing to insert, as "Off" already stands for it. Starting as
    // true also keeps the loop from reading an empty `current`.
    bool listed = !current;
    for (int step : steps) {
        if (!listed && *current < step) {
            choices.push_back(current);
            listed = true;
        }
        // An exact match counts as listed; otherwise the next larger step would insert the same
        // level a second time.
        listed = listed || current == step;
        choices.push_back(step);
    }
    if (!listed) choices.push_back(current);
    return choices;
}

// Entry 0 is looked up by the environment's code, other entries by their own. A code that matches
// no listed language, such as an environment language without a translation, falls back to
// "English".
std::string language_name_for_entry(int entry, const std::vector<L10n::LanguageInfo>& languages,
                                    const std::string& environmentCode) {
    const std::string code = entry == 0 ? environmentCode : language_for_entry(entry, languages);
    for (const L10n::LanguageInfo& language : languages)
        if (language.code == code) return language.nativeName;
    return "English";
}

// 0 stands for automatic, n for names[n - 1] and -1 for a chosen interface that is not in the
// list, which lets the constructor add it. With eth0 and wlan0, "wlan0" gives 2.
int network_entry(const std::string& selected, const std::vector<std::string>& names) {
    if (selected.empty()) return 0;
    int found = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == selected) found = static_cast<int>(i) + 1;
    return found;
}

// Of equal entries the last one wins: two GPUs of the same name at 0 and 1 give 1. An absent name
// gives 0, so the box shows the first GPU while the stored name stays as it is until the user
// picks one.
int last_index_of(const std::vector<std::string>& entries, const std::string& wanted) {
    int found = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == wanted) found = static_cast<int>(i);
    return found;
}

// Builds `content` and `buttonBar` but places neither in a window, which is left to the caller.
// The handlers hold plain pointers to the view, the settings and the system information, so all
// three must live as long as the widgets can send signals.
SettingsView::SettingsView(Settings& settings, SystemInfo& info)
    : settings(settings), info(info), content(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8)) {
    gtk_widget_set_margin_start(content, 8);
    gtk_widget_set_margin_end(content, 8);
    gtk_widget_set_margin_top(content, 8);
    gtk_widget_set_margin_bottom(content, 8);  // the last row clear of the footer's separator

    GtkWidget* header = section_header("view-grid-symbolic", L10n::tr("settings.menubar.title"));
    GtkWidget* description = styled_label(L10n::tr("settings.menubar.description"), {9});
    gtk_label_set_xalign(GTK_LABEL(description), 1.0);
    gtk_widget_set_hexpand(description, TRUE);
    gtk_box_pack_end(GTK_BOX(header), description, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), header, FALSE, FALSE, 0);
    // Stays empty until rebuild() at the end of the constructor. It is a box of its own so that
    // the display rows can be replaced without touching the rest of the page.
    itemsBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(content), itemsBox, FALSE, FALSE, 0);
    add_separator(content);

    gtk_box_pack_start(GTK_BOX(content), section_header("preferences-system-time-symbolic", L10n::tr("settings.launch.title")),
                       FALSE, FALSE, 0);
    GtkWidget* launch = launchRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_margin_start(launch, 4);
    gtk_widget_set_margin_end(launch, 4);
    gtk_widget_set_margin_top(launch, 4);
    // Needs launchRow, assigned just above. The row is still empty here, so the icon comes to
    // stand before the label.
    showLaunchIcon();
    gtk_box_pack_start(GTK_BOX(launch), styled_label(L10n::tr("settings.launch.label"), {11}), FALSE, FALSE, 0);
    GtkWidget* spacer = gtk_label_new(nullptr);
    gtk_widget_set_hexpand(spacer, TRUE);
    gtk_box_pack_start(GTK_BOX(launch), spacer, TRUE, TRUE, 0);
    GtkWidget* autostart = gtk_check_button_new();
    set_accessible_name(autostart, L10n::tr("settings.launch.label"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(autostart), settings.autostart);
    g_signal_connect(autostart, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer self) {
                         auto* view = static_cast<SettingsView*>(self);
                         view->settings.setAutostart(gtk_toggle_button_get_active(b));
                         // The icon follows settings.autostart and not the check box, so it has to
                         // be renewed after setAutostart().
                         view->showLaunchIcon();
                     }),
                     this);
    gtk_box_pack_end(GTK_BOX(launch), autostart, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), launch, FALSE, FALSE, 0);
    add_separator(content);

    const std::vector<L10n::LanguageInfo> languages = L10n::available();
    std::vector<std::string> languageNames{L10n::tr("settings.language.auto")};
    for (const L10n::LanguageInfo& l : languages) languageNames.push_back(l.nativeName);
    GtkWidget* languageCombo = combo_row(content, "preferences-desktop-locale-symbolic",
                                         L10n::tr("settings.language.label"), languageNames,
                                         language_entry(settings.language, languages));
    add_separator(content);

    GtkWidget* themeCombo = combo_row(content, "preferences-desktop-theme-symbolic", L10n::tr("settings.theme.label"),
                                      menu_entries(themeNames), index_in(themeNames, settings.theme));
    // A borrowed pointer: no destroy function is given, so the box does not free the model. The
    // handler does nothing if this key is missing.
    g_object_set_data(G_OBJECT(themeCombo), "settings", &settings);
    g_signal_connect(themeCombo, "changed", G_CALLBACK(on_theme_changed), nullptr);
    add_separator(content);

    GtkWidget* panelCombo = combo_row(content, "view-grid-symbolic", L10n::tr("settings.panel.label"),
                                      menu_entries(panelStyleNames), index_in(panelStyleNames, settings.panelStyle));
    g_object_set_data(G_OBJECT(panelCombo), "settings", &settings);
    g_signal_connect(panelCombo, "changed", G_CALLBACK(on_panel_style_changed), nullptr);
    graph_rows(content, settings);
    add_separator(content);

    gtk_box_pack_start(GTK_BOX(content), section_header("preferences-system-network-symbolic", L10n::tr("settings.devices")),
                       FALSE, FALSE, 0);
    // Two lists in the same order: the names the service uses, which are stored and compared, and
    // the texts shown. They part ways at the translated placeholder, so the stored GPU is searched
    // for in the names.
    std::vector<std::string> gpuNames;
    std::vector<std::string> gpuEntries;
    for (const GPUInfo& gpu : info.gpuService.gpuList) {
        gpuNames.push_back(gpu.name);
        // The no-GPU placeholder keeps its English name in the service and the settings file.
        gpuEntries.push_back(gpu.vendor == GPUVendor::None ? L10n::tr("gpu.none") : gpu.name);
    }
    GtkWidget* gpuCombo = combo_row(content, nullptr, L10n::tr("settings.device.gpu"), gpuEntries,
                                    last_index_of(gpuNames, settings.selectedGPU));
    attach(gpuCombo, "gcd", new GPUComboData{&settings, &info, gpuNames});
    g_signal_connect(gpuCombo, "changed", G_CALLBACK(on_gpu_changed), nullptr);

    auto* net = new NetComboData{this, &settings, &info, {}};
    // "Automatic" goes into the entries but not into net->names. That is the shift by one which
    // network_entry() and on_network_changed() count on.
    std::vector<std::string> netEntries{L10n::tr("settings.device.netAuto")};
    for (const NetInterface& n : info.networkService.listInterfaces()) {
        net->names.push_back(n.name);
        // The mark for an interface that is up belongs to the shown text only; with it in the
        // name, the stored choice would no longer match.
        netEntries.push_back(n.up ? n.name + L10n::tr("network.interface.up") : n.name);
    }
    // A chosen interface that is not there now stays listed: the box shows the choice that is kept.
    if (network_entry(settings.selectedNetwork, net->names) < 0) {
        // Both lists must grow together. With only eth0 present and usb0 stored, the first search
        // gives -1; once usb0 is appended, the second search gives entry 2.
        net->names.push_back(settings.selectedNetwork);
        netEntries.push_back(settings.selectedNetwork);
    }
    GtkWidget* netCombo = combo_row(content, nullptr, L10n::tr("settings.device.net"), netEntries,
                                    network_entry(settings.selectedNetwork, net->names));
    attach(netCombo, "ncd", net);
    g_signal_connect(netCombo, "changed", G_CALLBACK(on_network_changed), nullptr);
    networkShown = styled_label("", {9});
    gtk_label_set_xalign(GTK_LABEL(networkShown), 1.0);
    gtk_box_pack_start(GTK_BOX(content), networkShown, FALSE, FALSE, 0);
    // Fills networkShown, so it cannot come before that label is made. The box shows what was
    // chosen, this line what the service reports.
    update();
    add_separator(content);

    gtk_box_pack_start(GTK_BOX(content), section_header("dialog-warning-symbolic", L10n::tr("warnings.title")),
                       FALSE, FALSE, 0);
    for (const WarnedFigureKind& kind : warnedFigureKinds) {
        level_row(content, settings, kind.figure, L10n::tr(level_field_key(kind.figure)), level_steps(kind.figure),
                  settings.warningLevel(kind.figure), kind.unit);
        // Beside the temperature's own warning: both decide when the temperature stands out.
        if (kind.figure == WarnedFigure::temperature)
            level_row(content, settings, std::nullopt, L10n::tr("warnings.hideBelow"), {40, 45, 50, 55, 60, 65, 70},
                      settings.temperatureHideBelow, kind.unit);
    }
    GtkWidget* notify = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_margin_start(notify, 4);
    gtk_widget_set_margin_end(notify, 4);
    gtk_widget_set_margin_top(notify, 4);
    gtk_box_pack_start(GTK_BOX(notify), styled_label(L10n::tr("warnings.notifications"), {10, 500}), FALSE, FALSE, 0);
    GtkWidget* notifySpacer = gtk_label_new(nullptr);
    gtk_widget_set_hexpand(notifySpacer, TRUE);
    gtk_box_pack_start(GTK_BOX(notify), notifySpacer, TRUE, TRUE, 0);
    GtkWidget* notifyCheck = gtk_check_button_new();
    set_accessible_name(notifyCheck, L10n::tr("warnings.notifications"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(notifyCheck), settings.notifications);
    g_signal_connect(notifyCheck, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer s) {
                         auto* model = static_cast<Settings*>(s);
                         model->notifications = gtk_toggle_button_get_active(b);
                         model->save();
                     }),
                     &settings);
    gtk_box_pack_end(GTK_BOX(notify), notifyCheck, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), notify, FALSE, FALSE, 0);

    buttonBar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(buttonBar), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    // Below the scrolled rows so that it is in view whichever change failed.
    saveNotice = styled_label("", {10, 500, nullptr, true, 0xF4F4, 0x4343, 0x3636});
    gtk_label_set_line_wrap(GTK_LABEL(saveNotice), TRUE);
    gtk_widget_set_margin_top(saveNotice, 6);
    // Keeps gtk_widget_show_all() on the button bar from revealing an empty notice;
    // showSaveStatus() alone decides whether it is seen.
    gtk_widget_set_no_show_all(saveNotice, TRUE);
    gtk_box_pack_start(GTK_BOX(buttonBar), saveNotice, FALSE, FALSE, 0);
    GtkWidget* applyRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_margin_top(applyRow, 6);
    gtk_widget_set_margin_bottom(applyRow, 6);
    GtkWidget* apply = gtk_button_new_with_label("");
    attach(apply, "lad", new ApplyData{this, &settings, languageCombo});
    g_signal_connect(apply, "clicked", G_CALLBACK(on_apply), nullptr);
    // Swapped, so that show_apply() gets the button as its first argument although the language
    // box sends the signal.
    g_signal_connect_swapped(languageCombo, "changed", G_CALLBACK(show_apply), apply);
    // Gives the new button its text and state. The record must be attached by now, or the call
    // would return without doing either.
    show_apply(GTK_BUTTON(apply));
    gtk_widget_set_halign(apply, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(applyRow), apply, TRUE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttonBar), applyRow, FALSE, FALSE, 0);

    rebuild();
    gtk_widget_show_all(content);
    gtk_widget_show_all(buttonBar);
    // Set only once the rows and the notice exist, because showSaveStatus() may rebuild the former
    // and writes to the latter. The direct call after it shows an error that was there before the
    // page was.
    settings.onSaveStatus = [this] { showSaveStatus(); };
    showSaveStatus();
}

// The callback holds `this`, and the settings live on after the view, so it must not stay behind.
SettingsView::~SettingsView() { settings.onSaveStatus = nullptr; }

// This can run in the middle of a change made on a display row, and rebuild() then destroys that
// row with its records. A row's handler must therefore take what it needs from its widget before
// it changes the model.
void SettingsView::showSaveStatus() {
    // A change taken back, or values read again from a hand-edited file: the rows show the model as it is.
    if (settings.reread) rebuild();
    gtk_label_set_text(GTK_LABEL(saveNotice), L10n::tr("settings.saveFailed", settings.saveError.c_str()).c_str());
    // With no error the text above is still written, with an empty reason, but the label is
    // hidden.
    gtk_widget_set_visible(saveNotice, !settings.saveError.empty());
}

void SettingsView::showLaunchIcon() {
    // The old icon goes first, so that the row does not hold two.
    if (launchIcon) gtk_widget_destroy(launchIcon);
    launchIcon = load_icon(settings.autostart ? "emblem-ok-symbolic" : "radio-symbolic", GTK_ICON_SIZE_MENU);
    gtk_box_pack_start(GTK_BOX(launchRow), launchIcon, FALSE, FALSE, 0);
    // Packing puts the new icon after the widgets packed before it; position 0 brings it back in
    // front of the label.
    gtk_box_reorder_child(GTK_BOX(launchRow), launchIcon, 0);
    // A new widget starts hidden, and no gtk_widget_show_all() follows when the check box is
    // toggled.
    gtk_widget_show(launchIcon);
}

void SettingsView::update() {
    // An empty name means that no single interface is being shown, and the text for all of them
    // takes its place.
    const std::string& shown = info.networkService.currentInterface();
    const std::string text = L10n::tr("settings.device.netShown",
                                      shown.empty() ? L10n::tr("settings.device.netAll").c_str() : shown.c_str());
    // Written only when it differs, so repeated calls with the same interface cause no new layout.
    if (text != gtk_label_get_text(GTK_LABEL(networkShown))) gtk_label_set_text(GTK_LABEL(networkShown), text.c_str());
}

// Moves a display row and keeps it under the same spot on screen. The order is fixed: measure the
// old rows, move and rebuild, focus, scroll, then shift the pointer. Measuring later would be too
// late, as rebuild() destroys those widgets. `direction` is 0 for up and 1 for down.
void SettingsView::moveRow(int from, int to, int direction, bool byPointer) {
    const int count = static_cast<int>(moveButtons.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    // Where the moved row will lie, from the rows as they are: above, it takes the place of the row it
    // passes; below, it ends where that row ends.
    GtkAllocation was{}, passed{};
    // A move button's parent is the row itself, because rebuild() packs the buttons straight into
    // it.
    gtk_widget_get_allocation(gtk_widget_get_parent(moveButtons[static_cast<std::size_t>(from)][0]), &was);
    gtk_widget_get_allocation(gtk_widget_get_parent(moveButtons[static_cast<std::size_t>(to)][0]), &passed);
    // Rows may differ in height, so a move down compares lower edges. Up from y 64 to y 32 gives
    // -32. Down from y 0 with height 30, past a row at y 32 with height 40, gives 72 - 30 = 42.
    const int shift = to < from ? passed.y - was.y : (passed.y + passed.height) - (was.y + was.height);
    GtkWidget* scroller = gtk_widget_get_ancestor(itemsBox, GTK_TYPE_SCROLLED_WINDOW);
    GtkAdjustment* adjustment = scroller ? gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)) : nullptr;
    // Read before the rebuild and the change of focus, as either may scroll the page.
    const double scrolled = adjustment ? gtk_adjustment_get_value(adjustment) : 0;

    settings.moveItem(from, to);
    rebuild();
    if (to >= static_cast<int>(moveButtons.size())) return;  // rows read again from a file edited meanwhile

    const std::array<GtkWidget*, 2>& buttons = moveButtons[static_cast<std::size_t>(to)];
    GtkWidget* focus = buttons[static_cast<std::size_t>(direction)];
    // A row that has reached the top or the bottom has the button just used greyed out, and a
    // greyed-out button cannot take the focus, so its partner gets it.
    if (!gtk_widget_get_sensitive(focus)) focus = buttons[static_cast<std::size_t>(1 - direction)];
    // Before the page is scrolled: focusing scrolls to the new button, which is not laid out yet.
    gtk_widget_grab_focus(focus);

    // The same row under the same spot: a second click moves it on instead of moving its neighbour back.
    int left = shift;
    if (adjustment) {
        const double lower = gtk_adjustment_get_lower(adjustment);
        // An adjustment's value goes no higher than upper minus page size. The max covers a page
        // shorter than its view, where that could fall below `lower` and std::clamp would get its
        // bounds the wrong way round.
        const double last = std::max(lower, gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
        const double wanted = std::clamp(scrolled + shift, lower, last);
        gtk_adjustment_set_value(adjustment, wanted);
        // What scrolling could not make up for. With the page at 10 and a shift of -32, -22 would
        // be needed but 0 is reached, so -32 - (0 - 10) = -22 is left and the pointer goes up by
        // 22.
        left = shift - static_cast<int>(wanted - scrolled);
    }
    if (byPointer && left != 0) {
        // At the top or the end of the page it cannot scroll far enough: the pointer goes with the row.
        if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(itemsBox))) {
            GdkDevice* pointer = gdk_seat_get_pointer(seat);
            GdkScreen* screen = nullptr;
            int x = 0, y = 0;
            gdk_device_get_position(pointer, &screen, &x, &y);
            if (screen) gdk_device_warp(pointer, screen, x, y + left);
        }
    }
}

void SettingsView::setDarkPanel(bool dark) {
    // The notices depend on the panel only through this flag, so an unchanged flag needs no new
    // check.
    if (dark == darkPanel) return;
    darkPanel = dark;
    updateColourNotices();
}

void SettingsView::updateColourNotices() {
    for (const auto& [type, notice] : colourNotices) {
        // Only a colour the user chose: the defaults are made readable on the panel by the label itself.
        const bool chosen = settings.colors.count(itemTypeToString(type)) > 0;
        gtk_widget_set_visible(notice, chosen && hard_to_read_on_panel(parse_colour(settings.hexColor(type)), darkPanel));
    }
}

// Makes the display rows anew from settings.items. colourNotices and moveButtons point at widgets
// inside the old rows, so they are emptied along with them. The loop adds one entry to moveButtons
// for each row, so an index there is also the row's index in settings.items.
void SettingsView::rebuild() {
    destroy_children(itemsBox);
    colourNotices.clear();
    moveButtons.clear();
    const int count = static_cast<int>(settings.items.size());
    for (int i = 0; i < count; ++i) {
        const MenuBarItem item = settings.items[i];
        const std::string name = itemTypeDisplayName(item.type);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_widget_set_margin_start(row, 4);
        gtk_widget_set_margin_end(row, 4);
        gtk_widget_set_margin_top(row, 3);
        gtk_widget_set_margin_bottom(row, 3);
        gtk_style_context_add_class(gtk_widget_get_style_context(row), item.enabled ? "setting-row-on" : "setting-row-off");

        struct Move {
            const char* icon;
            const char* nameKey;
            bool possible;
            int offset;
        };
        std::array<GtkWidget*, 2> moves{};
        int direction = 0;
        for (const Move& m : {Move{"go-up-symbolic", "a11y.move.up", i > 0, -1},
                              Move{"go-down-symbolic", "a11y.move.down", i < count - 1, 1}}) {
            GtkWidget* button = icon_button(m.icon, GTK_ICON_SIZE_MENU);
            set_accessible_name(button, L10n::tr(m.nameKey, name.c_str()));
            // The button that leads nowhere stays in its place, greyed out; a single row has both
            // greyed out. This also keeps `from + by` within the list for a click.
            gtk_widget_set_sensitive(button, m.possible);
            // Both numbers are stored in the pointer values themselves, so there is nothing to
            // allocate or free.
            g_object_set_data(G_OBJECT(button), "idx", GINT_TO_POINTER(i));
            g_object_set_data(G_OBJECT(button), "offset", GINT_TO_POINTER(m.offset));
            g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer self) {
                                 auto* view = static_cast<SettingsView*>(self);
                                 // Read before moveRow(), because its rebuild() destroys this
                                 // button.
                                 const int from = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "idx"));
                                 const int by = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "offset"));
                                 // A click, rather than Space or Enter on the focused button.
                                 GdkEvent* event = gtk_get_current_event();
                                 const bool byPointer = event && event->type == GDK_BUTTON_RELEASE;
                                 // gtk_get_current_event() returns a copy that the caller must
                                 // free, or null if no event is being handled, which counts as not
                                 // by pointer.
                                 if (event) gdk_event_free(event);
                                 view->moveRow(from, from + by, by < 0 ? 0 : 1, byPointer);
                             }),
                             this);
            gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
            // Up goes to index 0 and down to 1, the same numbering moveRow() takes as `direction`.
            moves[static_cast<std::size_t>(direction++)] = button;
        }
        moveButtons.push_back(moves);

        GtkWidget* dot = gtk_drawing_area_new();
        gtk_widget_set_size_request(dot, 12, 12);
        gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
        attach(dot, "color", new DotData{&settings, item.type});
        g_signal_connect(dot, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer) -> gboolean {
                             if (const auto* d = static_cast<DotData*>(g_object_get_data(G_OBJECT(w), "color"))) {
                                 // The colour the label draws the figure in, read as the label reads it.
                                 const Rgb c = d->type == MenuBarItemType::cpuBars
                                                   ? barsDot
                                                   : parse_colour(d->settings->hexColor(d->type));
                                 cairo_set_source_rgb(cr, c.red, c.green, c.blue);
                                 // A full circle of radius 5 around the middle of the 12 by 12
                                 // pixels requested above, which leaves one pixel free on each
                                 // side.
                                 cairo_arc(cr, 6, 6, 5, 0, 2 * G_PI);
                                 cairo_fill(cr);
                             }
                             return FALSE;
                         }),
                         nullptr);
        gtk_box_pack_start(GTK_BOX(row), dot, FALSE, FALSE, 2);

        gtk_box_pack_start(GTK_BOX(row), styled_label(name, {11, item.enabled ? 500 : 400}),
                           FALSE, FALSE, 4);
        GtkWidget* spacer = gtk_label_new(nullptr);
        gtk_widget_set_hexpand(spacer, TRUE);
        gtk_box_pack_start(GTK_BOX(row), spacer, TRUE, TRUE, 0);

        // A row for the CPU bars gets neither a colour button nor an entry in colourNotices, so
        // the notices can be fewer than the rows.
        if (item.type != MenuBarItemType::cpuBars) {
            // Read as the label reads it, so that the button shows the colour the panel draws.
            const Rgb drawn = parse_colour(settings.hexColor(item.type));
            const GdkRGBA colour{drawn.red, drawn.green, drawn.blue, 1.0};
            GtkWidget* button = gtk_color_button_new_with_rgba(&colour);
            gtk_widget_set_size_request(button, 28, 28);
            set_accessible_name(button, L10n::tr("a11y.colour", name.c_str()));
            g_object_set_data(G_OBJECT(button), "item_type", GINT_TO_POINTER(static_cast<int>(item.type)));
            g_signal_connect(button, "color-set", G_CALLBACK(+[](GtkColorButton* b, gpointer self) {
                                 GdkRGBA chosen{};
                                 gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(b), &chosen);
                                 const auto type = static_cast<MenuBarItemType>(
                                     GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "item_type")));
                                 auto* view = static_cast<SettingsView*>(self);
                                 view->settings.setColor(type, colour_hex(chosen));
                                 // After setColor(), since both the notices and the redrawn dots
                                 // read the colour from the model.
                                 view->updateColourNotices();
                                 gtk_widget_queue_draw(view->itemsBox);  // the dots
                             }),
                             this);
            gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 0);
            // After the display's name, so that the check boxes stay in one column.
            GtkWidget* notice = styled_label(L10n::tr("settings.hardToRead"), {8});
            // Otherwise the gtk_widget_show_all() that ends each rebuild would reveal every
            // notice, whether its colour is hard to read or not.
            gtk_widget_set_no_show_all(notice, TRUE);
            gtk_box_pack_start(GTK_BOX(row), notice, FALSE, FALSE, 2);
            int spacerPosition = 0;
            // The notice takes the spacer's place and pushes it on by one. Two move buttons, the
            // dot and the name come first, so the spacer is at 4 and the colour button at 5; the
            // notice goes from 6 to 4 and the spacer to 5.
            gtk_container_child_get(GTK_CONTAINER(row), spacer, "position", &spacerPosition, nullptr);
            gtk_box_reorder_child(GTK_BOX(row), notice, spacerPosition);
            colourNotices.emplace_back(item.type, notice);
        }
        GtkWidget* check = gtk_check_button_new();
        set_accessible_name(check, L10n::tr("a11y.show", name.c_str()));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), item.enabled);
        attach(check, "sd", new RowData{this, i});
        g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer) {
                             if (const auto* d = static_cast<RowData*>(g_object_get_data(G_OBJECT(b), "sd")))
                                 d->view->settings.setEnabled(d->index, gtk_toggle_button_get_active(b));
                         }),
                         nullptr);
        gtk_box_pack_end(GTK_BOX(row), check, FALSE, FALSE, 4);
        gtk_box_pack_start(GTK_BOX(itemsBox), row, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(itemsBox);
    // Last, because it goes through the list the loop has just filled and decides which of the
    // hidden notices to show.
    updateColourNotices();
}
