#pragma once
// What the user is told, once, when no panel of the desktop can show
// Meridot: neither a StatusNotifier host nor an old-style tray. Said on stderr
// and, where a notification service runs, in one desktop notification.

#include <string>
#include <string_view>

/// The message for a desktop named by XDG_CURRENT_DESKTOP (a colon-separated list): that nothing shows
/// the item and that Meridot waits for a panel, with GNOME's own remedy (its AppIndicator extension and
/// the package that brings it) where the list names GNOME.
std::string nowhere_message(std::string_view currentDesktop);
/// Says `message` on stderr and sends it as a desktop notification where org.freedesktop.Notifications
/// has an owner (nothing is started for it); `icon` is the notification's icon name or path.
void say_nowhere(const std::string& message, const std::string& icon);
