#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

#include "app/App.h"
#include "app/InstanceLock.h"
#include "crash/CrashHandler.h"
#include "i18n/L10n.h"

int main(int argc, char** argv) {
    CrashHandler::install();
    gtk_init(&argc, &argv);
    L10n::init();

    const std::string lock = InstanceLock::path();
    if (int holder = InstanceLock::acquire(lock)) {
        if (holder > 0) std::fprintf(stderr, "Meridot is already running (pid %d)\n", holder);
        else std::fprintf(stderr, "Meridot is already running\n");
        ::_exit(0);
    }
    InstanceLock::installSignalHandlers(lock);

    App app;
    app.run();
    // The lock goes before the slower tear-down, so that a restart that is
    // already on its way finds no lock.
    ::unlink(InstanceLock::path().c_str());
    return 0;
}
