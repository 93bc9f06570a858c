#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/InstanceService.h"
#include "platform/Directories.h"
#include "platform/InstanceLock.h"
#include "crash/CrashHandler.h"
#include "i18n/L10n.h"

namespace {

// Meridot draws nothing with OpenGL, yet GDK on X11 opens GLX at start to pick
// its visuals, which maps libGL, the Mesa driver and LLVM (some 55 MB resident).
// GDK reads GDK_GL once, in gtk_init; the programs Meridot starts (the crash
// mail step, the restart after a language change) get the environment as it was.
void gtk_init_without_gl(int* argc, char*** argv) {
    const char* given = std::getenv("GDK_GL");
    const std::optional<std::string> before = given ? std::optional<std::string>(given) : std::nullopt;
    ::setenv("GDK_GL", "disable", 1);
    gtk_init(argc, argv);
    if (before) {
        ::setenv("GDK_GL", before->c_str(), 1);
    } else {
        ::unsetenv("GDK_GL");
    }
}

// In a Wayland session the popup must still open beside the panel item and
// close on an outside click, which a Wayland client cannot do: it may neither
// place a window nor grab the seat. On XWayland it can place it: the
// compositor puts an X window where it asks to be (see ui/PopupWindow.h). So
// the X11 backend goes first wherever an X server is named; GTK still falls
// back to the others (Wayland without XWayland), and GDK_BACKEND, when the
// user sets it, wins. This is a setting of this process only: the programs
// Meridot starts choose their own.
void prefer_x11_backend() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) gdk_set_allowed_backends("x11,*");
}

}  // namespace

int main(int argc, char** argv) {
    // Asked once and handed to both users: where /tmp/Meridot-UID is not ours, each call makes a directory
    // of a new name, and two were left behind at every start.
    std::string why;
    bool freshDirectory = false;
    const std::string runtimeDirectory = files::runtime_directory(why, &freshDirectory);
    CrashHandler::install(runtimeDirectory);
    // Before the toolkit, which needs a display: --help must answer without one.
    const CommandLine options = CommandLine::parse(std::vector<std::string_view>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(CommandLine::usage().c_str(), stdout);
        if (freshDirectory) ::rmdir(runtimeDirectory.c_str());
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "Meridot: %s\n", options.error.c_str());
        if (freshDirectory) ::rmdir(runtimeDirectory.c_str());
        return 2;
    }
    prefer_x11_backend();
    gtk_init_without_gl(&argc, &argv);
    L10n::init();

    const std::string lock = InstanceLock::path();
    const std::string fallbackLock = InstanceLock::fallbackPath();
    std::string lockWhy;
    if (int holder = InstanceLock::acquire(lock, fallbackLock, lockWhy)) {
        // The running one opens its popup: a start from the application menu or a key bound to Meridot.
        std::string unheard;
        if (InstanceService::showInRunning(options.show.value_or(Page::cpu), unheard)) {
            if (freshDirectory) ::rmdir(runtimeDirectory.c_str());
            ::_exit(0);
        }
        if (holder > 0) std::fprintf(stderr, "Meridot is already running (pid %d)\n", holder);
        else std::fprintf(stderr, "Meridot is already running\n");
        if (freshDirectory) ::rmdir(runtimeDirectory.c_str());
        ::_exit(0);
    }
    if (!lockWhy.empty()) std::fprintf(stderr, "Meridot: lock: %s\n", lockWhy.c_str());
    InstanceLock::installSignalHandlers(lock, fallbackLock);

    auto app = std::make_unique<App>(runtimeDirectory, why);
    if (options.show) app->showOnStart(*options.show);
    app->run();
    // The lock goes before the slower tear-down, so that a restart that is
    // already on its way finds no lock.
    ::unlink(lock.c_str());
    if (!fallbackLock.empty()) ::unlink(fallbackLock.c_str());
    app.reset();  // removes the label pictures
    // rmdir removes it only while empty: nothing but our own pictures were put there.
    if (freshDirectory) ::rmdir(runtimeDirectory.c_str());
    return 0;
}
