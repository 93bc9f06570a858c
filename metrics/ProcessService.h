#pragma once
// The two process tables of the popup: every process of the whole system and
// every process of the user running the program, from /proc/<pid>/stat, status
// and cmdline. The view sorts, filters and cuts them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ProcessIdentity.h"

/// One row of a process table.
struct ProcessUsage {
    std::int32_t pid = 0;
    std::string name;          // the name shown: comm, or the whole program name where comm is cut (see whole_name)
    std::string user;          // login name, or the uid in decimal
    double cpu = 0;            // percent of one CPU since the previous sample; not clamped
    double memoryMiB = 0;      // resident set size
    std::uint32_t uid = 0;     // real user id; 0 when status is unreadable
    std::string comm;          // the kernel's command name, between the first '(' and the last ')' of stat
    std::string commandLine;   // arguments joined by blanks; empty for kernel threads and zombies
    std::uint64_t startTime = 0;  // clock ticks after boot: with the pid, tells this process from a later one
    char state = 0;            // R, S, D, Z (a zombie, ended but not yet waited for), ...
};

class ProcessService {
public:
    /// CPU counters of one process at the previous sample.
    struct ProcTime {
        std::uint64_t utime = 0;      // clock ticks in user mode
        std::uint64_t stime = 0;      // clock ticks in kernel mode
        std::uint64_t starttime = 0;  // clock ticks after boot; tells a reused pid from the old process
    };

    /// Takes a baseline sample so that the next call can show CPU shares.
    ProcessService();

    /// Every process and every process of the user's own, largest CPU share first (equal shares by pid);
    /// empty lists when /proc is unreadable.
    std::pair<std::vector<ProcessUsage>, std::vector<ProcessUsage>> getProcesses();
    /// How many samples getProcesses() has taken, the baseline included; tells a view that the tables are new.
    std::uint64_t sampleCount() const { return samples; }
    /// The login name of a user id from /etc/passwd, or the id in decimal; cached for the life of the service.
    std::string getUserName(unsigned int uid);

private:
    std::unordered_map<std::int32_t, ProcTime> prevTimes;
    std::chrono::steady_clock::time_point lastSampleTime;
    std::uint32_t uid = 0;
    std::unordered_map<std::uint32_t, std::string> userNames;
    std::int64_t clockTicksPerSecond = 100;
    std::uint64_t samples = 0;

    // A process's command line is read once: again only when its start time (a new process
    // under the pid) or its comm (an exec) has changed.
    struct CommandLine {
        std::uint64_t starttime = 0;
        std::string comm;
        std::string name;  // whole_name()
        std::string text;  // command_line_text()
    };
    std::unordered_map<std::int32_t, CommandLine> commandLines;
};

// Pure steps of the scan; each takes one line (the stat text's parser is platform/ProcessIdentity's).

namespace proc_parse {

/// The real uid of a status line "Uid:\t1000\t1000\t1000\t1000"; empty for any other line.
std::optional<std::uint32_t> parse_status_uid(std::string_view line);
/// The login name of a passwd line whose uid field equals `uidText`; empty otherwise.
std::optional<std::string_view> passwd_name_for(std::string_view line, std::string_view uidText);
/// The command line of a raw /proc/<pid>/cmdline (arguments ended by NUL bytes) with a blank
/// between arguments; "" for an empty one.
std::string command_line_text(std::string_view cmdline);
/// The name to show: the base name of the command line's first word when `comm` is 15 bytes long
/// (the kernel cuts it there) and that base name starts with it; otherwise `comm`.
std::string whole_name(std::string_view comm, std::string_view cmdline);
/// CPU share in percent of one CPU; 0 without a previous sample, for a reused pid, or with no elapsed time.
double cpu_percent(const ProcessService::ProcTime* previous, const ProcessService::ProcTime& current,
                   std::int64_t ticksPerSecond, double elapsedSeconds);

}  // namespace proc_parse
