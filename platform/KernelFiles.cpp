/*
 * Turns files, directories and links below a switchable root into lines, names and numbers. Paths
 * are joined to the root when they are opened, and file text read by line goes through one
 * splitter, which passes views into its own buffer to a plain function pointer and stops when that
 * returns false. The templates in the header wrap a caller's lambda into that pointer and context,
 * and the small readers here are built on them. A kept file uses the same splitter but reads by
 * offset from a descriptor that outlives the call. Views given to a sink last only for that call,
 * so whatever is to be kept must be copied.
 */
#include "platform/KernelFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

namespace kernel {

namespace {

// Built on the first call, so it is ready even for code that runs while other static objects are
// being set up.
std::string& root() {
    static std::string r;
    return r;
}

// The resolved path as a C string in a caller's buffer, so that the sampling
// paths (read every two seconds) allocate nothing; false when it does not fit.
bool resolveInto(std::string_view path, char (&out)[PATH_MAX]) {
    const std::string& r = root();
    // The 1 is for the closing NUL: in a buffer of 4096, root and path may have 4095 characters
    // together.
    if (r.size() + path.size() + 1 > sizeof out) return false;
    std::memcpy(out, r.data(), r.size());
    std::memcpy(out + r.size(), path.data(), path.size());
    out[r.size() + path.size()] = '\0';
    return true;
}

// Opens the resolved path read-only; -1 on failure.
int openResolved(std::string_view path) {
    char full[PATH_MAX];
    if (!resolveInto(path, full)) return -1;
    int fd;
    do fd = ::open(full, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

// Trailing slashes go because paths bring their own leading one: "fix/" and "/proc/stat" give
// "fix/proc/stat". A lone "/" stays as it is.
void set_root_for_testing(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    root() = std::move(dir);
}

std::string resolve(std::string_view path) {
    std::string full;
    full.reserve(root().size() + path.size());
    full += root();
    full += path;
    return full;
}

namespace {

// Hands each line of what `next` reads (chunk by chunk, until it gives 0 or less) to the sink. Most of
// what we read (/proc/stat, meminfo, net/dev, a process's stat) fits one chunk; a line that straddles
// two chunks is carried over.
template <typename Next>
void splitLines(Next&& next, void* context, detail::LineSink sink) {
    // `next` must leave errno as its read set it, since EINTR is told from a real error by it. A
    // real error ends the text just as end of file does. Chunks "cpu 1\ncp" and "u0 2\n" give the
    // lines "cpu 1" and, through `carry`, "cpu0 2".
    char chunk[16384];
    std::string carry;
    bool go = true;
    while (go) {
        ssize_t n = next(chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view data(chunk, static_cast<std::size_t>(n));
        while (go && !data.empty()) {
            std::size_t eol = data.find('\n');
            if (eol == std::string_view::npos) {
                carry.append(data);
                break;
            }
            if (carry.empty()) {
                go = sink(context, data.substr(0, eol));
            } else {
                carry.append(data.substr(0, eol));
                go = sink(context, carry);
                carry.clear();
            }
            data.remove_prefix(eol + 1);
        }
    }
    // A last line without a newline is still handed out, unless the sink has already stopped.
    if (go && !carry.empty()) sink(context, carry);
}

// Every line of a file opened for this one reading, which then closes it.
void readAndClose(int fd, void* context, detail::LineSink sink) {
    splitLines([fd](char* chunk, std::size_t size) { return ::read(fd, chunk, size); }, context, sink);
    ::close(fd);
}

}  // namespace

bool detail::read_lines(std::string_view path, void* context, LineSink sink) {
    int fd = openResolved(path);
    if (fd < 0) return false;
    readAndClose(fd, context, sink);
    return true;
}

KeptFile::~KeptFile() { close(); }

// Only the path is taken over: two objects sharing one descriptor would both close it. The next
// read opens the new path.
KeptFile& KeptFile::operator=(const KeptFile& other) {
    if (this != &other) {
        close();
        path = other.path;
    }
    return *this;
}

// Resetting fd makes a second call harmless and tells readLines to open again.
void KeptFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool KeptFile::readLines(void* context, detail::LineSink sink) {
    // A descriptor opened under another root would go on giving the old tree's text.
    if (fd >= 0 && openedUnder != root()) close();
    if (fd < 0) {
        const int fresh = openResolved(path);
        if (fresh < 0) return false;
        struct statfs filesystem {};
        // The file system is asked of the open descriptor, not guessed from the path, so a
        // fixture's "/proc/stat" is seen as an ordinary file. It is then read once and closed, and
        // fd stays -1.
        if (::fstatfs(fresh, &filesystem) != 0 || filesystem.f_type != PROC_SUPER_MAGIC) {
            readAndClose(fresh, context, sink);
            return true;
        }
        fd = fresh;
        openedUnder = root();
    }
    // Reading from offset 0 makes procfs generate the text again; the later chunks follow on.
    off_t offset = 0;
    bool failed = false;
    splitLines(
        [&](char* chunk, std::size_t size) {
            const ssize_t n = ::pread(fd, chunk, size, offset);
            if (n > 0) offset += n;
            // EINTR is no failure, as splitLines calls again with the same offset.
            failed = n < 0 && errno != EINTR;
            return n;
        },
        context, sink);
    // Nothing could be read at all, so the descriptor is dropped and the next call opens the path
    // anew. After an error further on, lines have already reached the sink, so the call counts as
    // read and the descriptor stays.
    if (failed && offset == 0) {
        close();
        return false;
    }
    return true;
}

std::string first_line(std::string_view path) {
    std::string line;
    for_each_line(path, [&](std::string_view l) {
        // Copied, because the view points into the splitter's buffer.
        line.assign(l);
        return false;
    });
    return line;
}

std::string read_text(std::string_view path, std::size_t limit) {
    std::string text;
    const int fd = openResolved(path);
    if (fd < 0) return text;
    char chunk[4096];
    while (text.size() < limit) {
        // Asking for no more than what is left keeps the limit exact: 5000 is read as at most
        // 4096, then 904. An error midway returns the text gathered so far.
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

bool detail::read_entries(std::string_view path, void* context, EntrySink sink) {
    char full[PATH_MAX];
    if (!resolveInto(path, full)) return false;
    DIR* dir = ::opendir(full);
    if (!dir) return false;
    // A null entry means the end or an error; both end the listing, and the result is still true.
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!sink(context, name)) break;
    }
    ::closedir(dir);
    return true;
}

bool detail::read_links(std::string_view path, void* context, LinkSink sink) {
    char full[PATH_MAX];
    if (!resolveInto(path, full)) return false;
    DIR* dir = ::opendir(full);
    if (!dir) return false;
    // readlinkat on the open directory walks one path component per link, not
    // the whole /proc/<pid>/fd/<n> path.
    const int dirFd = ::dirfd(dir);
    char target[PATH_MAX];
    while (const dirent* entry = ::readdir(dir)) {
        // Some file systems report no entry type, so DT_UNKNOWN is tried too; readlinkat fails on
        // anything that is no link, and the entry is skipped.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        ssize_t n = ::readlinkat(dirFd, entry->d_name, target, sizeof target);
        // A target that fills the buffer may have been cut short, so it is passed over rather than
        // given out incomplete.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) continue;
        if (!sink(context, entry->d_name, std::string_view(target, static_cast<std::size_t>(n)))) break;
    }
    ::closedir(dir);
    return true;
}

std::vector<std::string> list_dir(std::string_view path) {
    std::vector<std::string> names;
    for_each_entry(path, [&](std::string_view name) {
        names.emplace_back(name);
        return true;
    });
    return names;
}

std::string read_link(std::string_view path) {
    char target[4096];
    ssize_t n = ::readlink(resolve(path).c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

std::string first_word(std::string_view path) {
    std::string word;
    for_each_line(path, [&](std::string_view line) {
        std::size_t start = line.find_first_not_of(" \t\r\v\f");
        if (start == std::string_view::npos) return true;  // blank line: the word may follow
        line.remove_prefix(start);
        // Without a blank after the word, find_first_of gives npos and substr takes the rest of
        // the line.
        word.assign(line.substr(0, line.find_first_of(" \t\r\v\f")));
        return false;
    });
    return word;
}

std::optional<long long> parse_int(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over. Text after the
    // digits is ignored: "42 kB" gives 42. A number too large for long long gives an empty result.
    if (text[start] == '+') ++start;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    (void)end;
    if (ec != std::errc()) return std::nullopt;
    return value;
}

// From " 12 34" the first call gives 12 and leaves " 34", the second gives 34 and the third is
// empty. Emptying `rest` on a word, a minus sign or an overflow makes every later call on it empty
// too, so fields cannot shift.
std::optional<std::uint64_t> next_unsigned(std::string_view& rest) {
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return std::nullopt;
    }
    rest.remove_prefix(start);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc()) {
        rest = {};
        return std::nullopt;
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return value;
}

std::optional<long long> read_integer(std::string_view path) {
    std::optional<long long> value;
    for_each_line(path, [&](std::string_view line) {
        value = parse_int(line);
        // Stops after the first line even when it holds no number, unlike first_word, which goes
        // past blank lines.
        return false;
    });
    return value;
}

long long read_int(std::string_view path, long long fallback) {
    return read_integer(path).value_or(fallback);
}

}  // namespace kernel
