// The process pages' table: one column table (header, first direction, cell,
// sort key), the search, the sort before the cut, and the header click rule.

#include "metrics/ProcessTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetricsTestSupport.h"

namespace {

using metrics_test::process_row;

const std::size_t kPid = ProcessTable::columnOf("header.pid");
const std::size_t kName = ProcessTable::columnOf("header.process");
const std::size_t kUser = ProcessTable::columnOf("header.user");
const std::size_t kMemory = ProcessTable::columnOf("header.mem");
const std::size_t kCpu = ProcessTable::columnOf("header.cpu");

std::vector<std::string> names(const std::vector<ProcessUsage>& rows, const std::vector<std::size_t>& order) {
    std::vector<std::string> out;
    for (std::size_t i : order) out.push_back(rows[i].name);
    return out;
}

std::vector<std::string> names(const std::vector<ProcessUsage>& rows) {
    std::vector<std::string> out;
    for (const ProcessUsage& p : rows) out.push_back(p.name);
    return out;
}

TEST(ProcessTable, ColumnsAreTheHeadersInOrderWithTheirCells) {
    ProcessUsage p = process_row(4242, "odd \xff\tname", "guest", 1536, 99.95);
    struct Row {
        const char* key;
        bool startsAscending;
        const char* cell;
    };
    const Row rows[] = {
        {"header.pid", true, "4242"},
        {"header.process", true, "odd \xef\xbf\xbd?name"},  // bytes that are no text as U+FFFD, a tab as '?'
        {"header.user", true, "guest"},
        {"header.mem", false, "1.5G"},
        {"header.cpu", false, "100.0"},
    };
    ASSERT_EQ(ProcessTable::columns().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ProcessColumn& column = ProcessTable::columns()[i];
        SCOPED_TRACE(rows[i].key);
        EXPECT_STREQ(column.titleKey, rows[i].key);
        EXPECT_EQ(ProcessTable::columnOf(rows[i].key), i);
        EXPECT_EQ(column.startsAscending, rows[i].startsAscending);
        EXPECT_EQ(column.cell(p), rows[i].cell);
        EXPECT_NE(column.text == nullptr, column.figure == nullptr) << "one sort key, a text or a figure";
    }
    EXPECT_EQ(ProcessTable::columnOf("header.none"), ProcessTable::kColumnCount);
}

TEST(ProcessTable, HeaderClicksSortEachColumnFromItsFirstDirectionThenFlip) {
    const std::vector<ProcessUsage> source = {
        process_row(30, "bash", "root", 10, 3), process_row(10, "Xorg", "alice", 300, 50),
        process_row(20, "bas", "bob", 2048, 0.5), process_row(40, "zsh", "Zed", 1, 120),
    };
    ProcessTable table;
    table.show(source, "");
    EXPECT_EQ(table.sortColumn(), kCpu);
    EXPECT_FALSE(table.sortAscending());
    EXPECT_EQ(names(table.shown()), (std::vector<std::string>{"zsh", "Xorg", "bash", "bas"})) << "busiest first";

    struct Click {
        std::size_t column;
        bool ascending;
        std::vector<std::string> shown;
    };
    const Click clicks[] = {
        {kPid, true, {"Xorg", "bas", "bash", "zsh"}},
        {kPid, false, {"zsh", "bash", "bas", "Xorg"}},
        {kName, true, {"bas", "bash", "Xorg", "zsh"}},  // A to Z on the first click, case ignored
        {kName, false, {"zsh", "Xorg", "bash", "bas"}},
        {kUser, true, {"Xorg", "bas", "bash", "zsh"}},  // alice, bob, root, Zed
        {kMemory, false, {"bas", "Xorg", "bash", "zsh"}},  // figures start with the largest
        {kMemory, true, {"zsh", "bash", "Xorg", "bas"}},
        {kCpu, false, {"zsh", "Xorg", "bash", "bas"}},
        {kCpu, true, {"bas", "bash", "Xorg", "zsh"}},
        {ProcessTable::kColumnCount, true, {"bas", "bash", "Xorg", "zsh"}},  // no such column: nothing changes
    };
    for (const Click& c : clicks) {
        table.sortBy(c.column);
        table.show(source, "");
        SCOPED_TRACE(c.column);
        EXPECT_EQ(table.sortAscending(), c.ascending);
        EXPECT_EQ(names(table.shown()), c.shown);
    }
}

TEST(ProcessTable, SortsEveryRowBeforeTheCut) {
    const std::vector<ProcessUsage> table = {
        process_row(30, "bash", "root", 10, 3),   process_row(10, "Xorg", "alice", 300, 50), process_row(20, "bas", "bob", 2048, 0.5),
        process_row(40, "zsh", "Zed", 1, 120),    process_row(50, "Bash", "bob", 10, 3),
    };
    struct Case {
        std::size_t column;
        bool ascending;
        std::size_t limit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {kName, true, 9, {"bas", "bash", "Bash", "Xorg", "zsh"}},   // case ignored; equal names by pid
        {kName, false, 9, {"zsh", "Xorg", "bash", "Bash", "bas"}},  // a proper prefix last
        {kUser, true, 9, {"Xorg", "bas", "Bash", "bash", "zsh"}},   // alice, bob (pids 20, 50), root, Zed
        {kPid, true, 9, {"Xorg", "bas", "bash", "zsh", "Bash"}},
        {kPid, false, 9, {"Bash", "zsh", "bash", "bas", "Xorg"}},
        {kMemory, false, 2, {"bas", "Xorg"}},  // the idle process holding most memory is not cut away
        {kCpu, false, 3, {"zsh", "Xorg", "bash"}},  // bash and Bash tie: the lower pid first
        {kCpu, true, 9, {"bas", "bash", "Bash", "Xorg", "zsh"}},
        {9, true, 2, {"bash", "Xorg"}},  // an unknown column orders nothing
    };
    ProcessTable picker;
    for (const Case& c : cases) {
        EXPECT_EQ(names(table, picker.pick(table, c.column, c.ascending, "", c.limit)), c.expected)
            << "column " << c.column << (c.ascending ? " ascending" : " descending");
    }
    EXPECT_TRUE(picker.pick({}, kCpu, false, "", 20).empty());
}

TEST(ProcessTable, SearchLooksAtNameCommandLineAndPidIgnoringCase) {
    const ProcessUsage portal =
        process_row(4242, "xdg-desktop-portal-gtk", "guest", 20, 0, "/usr/libexec/xdg-desktop-portal-gtk --replace");
    const ProcessUsage german = process_row(77, "Überwachung", "guest", 1, 0, "");
    const ProcessUsage garbled = process_row(78, "odd", "guest", 1, 0, "odd \xff\xfe --Flag");
    struct Case {
        const ProcessUsage* process;
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {&portal, "", true},         {&portal, "PORTAL-GTK", true}, {&portal, "--REPL", true},
        {&portal, "libexec", true},  {&portal, "424", true},        {&portal, "4243", false},
        {&portal, "gnome", false},   {&german, "üBER", true},       {&german, "uber", false},
        {&garbled, "-flag", true},  // bytes that are no text around it
    };
    for (const Case& c : cases) EXPECT_EQ(process_matches(*c.process, c.query), c.found) << c.query;

    // The search narrows the rows before they are sorted and cut.
    const std::vector<ProcessUsage> table = {portal, german, garbled, process_row(5, "portald", "root", 1, 9)};
    ProcessTable picker;
    EXPECT_EQ(names(table, picker.pick(table, kCpu, false, "Portal", 1)), (std::vector<std::string>{"portald"}));
    EXPECT_EQ(names(table, picker.pick(table, kName, true, "portal", 9)),
              (std::vector<std::string>{"portald", "xdg-desktop-portal-gtk"}));
}

TEST(ProcessTable, MemoryTextSwitchesToGigabytesAt1024) {
    const std::pair<double, const char*> rows[] = {
        {0, "0M"}, {0.4, "0M"}, {1023, "1023M"}, {1024, "1.0G"}, {1536, "1.5G"}, {10 * 1024 + 51.2, "10.1G"},
    };
    for (const auto& [mib, text] : rows) EXPECT_EQ(process_memory_text(mib), text) << mib;
}

}  // namespace
