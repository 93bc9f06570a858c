#include "crash/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Directories.h"

#ifndef MERIDOT_CRASH_REPORT_ADDRESS
#define MERIDOT_CRASH_REPORT_ADDRESS "crash-reports@meridot.example"
#endif
#ifndef MERIDOT_VERSION
#define MERIDOT_VERSION "unknown"
#endif

namespace crash {

namespace {

struct SignalName {
    int number;
    const char* text;
};

constexpr SignalName signalNames[] = {
    {SIGILL, "SIGILL (Illegal instruction)"},
    {SIGTRAP, "SIGTRAP (fatal GLib error)"},
    {SIGABRT, "SIGABRT (Abort)"},
    {SIGBUS, "SIGBUS (Bus error)"},
    {SIGFPE, "SIGFPE (Floating point exception)"},
    {SIGSEGV, "SIGSEGV (Segmentation fault)"},
};

bool startsWithDe(const char* value) {
    return value && value[0] == 'd' && value[1] == 'e';
}

// Writes until every byte is out; a call that returns 0 or less drops the rest.
void put(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void put(int fd, const char* text) {
    put(fd, text, std::strlen(text));
}

// Decimal digits by hand, into a buffer on the stack.
void putNumber(int fd, int value) {
    char digits[32];
    std::size_t at = sizeof digits;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) digits[--at] = '-';
    put(fd, digits + at, sizeof digits - at);
}

}  // namespace

const char* signal_text(int signal) {
    for (const SignalName& name : signalNames)
        if (name.number == signal) return name.text;
    return "";
}

bool prefers_german(const char* lang, const char* lcAll, const char* language) {
    return startsWithDe(lang) || startsWithDe(lcAll) || startsWithDe(language);
}

void format_time(std::time_t now, char (&out)[32]) {
    out[0] = '\0';
    struct tm utc;
    if (!::gmtime_r(&now, &utc)) return;
    // Wide enough for any int fields; only a year past 9999 would not fit out.
    char text[96];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", utc.tm_year + 1900,
                               utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof out) std::memcpy(out, text, length + 1);
}

void write_report(int fd, int signal, const ReportContext& context) {
    put(fd, "=== Meridot Crash Report ===\n");
    put(fd, "Version: " MERIDOT_VERSION "\n");
    put(fd, "Signal: ");
    put(fd, signal_text(signal));
    put(fd, " (");
    putNumber(fd, signal);
    put(fd, ")\n");
    put(fd, "Time: ");
    put(fd, context.timeText ? context.timeText : "");
    put(fd, "\n");

    struct utsname system;
    if (::uname(&system) == 0) {
        put(fd, "System: ");
        put(fd, system.sysname);
        put(fd, " ");
        put(fd, system.release);
        put(fd, " ");
        put(fd, system.machine);
        put(fd, "\n");
    }

    put(fd, "Desktop: ");
    put(fd, context.desktop ? context.desktop : "unknown");
    put(fd, " (");
    put(fd, context.sessionType ? context.sessionType : "unknown");
    put(fd, ")\n");

    if (context.snapVersion) {
        put(fd, "Snap: yes (v");
        put(fd, context.snapVersion);
        put(fd, ")\n");
    } else {
        put(fd, "Snap: no\n");
    }

    put(fd, "\nBacktrace:\n");
    void* frames[32];
    int depth = ::backtrace(frames, 32);
    ::backtrace_symbols_fd(frames, depth, fd);
    put(fd, "\n=== End Report ===\n");
}

// zenity prints the typed text without a newline of its own; the "x" keeps
// the description's own trailing newlines, which $(...) would strip.
const char mail_script[] =
    "report=$1 title=$2 accept=$3 cancel=$4 subject=$5 address=$6\n"
    "shift 6\n"
    "for assignment in \"$@\"; do\n"
    "  [ -n \"$assignment\" ] && export \"$assignment\"\n"
    "done\n"
    "description=$(zenity --text-info --editable --width=500 --height=250 --title=\"$title\" \\\n"
    "  --ok-label=\"$accept\" --cancel-label=\"$cancel\" </dev/null 2>/dev/null && printf x) || exit 0\n"
    "description=${description%x}\n"
    "printf '\\nUser description:\\n%s' \"$description\" >>\"$report\"\n"
    "encode='import os, sys, urllib.parse; print(urllib.parse.quote("
    "open(sys.argv[1], \"rb\").read() if sys.argv[2] == \"file\" else os.fsencode(sys.argv[1])))'\n"
    "body=$(python3 -c \"$encode\" \"$report\" file 2>/dev/null)\n"
    "subject=$(python3 -c \"$encode\" \"$subject\" text 2>/dev/null)\n"
    "xdg-open \"mailto:$address?subject=$subject&body=$body\" </dev/null >/dev/null 2>&1\n"
    "exit 0\n";

}  // namespace crash

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP};

