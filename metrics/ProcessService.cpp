#include "metrics/ProcessService.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "metrics/KernelFiles.h"

namespace {

constexpr std::size_t kMaxRows = 20;

// Splits off the next blank-separated word of a stat line.
std::string_view next_word(std::string_view& text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    std::size_t end = text.find(' ', start);
    std::string_view word = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    return word;
}

template <typename Number>
bool parse_number(std::string_view word, Number& value) {
    if (word.empty()) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

}  // namespace

namespace proc_parse {

std::optional<StatFields> parse_stat_line(std::string_view line) {
    // "pid (comm) state ppid ..."; comm may itself hold spaces and parentheses,
    // so it runs from the first '(' to the last ')'.
    std::size_t open = line.find('(');
    std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;

    StatFields fields;
    fields.name = line.substr(open + 1, close - open - 1);
    std::string_view rest = line.substr(close + 1);
    // Field 3 (state) is the first word after the name; numbering as in proc(5).
    for (int field = 3; field <= 24; ++field) {
        std::string_view word = next_word(rest);
        if (word.empty()) return std::nullopt;
        bool ok = true;
        switch (field) {
            case 14: ok = parse_number(word, fields.utime); break;
            case 15: ok = parse_number(word, fields.stime); break;
            case 22: ok = parse_number(word, fields.starttime); break;
            case 24: ok = parse_number(word, fields.rss); break;
            default: break;
        }
        if (!ok) return std::nullopt;
    }
    return fields;
}

std::optional<std::uint32_t> parse_status_uid(std::string_view line) {
    constexpr std::string_view key = "Uid:";
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    std::size_t start = line.find_first_not_of(" \t");
    std::uint32_t uid = 0;
    if (start != std::string_view::npos) std::from_chars(line.data() + start, line.data() + line.size(), uid);
    return uid;  // "Uid:\treal\teffective\tsaved\tfs"; 0 when the real id does not parse
}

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

double cpu_percent(const ProcessService::ProcTime* previous, const ProcessService::ProcTime& current,
                   std::int64_t ticksPerSecond, double elapsedSeconds) {
    if (!previous || elapsedSeconds <= 0 || ticksPerSecond <= 0) return 0;
    // A pid reused within one interval belongs to a new process: no previous sample.
    if (previous->starttime != current.starttime) return 0;
    std::uint64_t before = previous->utime + previous->stime;
    std::uint64_t now = current.utime + current.stime;
    if (now < before) return 0;
    return static_cast<double>(now - before) / static_cast<double>(ticksPerSecond) / elapsedSeconds * 100.0;
}

}  // namespace proc_parse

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

    struct Candidate {
        std::int32_t pid;
        std::uint32_t uid;
        std::string name;
        double cpu;
        double memoryMiB;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<std::int32_t, ProcTime> newTimes;
    newTimes.reserve(prevTimes.size() + 64);

    std::string path;
    kernel::for_each_entry("/proc", [&](std::string_view entry) {
        if (entry[0] < '0' || entry[0] > '9') return true;
        std::int32_t pid = 0;
        if (!parse_number(entry, pid)) return true;

        path.assign("/proc/").append(entry).append("/stat");
        std::string line = kernel::first_line(path);
        if (line.empty()) return true;  // gone since the listing, or unreadable
        std::optional<proc_parse::StatFields> stat = proc_parse::parse_stat_line(line);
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

        candidates.push_back({pid, owner, std::string(stat->name), cpu, memoryMiB});
        return true;
    });

    prevTimes = std::move(newTimes);
    lastSampleTime = now;

    // Only the top rows of each table are needed; sort just those.
    auto busiest = [&](std::vector<std::size_t> order) {
        std::size_t keep = std::min(order.size(), kMaxRows);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                          [&](std::size_t a, std::size_t b) { return candidates[a].cpu > candidates[b].cpu; });
        std::vector<ProcessUsage> rows;
        rows.reserve(keep);
        for (std::size_t i = 0; i < keep; ++i) {
            const Candidate& c = candidates[order[i]];
            rows.push_back({c.pid, c.name, getUserName(c.uid), c.cpu, c.memoryMiB, c.uid});
        }
        return rows;
    };

    std::vector<std::size_t> all;
    std::vector<std::size_t> mine;
    all.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        all.push_back(i);
        if (candidates[i].uid == uid) mine.push_back(i);
    }
    return {busiest(std::move(all)), busiest(std::move(mine))};
}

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
