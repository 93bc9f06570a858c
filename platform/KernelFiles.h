#pragma once
// The one way Meridot touches /proc, /sys and /etc/passwd. Every absolute path
// is resolved against a root that is empty in the program and pointed at a
// fixture tree by tests. Nothing here throws or logs: a file that cannot be
// read gives the neutral value (no lines, "", an empty list, the fallback).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

/// Points every later path at `dir` (e.g. "tests/fixtures/ht8"); "" restores the real system.
void set_root_for_testing(std::string dir);
/// The path as it is opened: the test root followed by `path`; `path` itself in the program.
std::string resolve(std::string_view path);

namespace detail {
using LineSink = bool (*)(void* context, std::string_view line);
bool read_lines(std::string_view path, void* context, LineSink sink);
using EntrySink = bool (*)(void* context, std::string_view name);
bool read_entries(std::string_view path, void* context, EntrySink sink);
using LinkSink = bool (*)(void* context, std::string_view name, std::string_view target);
bool read_links(std::string_view path, void* context, LinkSink sink);
}  // namespace detail

/// Calls `fn(std::string_view line)` for each line (without its '\n') until it returns false;
/// returns whether the file could be opened.
template <typename Fn>
bool for_each_line(std::string_view path, Fn&& fn) {
    return detail::read_lines(path, &fn, [](void* context, std::string_view line) {
        return static_cast<bool>((*static_cast<Fn*>(context))(line));
    });
}

/// Calls `fn(std::string_view name)` for each directory entry except "." and "..", in the order
/// the kernel lists them, until it returns false; no allocation per entry. Returns whether the
/// directory could be opened.
template <typename Fn>
bool for_each_entry(std::string_view path, Fn&& fn) {
    return detail::read_entries(path, &fn, [](void* context, std::string_view name) {
        return static_cast<bool>((*static_cast<Fn*>(context))(name));
    });
}

/// Calls `fn(std::string_view name, std::string_view target)` for each symbolic link in the
/// directory (e.g. /proc/<pid>/fd), in listing order, until it returns false; each link is read
/// relative to the open directory, with no allocation per entry. Returns whether the directory
/// could be opened.
template <typename Fn>
bool for_each_link(std::string_view path, Fn&& fn) {
    return detail::read_links(path, &fn, [](void* context, std::string_view name, std::string_view target) {
        return static_cast<bool>((*static_cast<Fn*>(context))(name, target));
    });
}

/// A kernel file read again every few seconds (/proc/stat, /proc/meminfo, /proc/net/dev): kept open and
/// read from its start each time, where procfs makes the text anew, which spares the path walk and the
/// open and close. Anything that is not a procfs file (a fixture tree's copy) is opened afresh each
/// time, as it may have been replaced or removed since; so is every file after the test root changed.
class KeptFile {
public:
    explicit KeptFile(std::string_view path) : path(path) {}
    ~KeptFile();
    // A copy opens the file for itself when it is first read.
    KeptFile(const KeptFile& other) : path(other.path) {}
    KeptFile& operator=(const KeptFile& other);

    /// As kernel::for_each_line on the path: `fn(line)` for each line until it returns false; whether
    /// the file could be read.
    template <typename Fn>
    bool for_each_line(Fn&& fn) {
        return readLines(&fn, [](void* context, std::string_view line) {
            return static_cast<bool>((*static_cast<Fn*>(context))(line));
        });
    }

private:
    bool readLines(void* context, detail::LineSink sink);
    void close();
    std::string path;
    int fd = -1;
    std::string openedUnder;  // the test root when the kept descriptor was opened
};

/// The file's first line without its '\n'; "" when it cannot be read.
std::string first_line(std::string_view path);
/// The whole text of the file, newlines included, at most `limit` bytes; "" when it cannot be read.
std::string read_text(std::string_view path, std::size_t limit = 65536);
/// The entries of a directory except "." and "..", in the order the kernel lists them; empty on failure.
std::vector<std::string> list_dir(std::string_view path);
/// The target of a symbolic link; "" when `path` is no link or cannot be read.
std::string read_link(std::string_view path);
/// The first whitespace-delimited word of the file (e.g. a hwmon chip's name); "" when there is none.
std::string first_word(std::string_view path);
/// The decimal integer at the start of the text, after blanks and tabs; empty when there is none.
std::optional<long long> parse_int(std::string_view text);
/// The next blank-separated unsigned decimal of `rest`, which is advanced past it; empty (and `rest`
/// emptied) when none follows. Shared by the parsers of /proc/stat and /proc/net/dev.
std::optional<std::uint64_t> next_unsigned(std::string_view& rest);
/// The decimal integer at the start of the file's first line; empty when there is none. Allocates nothing.
std::optional<long long> read_integer(std::string_view path);
/// The decimal integer at the start of the file's first line; `fallback` when there is none.
long long read_int(std::string_view path, long long fallback = 0);

}  // namespace kernel
