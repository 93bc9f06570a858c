/*
 * Turns a list of process rows into what a page shows, and keeps the page's sort order, selection
 * and signalled processes from one sample to the next. show() has pick() filter and sort the
 * source, copies the rows that are not hidden, and then checks the selection against them.
 * sortBy() only notes the new order, which the next show() applies. signalSelected() acts on the
 * selection and leaves a mark that later show() calls read to keep the process hidden.
 */
#include "metrics/ProcessTable.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/ProcessIdentity.h"

namespace {

// More distinct names and users than any table holds: past this the key cache starts afresh.
constexpr std::size_t kMaxCollationKeys = 8192;

std::string cpu_text(double cpu) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", cpu);
    return text;
}

// Kernel threads and zombies have no command line: their name stands for it.
const std::string& command_of(const ProcessUsage& p) { return p.commandLine.empty() ? p.name : p.commandLine; }

// Each column sets exactly one of `text` and `figure`; pick() calls `figure` whenever `text` is
// null, so a column with neither would crash the sort.
const std::array<ProcessColumn, ProcessTable::kColumnCount> kColumns = {{
    {"header.pid", true, 50, CellTone::quiet, [](const ProcessUsage& p) { return std::to_string(p.pid); }, nullptr,
     [](const ProcessUsage& p) { return static_cast<double>(p.pid); }},
    {"header.process", true, 150, CellTone::plain, [](const ProcessUsage& p) { return process_text(p.name); },
     [](const ProcessUsage& p) -> const std::string& { return p.name; }, nullptr},
    {"header.user", true, 70, CellTone::quiet, [](const ProcessUsage& p) { return process_text(p.user); },
     [](const ProcessUsage& p) -> const std::string& { return p.user; }, nullptr},
    {"header.mem", false, 55, CellTone::memory, [](const ProcessUsage& p) { return process_memory_text(p.memoryMiB); },
     nullptr, [](const ProcessUsage& p) { return p.memoryMiB; }},
    {"header.cpu", false, 55, CellTone::load, [](const ProcessUsage& p) { return cpu_text(p.cpu); }, nullptr,
     [](const ProcessUsage& p) { return p.cpu; }},
    // Last, as it is the one that may run to any length: it takes the width the others leave.
    {"header.command", true, 140, CellTone::plain,
     [](const ProcessUsage& p) { return process_text(command_of(p)); }, command_of, nullptr},
}};

// g_utf8_casefold needs valid UTF-8, which a process name need not be, so the bytes go through
// process_text() first.
std::string fold(std::string_view text) {
    const std::string valid = process_text(text);
    gchar* folded = g_utf8_casefold(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out = folded;
    g_free(folded);
    return out;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A search text folded once for all rows.
struct Query {
    // `ascii` is worked out from `folded`, and members are initialised in the order they are
    // declared: `folded` has to stay the first of the two.
    explicit Query(std::string_view text) : folded(fold(text)), ascii(is_ascii(folded)) {}
    std::string folded;
    bool ascii;
};

bool contains(std::string_view haystack, const Query& query) {
    // Most names and command lines are ASCII: compare without folding a copy.
    if (query.ascii && is_ascii(haystack)) {
        // Only the haystack's characters are lowered here, as the query is folded already.
        return std::search(haystack.begin(), haystack.end(), query.folded.begin(), query.folded.end(),
                           [](char a, char b) { return g_ascii_tolower(a) == b; }) != haystack.end();
    }
    return fold(haystack).find(query.folded) != std::string::npos;
}

// The pid matches on any run of its digits: "23" finds 1234. The comm is searched too, since the
// name shown may differ from it.
bool matches(const ProcessUsage& process, const Query& query) {
    if (query.folded.empty()) return true;
    char pid[16];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(process.pid));
    return std::strstr(pid, query.folded.c_str()) || contains(process.name, query) ||
           contains(process.commandLine, query) || contains(process.comm, query);
}

}  // namespace

// 1536 MiB gives "1.5G" and 512 gives "512M". The unit is chosen before rounding, so 1023.7 is
// shown as "1024M".
std::string process_memory_text(double memoryMiB) {
    char text[32];
    if (memoryMiB >= 1024)
        std::snprintf(text, sizeof text, "%.1fG", memoryMiB / 1024);
    else
        std::snprintf(text, sizeof text, "%.0fM", memoryMiB);
    return text;
}

bool process_matches(const ProcessUsage& process, std::string_view query) { return matches(process, Query(query)); }

// Control characters are replaced byte by byte after the text is made valid. This cannot break a
// longer UTF-8 sequence, as all bytes of one are 0x80 or above.
std::string process_text(std::string_view bytes) {
    std::string out;
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        out.assign(bytes);
    } else {
        gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
        out = valid;
        g_free(valid);
    }
    // A name that holds a newline would otherwise take a second line in its one-line cell.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::span<const ProcessColumn> ProcessTable::columns() { return kColumns; }

// The size returned for an unknown key is an index that sortBy() ignores and pick() takes as "do
// not sort".
std::size_t ProcessTable::columnOf(std::string_view titleKey) {
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        if (titleKey == kColumns[i].titleKey) return i;
    return kColumns.size();
}

ProcessTable::ProcessTable() : sorted(columnOf("header.cpu")) {}

