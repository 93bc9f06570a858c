#pragma once
// What tells one process from another: its stat file's start time and command
// name, read again right before a signal so that a pid the kernel has given to
// a later process is never signalled for the one the user picked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace proc_parse {

/// The fields of a /proc/<pid>/stat text that the process table and the identity use.
struct StatFields {
    std::string_view name;        // between the first '(' and the last ')', a view into the parsed text
    char state = 0;               // field 3: R, S, D, Z (zombie), T, ...
    std::uint64_t utime = 0;      // field 14, clock ticks
    std::uint64_t stime = 0;      // field 15, clock ticks
    std::uint64_t flags = 0;      // field 9, the kernel's PF_* bits
    std::uint64_t starttime = 0;  // field 22, clock ticks after boot
    std::int64_t rss = 0;         // field 24, pages
};
/// PF_KTHREAD of the stat line's flags: a kernel thread, which has no command line.
inline constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
/// Parses the whole text of a stat file (the name may hold a newline); empty when the parentheses or the
/// fields up to rss are missing.
std::optional<StatFields> parse_stat_line(std::string_view text);

}  // namespace proc_parse

/// What tells the process the user picked from a later one that reuses its pid.
struct ProcessIdentity {
    std::int32_t pid = -1;
    std::uint64_t startTime = 0;  // field 22 of /proc/<pid>/stat, clock ticks after boot
    std::string name;             // comm, from the same file
};

/// The whole text of /proc/<pid>/stat; "" when the process has gone or the file is unreadable.
std::string read_process_stat(std::int32_t pid);
/// The identity of the process now running under `pid`; empty when it has gone or its stat file is unreadable.
std::optional<ProcessIdentity> read_process_identity(std::int32_t pid);
/// Sends `signal` only if `pid` still belongs to the process of `picked` (same start time and comm).
/// Returns 0 when it was sent; ESRCH when the process has gone or its pid belongs to another now, EINVAL
/// for a pid that would reach a process group, else the kernel's errno (EPERM: another user's process).
int signal_if_unchanged(const ProcessIdentity& picked, int signal);
