// Where the figures are shown, from what is seen on the bus and the X server, and what the user is told
// when nothing can show them.

#include <gtest/gtest.h>

#include <string>

#include "i18n/L10n.h"
#include "panel/NowhereNotice.h"
#include "panel/PanelHost.h"
#include "panel/Presentation.h"

// Checks how the sights on the bus and the X server become one of three outcomes: the item, the
// tray icon or nowhere. The second test covers the host quirk that the table's fourth flag stands
// for, and the third the message for the last outcome.
TEST(Presentation, FollowsWhatIsSeen) {
    // The flags are, in order, a watcher, a host, an XEmbed tray and a host that hides pictures;
    // rows with three values leave the fourth at its default. Hiding matters only beside a tray:
    // without one the item is kept.
    const struct {
        PanelSight sight;
        Presentation expected;
        const char* rule;
    } rows[] = {
        {{true, true, false}, Presentation::item, "a registered host shows the item"},
        {{true, true, true}, Presentation::item, "a host wins over a tray beside it (the Xfce status tray is both)"},
        {{true, false, true}, Presentation::trayIcon, "a watcher without a host draws nothing: the tray does"},
        {{true, false, false}, Presentation::nowhere, "a watcher alone (kded5 before plasmashell) shows nothing"},
        {{false, false, true}, Presentation::trayIcon, "an XEmbed tray only: i3bar, tint2, trayer, Budgie"},
        {{false, false, false}, Presentation::nowhere, "a bare window manager"},
        {{true, true, true, true}, Presentation::trayIcon, "a host that hides the pictures gives way to its tray"},
        {{true, true, false, true}, Presentation::item, "with no tray beside it, the item stays for when it shows"},
    };
    for (const auto& r : rows) EXPECT_EQ(presentation_for(r.sight), r.expected) << r.rule;
}

TEST(Presentation, OnlyMatesNotificationAreaHidesPicturesAndOnlyWithoutButtonImages) {
    EXPECT_TRUE(host_hides_item_pictures(PanelHost::mateNotificationArea, false));
    EXPECT_FALSE(host_hides_item_pictures(PanelHost::mateNotificationArea, true));
    // Asked with false, the setting under which MATE's area does hide pictures, so a host wrongly
    // treated like it would show up here.
    for (PanelHost host : {PanelHost::xapp, PanelHost::kde, PanelHost::xfcePanel, PanelHost::other})
        EXPECT_FALSE(host_hides_item_pictures(host, false)) << panel_host_name(host);
}

TEST(Presentation, TheNoticeGivesGnomesRemedyOnlyUnderGnome) {
    L10n::setLanguage("en");
    const std::string plain = "No panel here shows status icons; Meridot keeps running and appears as soon as one does";
    // The names are matched as whole entries between colons: "GNOME-Flashback" contains "GNOME"
    // and still must not get the remedy.
    const struct {
        const char* desktop;
        bool remedy;
    } rows[] = {
        {"GNOME", true},
        {"ubuntu:GNOME", true},
        {"Budgie:GNOME", true},
        {"GNOME-Flashback", false},  // another shell, without the extension
        {"XFCE", false},
        {"", false},
    };
    for (const auto& r : rows) {
        const std::string message = nowhere_message(r.desktop);
        // rfind() from position 0 can match only at the start, so this tests for a prefix and
        // leaves room for the remedy after it.
        EXPECT_EQ(message.rfind(plain, 0), 0u) << r.desktop;
        EXPECT_EQ(message.find("gnome-shell-extension-appindicator") != std::string::npos, r.remedy) << r.desktop;
    }
    L10n::setLanguage("de");
    // The package name is the same in both languages; the "Paket" before it is what shows the
    // German text.
    EXPECT_NE(nowhere_message("GNOME").find("Paket gnome-shell-extension-appindicator"), std::string::npos);
    // The language outlasts the call, so it is put back for tests that run later in this process.
    L10n::setLanguage("en");
}