// From CPU descending, a click on the user column sorts A to Z and a second click Z to A.
void ProcessTable::sortBy(std::size_t column) {
    if (column >= kColumns.size()) return;
    if (column != sorted) {
        sorted = column;
        ascending = kColumns[column].startsAscending;
    } else {
        ascending = !ascending;
    }
}

void ProcessTable::show(const std::vector<ProcessUsage>& source, std::string_view query, std::uint64_t sample) {
    rowsSample = sample;
    // A mark made in the current sample is kept even when `source` lacks the process; from the
    // next sample on, a process missing from `source` loses its mark.
    std::erase_if(signalled, [&](const Signalled& s) {
        return s.sample != sample && std::none_of(source.begin(), source.end(), [&](const ProcessUsage& p) {
                   return p.pid == s.pid && p.startTime == s.startTime;
               });
    });
    // After a signal in sample 7 the row stays hidden each time sample 7 is shown again. In sample
    // 8 it is back if the process survived, and still hidden if its state is 'Z'.
    auto hidden = [&](const ProcessUsage& p) {
        return std::any_of(signalled.begin(), signalled.end(), [&](const Signalled& s) {
            return s.pid == p.pid && s.startTime == p.startTime && (s.sample == sample || p.state == 'Z');
        });
    };
    const std::vector<std::size_t> picked = pick(source, sorted, ascending, query, source.size());
    rows.clear();
    rows.reserve(picked.size());
    for (std::size_t i : picked)
        if (!hidden(source[i])) rows.push_back(source[i]);
    if (selectedRow() < 0) selection.reset();
}

// selectedRow() compares against `selection`, so the candidate is stored first; a failed call
// therefore also loses the earlier selection.
bool ProcessTable::select(const ProcessUsage& process) {
    selection = process;
    if (selectedRow() >= 0) return true;
    selection.reset();
    return false;
}

int ProcessTable::selectedRow() const {
    if (!selection) return -1;
    // The comm is compared as well, so a process that has since run another program under the same
    // pid no longer counts as the one picked.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].pid == selection->pid && rows[i].startTime == selection->startTime && rows[i].comm == selection->comm)
            return static_cast<int>(i);
    return -1;
}

int ProcessTable::signalSelected(int signal) {
    if (!selection) return ESRCH;
    // Copied before the reset, which destroys the selected row. The selection ends even when the
    // signal fails.
    const ProcessUsage picked = *selection;
    selection.reset();
    const int error = signal_if_unchanged({picked.pid, picked.startTime, picked.comm}, signal);
    if (error != 0) return error;
    // Marked with the sample on show, so that another show() of the same tables does not bring the
    // row back.
    signalled.push_back({picked.pid, picked.startTime, rowsSample});
    std::erase_if(rows, [&](const ProcessUsage& p) { return p.pid == picked.pid && p.startTime == picked.startTime; });
    return 0;
}

// The reference stays good while more keys are added, since an unordered_map does not move its
// elements; only clearing the map ends it. Folding first gives "Bash" and "bash" the same key.
const std::string& ProcessTable::collationKey(const std::string& text) {
    auto found = keys.find(text);
    if (found != keys.end()) return found->second;
    const std::string folded = fold(text);
    gchar* key = g_utf8_collate_key(folded.c_str(), static_cast<gssize>(folded.size()));
    std::string& stored = keys.emplace(text, key).first->second;
    g_free(key);
    return stored;
}

std::vector<std::size_t> ProcessTable::pick(const std::vector<ProcessUsage>& source, std::size_t column,
                                            bool up, std::string_view query, std::size_t limit) {
    const Query folded(query);
    std::vector<std::size_t> order;
    order.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        if (matches(source[i], folded)) order.push_back(i);
    const std::size_t keep = std::min(order.size(), limit);
    if (column >= kColumns.size()) {
        order.resize(keep);
        return order;
    }

    // -1, 0 or 1 as row a comes before, with or after row b in ascending order. The texts' keys are
    // looked up once per row, not once per comparison.
    const ProcessColumn& by = kColumns[column];
    std::vector<const std::string*> textKeys;
    if (by.text) {
        // Emptied only here, before the lookups: doing it between them would leave the pointers
        // gathered in `textKeys` dangling. One call may thus take the cache past the limit.
        if (keys.size() > kMaxCollationKeys) keys.clear();
        textKeys.resize(source.size());
        // Indexed by place in `source`; rows that did not match keep a null pointer, which is
        // never read because `order` leaves them out.
        for (std::size_t i : order) textKeys[i] = &collationKey(by.text(source[i]));
    }
    auto compare = [&](std::size_t a, std::size_t b) {
        if (by.text) return textKeys[a]->compare(*textKeys[b]);
        const double x = by.figure(source[a]), y = by.figure(source[b]);
        // Returning the difference as an int would make 0.4 and 0.1 equal; the two comparisons
        // keep only its sign.
        return (x > y) - (x < y);
    };
    // Equal keys go by pid, so that rows of equal figures keep their places from sample to sample.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          const int c = compare(a, b);
                          // The direction turns round the column's order only; rows with equal
                          // keys go from low to high pid both ways.
                          if (c != 0) return up ? c < 0 : c > 0;
                          return source[a].pid < source[b].pid;
                      });
    order.resize(keep);
    return order;
}
