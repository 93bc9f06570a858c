#pragma once
// What a process page shows of a process table: its columns (one table of
// header, first sort direction and cell), every row that matches the search,
// sorted by the chosen column, and the one process the user picked from them. A pick lasts only while its row is shown, so
// that a signal reaches exactly the process the page lists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "metrics/ProcessService.h"

/// How the page paints a column's cells.
enum class CellTone : unsigned char {
    plain,
    quiet,   // grey: the pid and the user
    memory,  // the memory colour
    load,    // green, yellow or red by the CPU share
};

/// One column of the process pages, in the order of their header buttons.
struct ProcessColumn {
    const char* titleKey;                            // translation key of the header text
    bool startsAscending;                            // the first click sorts A to Z (texts, the pid)
    int width;                                       // pixels at the default interface font (the least, for the last)
    CellTone tone;
    std::string (*cell)(const ProcessUsage&);        // the text shown, valid UTF-8: `text`'s or `figure`'s value
                                                     // in words, and nothing else of the row
    const std::string& (*text)(const ProcessUsage&); // sorted in the locale's collation; nullptr for figures
    double (*figure)(const ProcessUsage&);           // sorted by value when `text` is nullptr
};

/// The memory column's text: "%.1fG" from 1024 MiB on, "%.0fM" below.
std::string process_memory_text(double memoryMiB);
/// Whether the name, the whole command line or the pid of the row contains `query`, ignoring case; true for "".
bool process_matches(const ProcessUsage& process, std::string_view query);
/// The bytes a program chose for its name or command line as one line of text a label can show: valid
/// UTF-8, with each control character (a newline, a tab, ...) shown as '?', as ps shows it.
std::string process_text(std::string_view bytes);

class ProcessTable {
public:
    /// How many columns there are.
    static constexpr std::size_t kColumnCount = 6;

    /// The columns, in header order.
    static std::span<const ProcessColumn> columns();
    /// The index of the column with this header key; columns().size() when there is none.
    static std::size_t columnOf(std::string_view titleKey);

    /// Sorted by CPU share, largest first.
    ProcessTable();

    /// The header click rule: a new column starts in its first direction, the current one flips.
    void sortBy(std::size_t column);
    std::size_t sortColumn() const { return sorted; }
    bool sortAscending() const { return ascending; }

    /// Takes the rows to show from `source`, sample number `sample` of the tables: those matching `query`,
    /// sorted, less each process signalled from here while `sample` is the one it was
    /// signalled in or it is a zombie. The selection ends unless its process is among them.
    void show(const std::vector<ProcessUsage>& source, std::string_view query, std::uint64_t sample);
    /// The rows shown, top to bottom; empty before the first show().
    const std::vector<ProcessUsage>& shown() const { return rows; }

    /// Selects the process of a shown row (the same pid, start time and comm); returns false, leaving
    /// nothing selected, when no shown row holds it.
    bool select(const ProcessUsage& process);
    /// The selected process as its row was picked; nullptr when none.
    const ProcessUsage* selected() const { return selection ? &*selection : nullptr; }
    /// The selected process's place among the shown rows; -1 when none.
    int selectedRow() const;
    void clearSelection() { selection.reset(); }
    /// Sends `signal` to the selected process if its pid still belongs to it (signal_if_unchanged) and ends
    /// the selection; a process that took the signal leaves the rows at once. Returns 0 when it was sent,
    /// else the errno (ESRCH: gone or its pid reused, EPERM: another user's process; ESRCH without a selection).
    int signalSelected(int signal);

    /// Indices into `rows` of the rows that match `query`, sorted by `column` (texts in the locale's collation,
    /// ignoring case; equal keys by pid), at most `limit`; an unknown column keeps the rows' order.
    std::vector<std::size_t> pick(const std::vector<ProcessUsage>& rows, std::size_t column, bool ascending,
                                  std::string_view query, std::size_t limit);

private:
    const std::string& collationKey(const std::string& text);
    std::unordered_map<std::string, std::string> keys;
    std::size_t sorted;
    bool ascending = false;
    std::vector<ProcessUsage> rows;
    std::uint64_t rowsSample = 0;
    std::optional<ProcessUsage> selection;
    // Processes signalled from here: hidden from the sample that listed them when they were signalled,
    // and later while they are zombies (ended, not yet waited for by their parent); forgotten once gone.
    struct Signalled {
        std::int32_t pid;
        std::uint64_t startTime;
        std::uint64_t sample;
    };
    std::vector<Signalled> signalled;
};
