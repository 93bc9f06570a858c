// The panel label: one segment per enabled display, drawn into the indicator's picture.

#include "app/App.h"
#include "label/LabelText.h"
#include "label/PanelLabel.h"
#include "metrics/SystemInfo.h"
#include "panel/ItemPixmap.h"
#include "panel/PanelDisplay.h"
#include "panel/TrayIcon.h"
#include "settings/Settings.h"
#include "ui/PopupWindow.h"

std::vector<LabelSegment> App::buildSegments() {
    // GNOME's top bar is dark in every theme.
    const bool gnome = hostWatch && hostWatch->host() == PanelHost::gnomeShell;
    if (popup) popup->setDarkPanel(panelDark || gnome);
    return panelLabel->segments(*settings, *systemInfo, panelDark || gnome);
}

PanelStyle App::panelStyle() const {
    return panel_style_for(settings->panelStyle, hostWatch ? hostWatch->host() : PanelHost::none);
}

void App::setItemTexts(const std::string& label, const std::string& title) {
    // Each change is a signal on the bus and a redraw in the host: only changes are sent.
    if (label != shownLabel) {
        shownLabel = label;
        app_indicator_set_label(indicator, label.c_str(), nullptr);
    }
    pendingTitle = title;
    if (titleHeldUntil != 0 && g_get_monotonic_time() < titleHeldUntil) return;
    titleHeldUntil = 0;
    if (title != shownTitle) {
        shownTitle = title;
        app_indicator_set_title(indicator, title.c_str());
    }
}

void App::holdItemTexts(bool hold) {
    constexpr std::int64_t menuHoldSeconds = 15;
    // Only figures already shown are held: the first ones always go out.
    const bool shownOnce = !shownTitle.empty() && shownTitle != "Meridot";
    titleHeldUntil = hold && shownOnce ? g_get_monotonic_time() + menuHoldSeconds * G_USEC_PER_SEC : 0;
    if (!hold && !pendingTitle.empty()) setItemTexts(shownLabel, pendingTitle);
}

void App::presentCompact(const std::vector<LabelSegment>& segments, bool withText) {
    const std::string text = label_text(segments);
    panelLabel->followPanel();
    const PanelHost host = hostWatch ? hostWatch->host() : PanelHost::none;
    // GNOME's top bar is dark in every theme, and so is Cinnamon's panel (xapp-sn-watcher's) in its own.
    const bool darkPanel = panelDark || host == PanelHost::gnomeShell || host == PanelHost::xapp;
    const SquareFigures figures = panelLabel->squareFigures(*settings, *systemInfo, withText, darkPanel);
    // The tray draws the picture in device pixels: one drawn for them stays crisp at any scale.
    const int size = square_icon_size(host, panelLabel->wide.panelHeight) * display_scale_factor();
    // Nothing to send when the picture and the texts would be the same as those shown.
    std::string key = (withText ? "t" : "s") + CompactPicture::key(figures, size) + "\x1d" + text;
    if (key == shownPicture) return;
    shownPicture = std::move(key);
    const std::string title = text.empty() ? "Meridot" : "Meridot: " + text;
    if (itemPixmap && reads_item_pixmap(host)) {
        // No file at all: the pictures of an earlier presentation go, and the host is told of the picture
        // only when a pixel of it changed.
        if (!itemPixmap->showing()) panelLabel->publisher.removePictures(iconPath);
        const std::string label = withText ? text : "";
        cairo_surface_t* picture = panelLabel->compact.draw(figures, size);
        // GNOME's extension reads NewIcon's picture a tenth of a second after it has drawn the label's
        // signal: one signal with both puts them on the screen together, and no read is needed.
        if (host == PanelHost::gnomeShell) itemPixmap->showWithLabel(picture, label != shownLabel ? &label : nullptr);
        else itemPixmap->show(picture);
        setItemTexts(label, title);
        // No description: a new one would be a NewIcon of its own, the picture read and drawn again, every
        // tick. Without it GNOME names the item for screen readers by its title, which carries the figures;
        // Plasma reads no description.
        if (!shownDescription.empty()) {
            shownDescription.clear();
            app_indicator_set_icon_full(indicator, app_indicator_get_icon(indicator), "");
        }
        return;
    }
    if (itemPixmap) itemPixmap->stop();
    const std::string name = panelLabel->publishSquare(iconPath, figures, size);
    // Not written (a full disk): the picture shown stays, and the next tick tries again.
    if (panelLabel->publisher.failing) shownPicture.clear();
    setItemTexts(withText ? text : "", title);
    // The description is shown with the title in some panels' tooltips: it is held with the title.
    if (titleHeldUntil == 0 || g_get_monotonic_time() >= titleHeldUntil) shownDescription = text.empty() ? "Meridot" : text;
    if (!name.empty()) app_indicator_set_icon_full(indicator, name.c_str(), shownDescription.c_str());
}

