/*
 * Talks to sway over its Unix socket and reads just enough of the JSON answers to place a window.
 * request() opens a new connection for each message, sends header and payload, and returns the
 * reply's payload or an empty string; run_command() and work_area_near() hand that string to the
 * two parsers, which take an empty text as failure. The parsers scan the text in place instead of
 * building a tree, so they pick out the keys they need and do not validate the rest. No state is
 * kept between calls.
 */
#include "platform/SwayIpc.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace sway_ipc {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 + 4 + 4 = 14 bytes: the length sits at offset 6, the type at offset 10.
constexpr std::size_t kHeaderSize = sizeof kMagic + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetWorkspaces = 1;
constexpr std::size_t kReplyLimit = 4 << 20;  // bytes; a desktop's workspaces take a few kilobytes
// Goes into the microseconds field of a timeval on its own, so it must stay below 1000000 or the
// kernel rejects the timeout.
constexpr int kTimeoutMicroseconds = 500000;

std::size_t skip_space(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r')) ++i;
    return i;
}

// The index of the quote that ends the string whose opening quote is at `open`; text.size() when unended.
std::size_t string_end(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        // Steps over the escaped character as well, so the inner quote of "a\"b" does not end the
        // string. A backslash at the very end carries i past the size, which counts as unended.
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i;
    }
    return text.size();
}

// The integer after "key": inside the flat object `object`; false without one.
bool int_field(std::string_view object, std::string_view key, int& value) {
    // The quotes belong to the search text, so that x is not found inside a longer key such as
    // max.
    const std::string quoted = "\"" + std::string(key) + "\"";
    const std::size_t at = object.find(quoted);
    if (at == std::string_view::npos) return false;
    std::size_t i = skip_space(object, at + quoted.size());
    if (i >= object.size() || object[i] != ':') return false;
    i = skip_space(object, i + 1);
    // Reads as far as the digits go: 12.5 gives 12. A number that does not fit an int is an error.
    const auto [end, error] = std::from_chars(object.data() + i, object.data() + object.size(), value);
    return error == std::errc() && end != object.data() + i;
}

bool parse_rect(std::string_view text, std::size_t open, Rect& rect) {
    if (open >= text.size() || text[open] != '{') return false;
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) return false;
    const std::string_view object = text.substr(open, close - open + 1);
    // Filled apart from `rect`, so that a rectangle lacking one of its four numbers leaves the
    // caller's as it was.
    Rect parsed;
    if (!int_field(object, "x", parsed.x) || !int_field(object, "y", parsed.y) ||
        !int_field(object, "width", parsed.width) || !int_field(object, "height", parsed.height))
        return false;
    rect = parsed;
    return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // One call may take only part of the data, hence the loop. An empty payload writes nothing
        // and succeeds.
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        // 0 means the other end closed before `size` bytes came; a timeout gives -1. Either way
        // the data is incomplete.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The squared distance from the point to the nearest pixel of `r`, 0 inside it. For a 1920x1080
// area at (0, 0) the last pixel is (1919, 1079), so (1930, 1100) gives 11 * 11 + 21 * 21 = 562.
long distance(const Rect& r, int x, int y) {
    const long dx = x < r.x ? r.x - x : (x >= r.x + r.width ? x - (r.x + r.width - 1) : 0);
    const long dy = y < r.y ? r.y - y : (y >= r.y + r.height ? y - (r.y + r.height - 1) : 0);
    return dx * dx + dy * dy;
}

}  // namespace

