#include "app/App.h"

#include "settings/Settings.h"

// Light or dark. (Placeholder: the portal, the stylesheet and the recolouring
// arrive with the look-and-popup work.)

bool App::systemPrefersDark() const { return false; }

bool App::resolveDark() const {
    if (settings->theme == "dark") return true;
    if (settings->theme == "light") return false;
    return systemPrefersDark();
}

void App::applyTheme() {}

void App::queueApplyTheme() {}

void App::watchSystemTheme() {}

void App::onPortalSettingChanged(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant*, void*) {}
