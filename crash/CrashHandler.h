#pragma once
// Fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP) leave a
// plain-text report, let the same signal end the process, and offer, from a
// child process, to mail the report to the maker.
//
// Everything after a crash runs inside a signal handler or in a child forked
// from it, while the heap, the toolkit and stdio may be in any state. So the
// report is written with write() from fixed buffers, and the child allocates
// nothing before it replaces itself with bash.

#include <ctime>
#include <string>

class CrashHandler {
public:
    /// Fixes the report path (`directory`, the runtime directory, then "/Meridot_crash.txt"; none for "")
    /// and installs the handler for the six fatal signals. Call first in main.
    static void install(const std::string& directory);
};

namespace crash {

/// The report's name of a fatal signal, e.g. "SIGSEGV (Segmentation fault)"; "" for any other.
const char* signal_text(int signal);

/// Whether the crash dialog speaks German: LANG, LC_ALL or LANGUAGE (each null
/// when unset, checked in this order) begins with "de". Otherwise English.
bool prefers_german(const char* lang, const char* lcAll, const char* language);

/// "YYYY-MM-DD hh:mm:ss UTC" of `now` into `out`; "" when the conversion fails.
void format_time(std::time_t now, char (&out)[32]);

/// What the report says of the session; null means "not set".
struct ReportContext {
    const char* timeText;     ///< format_time of the crash
    const char* desktop;      ///< XDG_CURRENT_DESKTOP
    const char* sessionType;  ///< XDG_SESSION_TYPE
    const char* snapVersion;  ///< SNAP_VERSION
};

/// Writes the whole report for `signal` onto `fd` with write() only, the
/// calling thread's backtrace included. A piece whose write fails is dropped.
void write_report(int fd, int signal, const ReportContext& context);

/// The mail step's script for `bash -c`. It takes every value as a positional
/// parameter and uses them only inside double quotes, so no inserted text can
/// become code: $1 report path, $2 dialog title, $3 accept label, $4 cancel
/// label, $5 mail subject, $6 address, $7.. "NAME=value" to export ("" = skip).
extern const char mail_script[];

}  // namespace crash
