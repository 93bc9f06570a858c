#pragma once
// Where the item can be seen now. A StatusNotifier host draws the item; where
// none is registered, a panel that offers only an old-style (XEmbed) tray
// (i3bar, tint2, trayer, Budgie) still draws a tray icon of ours; with neither,
// nobody can show anything, and nothing is sampled or drawn until one comes.

/// What is seen on the session bus and the X server.
struct PanelSight {
    bool watcherOwned = false;      // org.kde.StatusNotifierWatcher has an owner
    bool hostRegistered = false;    // its IsStatusNotifierHostRegistered (true where it cannot be read)
    bool trayManagerOwned = false;  // the _NET_SYSTEM_TRAY_S<screen> selection has an owner
    bool itemPicturesHidden = false;  // the registered host draws items without their pictures
};

enum class Presentation {
    item,      // the StatusNotifier item, drawn by the host
    trayIcon,  // our own XEmbed tray icon with the square picture
    nowhere,   // no host and no tray: sample nothing, say it once
};

/// The presentation for what is seen; a registered host wins over a tray, which wins over nothing. A host
/// that would draw no picture of the item gives way to a tray beside it.
Presentation presentation_for(const PanelSight& sight);
/// The presentation's name for messages and tests ("item", "tray-icon", "nowhere").
const char* presentation_name(Presentation presentation);
