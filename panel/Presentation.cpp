#include "panel/Presentation.h"

Presentation presentation_for(const PanelSight& sight) {
    // A watcher without a host (kded5 before plasmashell, a tray that only keeps the watcher) shows nothing:
    // an XEmbed tray beside it, if there is one, does.
    const bool hostShows = sight.watcherOwned && sight.hostRegistered;
    if (hostShows && !sight.itemPicturesHidden) return Presentation::item;
    if (sight.trayManagerOwned) return Presentation::trayIcon;
    // Without a tray the item stays: the host may yet start drawing its pictures.
    if (hostShows) return Presentation::item;
    return Presentation::nowhere;
}

const char* presentation_name(Presentation presentation) {
    switch (presentation) {
    case Presentation::item: return "item";
    case Presentation::trayIcon: return "tray-icon";
    case Presentation::nowhere: return "nowhere";
    }
    return "nowhere";
}
