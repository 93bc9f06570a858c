// Which presentation serves now: the StatusNotifier item, a tray icon of our own in an old-style (XEmbed)
// tray, or nothing at all; and what follows from it for the sampler.

#include <cstdlib>

#include "app/App.h"
#include "metrics/SystemInfo.h"
#include "panel/NowhereNotice.h"
#include "panel/TrayIcon.h"
#include "panel/TrayManagerWatch.h"
#include "ui/PopupWindow.h"

namespace {

// A panel that starts takes the tray selection and the watcher one after the other (the Xfce status tray
// takes both): a moment's wait spares a tray icon that would go again at once.
constexpr unsigned kSettleMilliseconds = 750;
// A panel restarting, or still starting at login, leaves the desktop without one for a few seconds: no
// reason to tell the user anything yet.
constexpr unsigned kNowhereGraceSeconds = 10;

}  // namespace

void App::queueFollowPresentation() {
    // The first answer at once: the first sample, half a second after the start, is drawn for it.
    if (!presentationDecided) {
        followPresentation();
        return;
    }
    if (followTimerId) g_source_remove(followTimerId);
    followTimerId = g_timeout_add(kSettleMilliseconds, +[](void* app) -> gboolean {
        auto* self = static_cast<App*>(app);
        self->followTimerId = 0;
        self->followPresentation();
        return G_SOURCE_REMOVE;
    }, this);
}

void App::followPresentation() {
    // Until the bus has answered, nothing is known: the item as always.
    if (!hostWatch->known()) return;
    presentationDecided = true;
    gboolean buttonImages = TRUE;
    if (GtkSettings* toolkit = gtk_settings_get_default())
        g_object_get(toolkit, "gtk-button-images", &buttonImages, nullptr);
    const Presentation now =
        presentation_for({hostWatch->host() != PanelHost::none, hostWatch->hostRegistered(), trayWatch->present(),
                          host_hides_item_pictures(hostWatch->host(), buttonImages)});
    const Presentation before = shownPresentation;
    shownPresentation = now;
    // Whatever shows the figures now has not been handed a picture of them yet.
    if (now != before) shownPicture.clear();

    if (before == Presentation::item && now != Presentation::item) {
        // The item stays registered for a host that comes, but no picture of it stays on disk meanwhile:
        // it names our own icon until it is drawn again.
        app_indicator_set_icon_full(indicator, genericIcon().c_str(), "Meridot");
        removeLabelFiles();
    }
    const bool trayShown = trayIcon->shown();
    trayIcon->show(now == Presentation::trayIcon);
    if (now == Presentation::trayIcon && !trayShown) {
        // Never an empty icon: our own until the first picture at the tray's size.
        trayIcon->setIcon(genericIcon());
        trayIcon->setTooltip("Meridot");
    }

    if (now == Presentation::nowhere) {
        // Nobody can show a figure: nothing is sampled or drawn until a host or a tray comes.
        systemInfo->stop();
        if (!nowhereSaid && !nowhereTimerId)
            nowhereTimerId = g_timeout_add_seconds(kNowhereGraceSeconds, +[](void* app) -> gboolean {
                auto* self = static_cast<App*>(app);
                self->nowhereTimerId = 0;
                if (self->shownPresentation != Presentation::nowhere || self->nowhereSaid) return G_SOURCE_REMOVE;
                self->nowhereSaid = true;
                const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
                say_nowhere(nowhere_message(desktop ? desktop : ""), genericIcon());
                return G_SOURCE_REMOVE;
            }, this);
        return;
    }
    if (nowhereTimerId) {
        g_source_remove(nowhereTimerId);
        nowhereTimerId = 0;
    }
    if (before == Presentation::nowhere) {
        // The first picture comes with the first sample, half a second after the start.
        if (running && systemInfo->fastTimerId == 0) systemInfo->start();
        return;
    }
    // Another host (or the same one again) may want another style of picture.
    shownPicture.clear();
    if (sampled) renderLabelIcon();
}
