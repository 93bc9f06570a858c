#include "panel/Presentation.h"

Presentation presentation_for(const PanelSight& sight) {
    // A watcher without a host (kded5 before plasmashell, a tray that only keeps the watcher) shows nothing:
    // an XEmbed tray beside it, if there is one, does.
    if (sight.watcherOwned && sight.hostRegistered) return Presentation::item;
    if (sight.trayManagerOwned) return Presentation::trayIcon;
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
