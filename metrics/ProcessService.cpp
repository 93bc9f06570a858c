/*
 * Makes one pass over /proc into two sorted tables and keeps what the next pass needs.
 * getProcesses() reads the files of each pid, has the proc_parse functions pick the values out of
 * the text, and fills one row per process. A CPU share is the difference between two passes, so
 * the counters and the time of the last pass stay in members and are replaced together at the end.
 * Those members and the user name cache change without a lock, so calls on one object must not
 * overlap.
 */
#include "metrics/ProcessService.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "platform/KernelFiles.h"

namespace {

// The kernel keeps a task's comm in 16 bytes with the closing NUL: longer names are cut to 15.
constexpr std::size_t kCommLength = 15;
// Enough of a command line for the tooltip and the search; some run to hundreds of kilobytes.
constexpr std::size_t kCommandLineBytes = 4096;

// The raw /proc/<pid>/cmdline, at most kCommandLineBytes; "" when unreadable (a zombie has none).
std::string read_command_line(const std::string& path) {
    std::string raw;
    bool first = true;
    kernel::for_each_line(path, [&](std::string_view piece) {
        if (!first) raw += '\n';  // an argument holding a newline comes in pieces
        first = false;
        // The joining newline counts towards the limit too. With 4000 bytes held, a piece of 200
        // gives only its first 96, and the false returned below ends the reading, so `raw` never
        // grows past 4096 bytes.
        raw.append(piece.substr(0, kCommandLineBytes - std::min(raw.size(), kCommandLineBytes)));
        return raw.size() < kCommandLineBytes;
    });
    return raw;
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace proc_parse {

// A result that holds a value, even 0, says that this was the Uid line; getProcesses() stops
// reading the status file on it.
std::optional<std::uint32_t> parse_status_uid(std::string_view line) {
    constexpr std::string_view key = "Uid:";
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    std::size_t start = line.find_first_not_of(" \t");
    std::uint32_t uid = 0;
    // from_chars skips no blanks, so the tab after the key is stepped over first. It stops at the
    // next tab: "\t1000\t1001" gives 1000.
    if (start != std::string_view::npos) std::from_chars(line.data() + start, line.data() + line.size(), uid);
    return uid;  // "Uid:\treal\teffective\tsaved\tfs"; 0 when the real id does not parse
}

// The uid is compared as text, so a field "01000" does not match "1000". The view returned points
// into `line` and must be copied before that buffer goes away.
std::optional<std::string_view> passwd_name_for(std::string_view line, std::string_view uidText) {
    // name:password:uid:gid:gecos:home:shell
    std::size_t first = line.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::size_t third = line.find(':', second + 1);
    if (third == std::string_view::npos) return std::nullopt;
    if (line.substr(second + 1, third - second - 1) != uidText) return std::nullopt;
    return line.substr(0, first);
}

std::string command_line_text(std::string_view cmdline) {
    while (!cmdline.empty() && cmdline.back() == '\0') cmdline.remove_suffix(1);
    // With the closing NULs already gone, "ls\0-l\0" becomes "ls -l" with no blank at the end.
    std::string text(cmdline);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// For the comm "gnome-terminal-" (15 bytes) and the command line
// "/usr/libexec/gnome-terminal-server" the result is "gnome-terminal-server". A shorter comm was
// not cut and is returned without a look at the command line.
std::string whole_name(std::string_view comm, std::string_view cmdline) {
    if (comm.size() != kCommLength) return std::string(comm);
    const std::string_view first = cmdline.substr(0, cmdline.find('\0'));
    // A program that rewrites its command line often leaves one blank-separated text: its first
    // word ends at a blank. A path that itself holds blanks ("/opt/My Apps/...") is tried whole.
    std::string_view base = base_name(first.substr(0, first.find(' ')));
    if (base.starts_with(comm)) return std::string(base);
    base = base_name(first);
    // A base name with a blank in it may have arguments attached, so it is refused and the cut
    // comm is shown instead.
    if (base.find(' ') == std::string_view::npos && base.starts_with(comm)) return std::string(base);
    return std::string(comm);
}

double cpu_percent(const ProcessService::ProcTime* previous, const ProcessService::ProcTime& current,
                   std::int64_t ticksPerSecond, double elapsedSeconds) {
    if (!previous || elapsedSeconds <= 0 || ticksPerSecond <= 0) return 0;
    // A pid reused within one interval belongs to a new process: no previous sample.
    if (previous->starttime != current.starttime) return 0;
    std::uint64_t before = previous->utime + previous->stime;
    std::uint64_t now = current.utime + current.stime;
    // The counters are unsigned: a total that went backwards would wrap round to an enormous
    // share.
    if (now < before) return 0;
    // 300 more ticks at 100 per second over 2 seconds are 3 s of CPU time in 2 s, so 150 percent:
    // several threads can pass 100.
    return static_cast<double>(now - before) / static_cast<double>(ticksPerSecond) / elapsedSeconds * 100.0;
}

}  // namespace proc_parse

// The tables of this first pass are dropped; with no earlier counters every share in them is 0.
// What counts is the state it leaves behind.
ProcessService::ProcessService()
    : lastSampleTime(std::chrono::steady_clock::now()),
      uid(::getuid()),
      clockTicksPerSecond(::sysconf(_SC_CLK_TCK)) {
    getProcesses();
}

std::pair<std::vector<ProcessUsage>, std::vector<ProcessUsage>> ProcessService::getProcesses() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - lastSampleTime).count();
    const double pageBytes = static_cast<double>(::sysconf(_SC_PAGESIZE));

    std::vector<ProcessUsage> all;
    all.reserve(prevTimes.size() + 64);
    std::unordered_map<std::int32_t, ProcTime> newTimes;
    newTimes.reserve(prevTimes.size() + 64);
    std::unordered_map<std::int32_t, CommandLine> newCommandLines;
    newCommandLines.reserve(commandLines.size() + 64);

    std::string path;
    kernel::for_each_entry("/proc", [&](std::string_view entry) {
        if (entry[0] < '0' || entry[0] > '9') return true;
        std::int32_t pid = 0;
        // Names such as "12abc", or a number too large for 32 bits, are passed over like the other
        // entries that are no process.
        if (const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), pid);
            ec != std::errc() || end != entry.data() + entry.size())
            return true;

        const std::string text = read_process_stat(pid);
        if (text.empty()) return true;  // gone since the listing, or unreadable
        std::optional<proc_parse::StatFields> stat = proc_parse::parse_stat_line(text);
        if (!stat) return true;

        const ProcTime times{stat->utime, stat->stime, stat->starttime};
        newTimes[pid] = times;
        auto previous = prevTimes.find(pid);
        double cpu = proc_parse::cpu_percent(previous == prevTimes.end() ? nullptr : &previous->second, times,
                                             clockTicksPerSecond, elapsed);
        double memoryMiB = static_cast<double>(stat->rss) * pageBytes / 1048576.0;

        std::uint32_t owner = 0;
        path.assign("/proc/").append(entry).append("/status");
        kernel::for_each_line(path, [&](std::string_view statusLine) {
            std::optional<std::uint32_t> id = proc_parse::parse_status_uid(statusLine);
            if (id) owner = *id;
            return !id;
        });

        CommandLine command;
        if (auto known = commandLines.find(pid);
            known != commandLines.end() && known->second.starttime == stat->starttime && known->second.comm == stat->name) {
            // Moving out of the old cache is fine because the whole map is replaced after the
            // loop.
            command = std::move(known->second);
        } else {
            command.starttime = stat->starttime;
            command.comm.assign(stat->name);
            std::string raw;
            if (!(stat->flags & proc_parse::kKernelThreadFlag)) {
                path.assign("/proc/").append(entry).append("/cmdline");
                raw = read_command_line(path);
            }
            command.name = proc_parse::whole_name(stat->name, raw);
            command.text = proc_parse::command_line_text(raw);
        }

        // The row copies the strings of `command`, so it has to be built before `command` is moved
        // into the new cache below.
        ProcessUsage row{pid,         command.name, getUserName(owner), cpu,   memoryMiB, owner,
                         command.comm, command.text, stat->starttime,  stat->state};
        all.push_back(std::move(row));
        newCommandLines.emplace(pid, std::move(command));
        return true;
    });

    // Both maps hold only the pids met in this pass, so replacing the old ones also forgets
    // processes that have ended.
    prevTimes = std::move(newTimes);
    commandLines = std::move(newCommandLines);
    lastSampleTime = now;
    ++samples;

    std::sort(all.begin(), all.end(), [](const ProcessUsage& a, const ProcessUsage& b) {
        return a.cpu != b.cpu ? a.cpu > b.cpu : a.pid < b.pid;
    });
    // Copied from the sorted list, so the user's own rows keep its order; this must come before
    // `all` is moved into the result.
    std::vector<ProcessUsage> mine;
    for (const ProcessUsage& row : all)
        if (row.uid == uid) mine.push_back(row);
    return {std::move(all), std::move(mine)};
}

// An id without a passwd line is cached in decimal as well, so the file is read once per distinct
// id, not once per process.
std::string ProcessService::getUserName(unsigned int id) {
    if (auto cached = userNames.find(id); cached != userNames.end()) return cached->second;
    std::string name = std::to_string(id);
    const std::string idText = name;
    kernel::for_each_line("/etc/passwd", [&](std::string_view line) {
        std::optional<std::string_view> login = proc_parse::passwd_name_for(line, idText);
        if (login) name.assign(*login);
        return !login;
    });
    userNames.emplace(id, name);
    return name;
}