// Filled by install(): the handler must not allocate to find its file.
char reportPath[512];
char reportDirectory[512];

struct DialogTexts {
    const char* title;
    const char* accept;
    const char* cancel;
};

constexpr DialogTexts english = {"Meridot - Can you describe when the error occurred?", "Send crash report",
                                 "Don't send"};
constexpr DialogTexts german = {"Meridot - Können Sie beschreiben, wann der Fehler aufgetreten ist?",
                                "Absturzbericht senden", "Nicht senden"};

// "NAME=value" of a display variable as it was before the fork, or "" when unset.
struct Assignment {
    char text[4200];
};

void remember(Assignment& out, const char* name) {
    out.text[0] = '\0';
    const char* value = std::getenv(name);
    if (!value) return;
    std::size_t nameLength = std::strlen(name), valueLength = std::strlen(value);
    if (nameLength + 1 + valueLength >= sizeof out.text) return;
    std::memcpy(out.text, name, nameLength);
    out.text[nameLength] = '=';
    std::memcpy(out.text + nameLength + 1, value, valueLength + 1);
}

// Concatenates into a fixed buffer, cutting what does not fit.
void append(char* buffer, std::size_t size, const char* text) {
    std::size_t used = std::strlen(buffer);
    std::size_t length = std::strlen(text);
    if (used + length >= size) length = size - 1 - used;
    std::memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

// A regular file that belongs to us: in /tmp anyone may have put something there.
int openReport() {
    if (reportPath[0] == '\0') return -1;
    // The directory is checked again now: it may have been removed and made anew by someone else.
    if (!files::directory_is_private(reportDirectory)) return -1;
    int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::ftruncate(fd, 0) != 0 ||
        ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The child: ask for a description and hand the report to the mail program.
// The crashed parent may have died inside malloc, so nothing here allocates.
[[noreturn]] void mailStep(int signal, const char* timeText, const Assignment (&display)[3]) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const DialogTexts& texts =
        crash::prefers_german(std::getenv("LANG"), std::getenv("LC_ALL"), std::getenv("LANGUAGE")) ? german
                                                                                                  : english;
    char subject[256] = "Meridot Crash: ";
    append(subject, sizeof subject, crash::signal_text(signal));
    append(subject, sizeof subject, " - ");
    append(subject, sizeof subject, timeText);

    ::execl("/bin/bash", "bash", "-c", crash::mail_script, "meridot-crash", reportPath, texts.title, texts.accept,
            texts.cancel, subject, MERIDOT_CRASH_REPORT_ADDRESS, display[0].text, display[1].text, display[2].text,
            static_cast<char*>(nullptr));
    ::_exit(0);
}

void onFatalSignal(int signal) {
    // Any further fatal signal, from here on or from a fault in this very
    // handler, takes the default action instead of a second report.
    for (int each : fatalSignals) std::signal(each, SIG_DFL);

    int fd = openReport();
    if (fd >= 0) {
        char timeText[32];
        crash::format_time(std::time(nullptr), timeText);
        const crash::ReportContext context{timeText, std::getenv("XDG_CURRENT_DESKTOP"),
                                           std::getenv("XDG_SESSION_TYPE"), std::getenv("SNAP_VERSION")};
        crash::write_report(fd, signal, context);
        ::close(fd);

        static Assignment display[3];
        remember(display[0], "DISPLAY");
        remember(display[1], "WAYLAND_DISPLAY");
        remember(display[2], "XAUTHORITY");
        // _Fork, unlike fork, runs no atfork handlers and takes no malloc
        // locks, which the crashed thread may be holding.
        pid_t child = ::_Fork();
        if (child == 0) mailStep(signal, timeText, display);
    }
    ::raise(signal);
}

}  // namespace

void CrashHandler::install(const std::string& directory) {
    // Never a fixed name in the shared /tmp, where another user could block or read the report. The
    // reason a fallback is taken is said by the label, which uses the same directory.
    int length = std::snprintf(reportPath, sizeof reportPath, "%s/Meridot_crash.txt", directory.c_str());
    std::snprintf(reportDirectory, sizeof reportDirectory, "%s", directory.c_str());
    // A cut path would name some other file.
    if (directory.empty() || length < 0 || static_cast<std::size_t>(length) >= sizeof reportPath)
        reportPath[0] = '\0';

    // The first backtrace() loads the unwinder and the first gmtime_r() reads
    // the time zone, both with malloc: do that now, not in the handler.
    void* frame[1];
    ::backtrace(frame, 1);
    char warmUp[32];
    crash::format_time(std::time(nullptr), warmUp);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int each : fatalSignals) ::sigaction(each, &action, nullptr);
}
