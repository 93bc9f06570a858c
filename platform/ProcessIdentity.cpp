#include "platform/ProcessIdentity.h"

#include <signal.h>

#include <cerrno>
#include <charconv>

#include "platform/KernelFiles.h"

namespace {

// Splits off the next blank-separated word of a stat text.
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
            case 3: fields.state = word[0]; break;
            case 9: ok = parse_number(word, fields.flags); break;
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

}  // namespace proc_parse

std::string read_process_stat(std::int32_t pid) {
    if (pid <= 0) return {};
    // The whole file: a name may hold a newline (prctl PR_SET_NAME takes any bytes), so the first line
    // can end inside it. The text is about 300 bytes whatever the name.
    return kernel::read_text("/proc/" + std::to_string(pid) + "/stat", 4096);
}

std::optional<ProcessIdentity> read_process_identity(std::int32_t pid) {
    const std::string text = read_process_stat(pid);
    const auto fields = proc_parse::parse_stat_line(text);
    if (!fields) return std::nullopt;
    return ProcessIdentity{pid, fields->starttime, std::string(fields->name)};
}

int signal_if_unchanged(const ProcessIdentity& picked, int signal) {
    // kill() with 0 or a negative pid would reach a whole process group, or every process.
    if (picked.pid <= 0) return EINVAL;
    const auto now = read_process_identity(picked.pid);
    if (!now || now->startTime != picked.startTime || now->name != picked.name) return ESRCH;
    return ::kill(picked.pid, signal) == 0 ? 0 : errno;
}