std::vector<Workspace> parse_workspaces(std::string_view json) {
    std::vector<Workspace> workspaces;
    const std::size_t start = skip_space(json, 0);
    if (start >= json.size() || json[start] != '[') return workspaces;
    // Depth 1 is the array, depth 2 a workspace's own keys.
    int depth = 0;
    Workspace current;
    bool haveArea = false;
    for (std::size_t i = start; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t end = string_end(json, i);
            if (end >= json.size()) break;
            const std::string_view key = json.substr(i + 1, end - i - 1);
            // Strings are jumped over whole, so a bracket inside a workspace's name cannot upset
            // the depth count.
            i = end;
            if (depth != 2) continue;
            std::size_t value = skip_space(json, end + 1);
            if (value >= json.size() || json[value] != ':') continue;
            value = skip_space(json, value + 1);
            // parse_rect() only looks ahead and i stays where it is: the loop still meets the
            // rect's own braces, goes to depth 3 and comes back to 2.
            if (key == "rect") haveArea = parse_rect(json, value, current.area);
            else if (key == "visible") current.visible = json.compare(value, 4, "true") == 0;
        } else if (c == '{' || c == '[') {
            if (++depth == 2) {
                current = Workspace();
                haveArea = false;
            }
        } else if (c == '}' || c == ']') {
            // The workspace is complete only here, since its keys may come in any order. One
            // without a readable rect, or with an empty one, is dropped.
            if (depth == 2 && haveArea && current.area.width > 0 && current.area.height > 0)
                workspaces.push_back(current);
            if (--depth <= 0) break;
        }
    }
    return workspaces;
}

bool command_succeeded(std::string_view json) {
    // An array of {"success": …} objects, one per command.
    bool any = false;
    for (std::size_t at = json.find("\"success\""); at != std::string_view::npos;
         at = json.find("\"success\"", at + 1)) {
        // 9 is the length of "success" with its two quotes. An empty array never gets here, so
        // `any` stays false.
        std::size_t i = skip_space(json, at + 9);
        if (i >= json.size() || json[i] != ':') return false;
        i = skip_space(json, i + 1);
        if (json.compare(i, 4, "true") != 0) return false;
        any = true;
    }
    return any;
}

bool available() {
    const char* path = std::getenv("SWAYSOCK");
    return path && *path;
}

std::string request(std::uint32_t type, const std::string& payload) {
    const char* path = std::getenv("SWAYSOCK");
    sockaddr_un address{};
    // The path needs room for its terminating zero, which strcpy() writes below; the payload's
    // size must fit the header's 32-bit length.
    if (!path || !*path || std::strlen(path) >= sizeof address.sun_path ||
        payload.size() > std::numeric_limits<std::uint32_t>::max())
        return {};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // The popup waits for the answer in the toolkit's main loop: a sway that does not answer must not hang it.
    timeval timeout{0, kTimeoutMicroseconds};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char header[kHeaderSize];
        const auto length = static_cast<std::uint32_t>(payload.size());
        std::memcpy(header, kMagic, sizeof kMagic);
        // Copied bytewise, as offsets 6 and 10 are not aligned for a 32-bit integer.
        std::memcpy(header + sizeof kMagic, &length, sizeof length);
        std::memcpy(header + sizeof kMagic + sizeof length, &type, sizeof type);
        std::uint32_t replyLength = 0;
        if (write_all(fd, header, sizeof header) && write_all(fd, payload.data(), payload.size()) &&
            read_all(fd, header, sizeof header) && std::memcmp(header, kMagic, sizeof kMagic) == 0) {
            std::memcpy(&replyLength, header + sizeof kMagic, sizeof replyLength);
            // Checked before the resize, so that a wrong length cannot ask for up to 4 GiB. A
            // reply cut short is cleared, as the parsers could take its first part for a whole
            // answer.
            if (replyLength <= kReplyLimit) {
                reply.resize(replyLength);
                if (!read_all(fd, reply.data(), reply.size())) reply.clear();
            }
        }
    }
    ::close(fd);
    return reply;
}

bool run_command(const std::string& command) { return command_succeeded(request(kRunCommand, command)); }

bool work_area_near(int x, int y, Rect& area) {
    const std::vector<Workspace> workspaces = parse_workspaces(request(kGetWorkspaces, ""));
    const Workspace* best = nullptr;
    for (const Workspace& w : workspaces) {
        // Strictly nearer, so the first listed wins a tie. `best` points into `workspaces`, which
        // must therefore not change while it is in use.
        if (w.visible && (!best || distance(w.area, x, y) < distance(best->area, x, y))) best = &w;
    }
    if (!best) return false;
    area = best->area;
    return true;
}

}  // namespace sway_ipc