void App::removeLabelFiles() { panelLabel->publisher.removePictures(iconPath); }

void App::presentTray(const std::vector<LabelSegment>& segments) {
    if (segments.empty()) {
        // Our own icon beside the name, loaded once, not on every tick.
        if (shownPicture == "x") return;
        shownPicture = "x";
        trayIcon->setIcon(genericIcon());
        trayIcon->setTooltip("Meridot");
        return;
    }
    // Not embedded yet: the tray tells its size when it embeds the icon, and the picture follows then.
    const int side = trayIcon->size();
    if (side <= 0) return;
    const std::string text = label_text(segments);
    // The trays that offer nothing else (i3bar, tint2, Budgie's) are dark as they come; MATE's panel, whose
    // notification area takes the icon where it would show no item's picture, follows the desktop's theme.
    const bool mate = hostWatch && hostWatch->host() == PanelHost::mateNotificationArea;
    const SquareFigures figures = panelLabel->squareFigures(*settings, *systemInfo, false, !mate || panelDark);
    std::string key = "x" + CompactPicture::key(figures, side) + "\x1d" + text;
    if (key == shownPicture) return;
    shownPicture = std::move(key);
    // Handed over in memory: nothing is written to disk for it.
    trayIcon->setPicture(panelLabel->compact.draw(figures, side));
    trayIcon->setTooltip(text.empty() ? "Meridot" : "Meridot: " + text);
}

void App::renderLabelIcon() {
    // Nothing to draw while nobody can show it; the tray icon takes pictures of its own.
    if (shownPresentation == Presentation::nowhere) return;
    const std::vector<LabelSegment> segments = buildSegments();
    if (shownPresentation == Presentation::trayIcon) {
        presentTray(segments);
        return;
    }
    if (segments.empty()) {
        // The last picture stays as the icon; the name stands beside it.
        setItemTexts("Meridot", "Meridot");
        shownPicture.clear();
        return;
    }
    const PanelStyle style = panelStyle();
    if (style != PanelStyle::wide) {
        presentCompact(segments, style == PanelStyle::iconAndText);
        return;
    }
    panelLabel->followPanel();
    // Nothing to draw, write or send when every text and bar is as in the picture shown.
    std::string key = "w" + panelLabel->wide.key(segments, systemInfo->cores);
    if (key == shownPicture) return;
    shownPicture = std::move(key);
    if (itemPixmap) itemPixmap->stop();

    // The wide picture shows every figure itself. Its title and accessible description stay the name: the
    // Ayatana host shows the description as a tooltip over the picture, and one that changes every two
    // seconds keeps that tooltip busy, so that a click on the item no longer opens the menu.
    setItemTexts("", "Meridot");
    const std::string name = panelLabel->publishWide(iconPath, segments, systemInfo->cores);
    if (panelLabel->publisher.failing) shownPicture.clear();  // as for the square picture
    if (!name.empty()) app_indicator_set_icon_full(indicator, name.c_str(), "Meridot");
}
