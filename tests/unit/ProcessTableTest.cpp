// The process pages' table: one column table (header, first direction, cell,
// sort key), the search, the sort before the cut, the header click rule, the
// selection that ends with its row, and a signalled process's row.

#include "metrics/ProcessTable.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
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
const std::size_t kCommand = ProcessTable::columnOf("header.command");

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
    ProcessUsage p = process_row(4242, "odd \xff\tname", "guest", 1536, 99.95, "/opt/odd --flag\t1");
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
        {"header.command", true, "/opt/odd --flag?1"},  // last: it takes the width the others leave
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
    EXPECT_EQ(ProcessTable::columns()[kCommand].cell(process_row(2, "kthreadd", "root", 0, 0)), "kthreadd")
        << "without a command line (a kernel thread, a zombie) the name stands for it";
}

// The page skips putting a row into words again where each column's text or figure is as before: a cell
// must read nothing of the row but that value. Each field of the row is changed in turn.
TEST(ProcessTable, ACellReadsNothingButItsColumnsTextOrFigure) {
    const ProcessUsage p = process_row(4242, "worker", "guest", 12, 3.5, "/usr/bin/worker --jobs 4");
    const std::function<void(ProcessUsage&)> changes[] = {
        [](ProcessUsage& q) { q.pid = 77; },          [](ProcessUsage& q) { q.name = "other"; },
        [](ProcessUsage& q) { q.user = "root"; },     [](ProcessUsage& q) { q.cpu = 42; },
        [](ProcessUsage& q) { q.memoryMiB = 900; },   [](ProcessUsage& q) { q.uid = 1234; },
        [](ProcessUsage& q) { q.comm = "kworker"; },  [](ProcessUsage& q) { q.commandLine.clear(); },
        [](ProcessUsage& q) { q.startTime = 999; },   [](ProcessUsage& q) { q.state = 'Z'; },
    };
    for (std::size_t n = 0; n < std::size(changes); ++n) {
        ProcessUsage q = p;
        changes[n](q);
        for (const ProcessColumn& column : ProcessTable::columns()) {
            const bool sameKey = column.text ? column.text(p) == column.text(q) : column.figure(p) == column.figure(q);
            if (sameKey) {
                EXPECT_EQ(column.cell(p), column.cell(q)) << column.titleKey << ", change " << n;
            }
        }
    }
}

TEST(ProcessTable, HeaderClicksSortEachColumnFromItsFirstDirectionThenFlip) {
    const std::vector<ProcessUsage> source = {
        process_row(30, "bash", "root", 10, 3), process_row(10, "Xorg", "alice", 300, 50, "Xorg :0"),
        process_row(20, "bas", "bob", 2048, 0.5, "zz"), process_row(40, "zsh", "Zed", 1, 120, "zsh -l"),
    };
    ProcessTable table;
    table.show(source, "", 1);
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
        {kCommand, true, {"bash", "Xorg", "zsh", "bas"}},  // bash (its name), Xorg :0, zsh -l, zz
        {ProcessTable::kColumnCount, true, {"bash", "Xorg", "zsh", "bas"}},  // no such column: nothing changes
    };
    for (const Click& c : clicks) {
        table.sortBy(c.column);
        table.show(source, "", 1);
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

// A selection lasts only while its row is shown: whatever took the row away, the bar must not act on a
// process the page no longer lists.
TEST(ProcessTable, TheSelectionEndsWhenItsRowLeavesThePage) {
    std::vector<ProcessUsage> source;
    for (int i = 0; i < 25; ++i) source.push_back(process_row(100 + i, ("proc-" + std::to_string(i)).c_str(), "guest", i, i));
    const ProcessUsage picked = source[20];  // proc-20: the fifth busiest
    struct Case {
        const char* rule;
        void (*change)(ProcessTable& table, std::vector<ProcessUsage>& rows, std::string& query);
        bool kept;
    };
    const Case cases[] = {
        {"a new sample still lists it", [](ProcessTable&, std::vector<ProcessUsage>& rows, std::string&) {
             rows[20].cpu = 7.5;  // new figures, the same process
         }, true},
        {"a search that still shows it", [](ProcessTable&, std::vector<ProcessUsage>&, std::string& q) { q = "PROC-2"; },
         true},
        {"a search that hides it", [](ProcessTable&, std::vector<ProcessUsage>&, std::string& q) { q = "proc-1"; }, false},
        {"a new order, in which it is the 21st row", [](ProcessTable& t, std::vector<ProcessUsage>&, std::string&) {
             t.sortBy(ProcessTable::columnOf("header.pid"));  // 100 ... 124: every row is listed
         }, true},
        {"the process gone", [](ProcessTable&, std::vector<ProcessUsage>& rows, std::string&) {
             rows.erase(rows.begin() + 20);
         }, false},
        {"its pid now another process's", [](ProcessTable&, std::vector<ProcessUsage>& rows, std::string&) {
             rows[20].startTime += 1;
         }, false},
        {"its pid now another program (an exec)", [](ProcessTable&, std::vector<ProcessUsage>& rows, std::string&) {
             rows[20].comm = "bash";
         }, false},
    };
    for (const Case& c : cases) {
        ProcessTable table;
        std::vector<ProcessUsage> rows = source;
        std::string query;
        table.show(rows, query, 1);
        ASSERT_TRUE(table.select(picked)) << c.rule;
        EXPECT_EQ(table.selectedRow(), 4) << c.rule;
        c.change(table, rows, query);
        table.show(rows, query, 2);
        EXPECT_EQ(table.selected() != nullptr, c.kept) << c.rule;
        EXPECT_EQ(table.selectedRow() >= 0, c.kept) << c.rule;
    }

    ProcessTable table;
    table.show(source, "", 1);
    EXPECT_TRUE(table.select(source[0])) << "proc-0, the least busy of 25, is listed and can be selected";
    EXPECT_EQ(table.selectedRow(), 24);
    EXPECT_FALSE(table.select(process_row(999, "gone", "guest", 1, 1))) << "a process the table does not list";
    EXPECT_EQ(table.selected(), nullptr);
    EXPECT_EQ(table.signalSelected(SIGKILL), ESRCH) << "no selection, no signal";
}

// A real child: the signal reaches it, its row goes at once and stays away while it is a zombie.
TEST(ProcessTable, ASignalledProcessLeavesTheRowsAtOnceAndItsZombieStaysAway) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (;;) ::pause();
    }
    std::optional<ProcessIdentity> identity;
    for (int i = 0; i < 200 && !identity; ++i) identity = read_process_identity(pid);
    ASSERT_TRUE(identity);
    ProcessUsage child = process_row(pid, identity->name.c_str(), "guest", 1, 5);
    child.comm = identity->name;
    child.startTime = identity->startTime;
    child.state = 'S';
    const std::vector<ProcessUsage> before = {process_row(1, "init", "root", 1, 9), child,
                                              process_row(2, "other", "root", 1, 1)};
    ProcessTable table;
    table.show(before, "", 1);
    ASSERT_TRUE(table.select(child));
    EXPECT_EQ(table.signalSelected(SIGKILL), 0);
    EXPECT_EQ(table.selected(), nullptr);
    EXPECT_EQ(names(table.shown()), (std::vector<std::string>{"init", "other"})) << "gone at once";
    table.show(before, "", 1);
    EXPECT_EQ(names(table.shown()), (std::vector<std::string>{"init", "other"})) << "the same sample again";

    std::vector<ProcessUsage> zombie = before;
    zombie[1].state = 'Z';
    zombie[1].memoryMiB = 0;
    table.show(zombie, "", 2);
    EXPECT_EQ(names(table.shown()), (std::vector<std::string>{"init", "other"})) << "its zombie is not listed";
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Reaped and gone: a later process under the same pid is listed as any other.
    table.show({before[0], before[2]}, "", 3);
    std::vector<ProcessUsage> reused = before;
    reused[1].startTime += 100;
    table.show(reused, "", 4);
    EXPECT_EQ(table.shown().size(), 3u);
}

// A process that ignores SIGTERM lives on: it is away until the next sample, then listed again.
TEST(ProcessTable, AProcessThatOutlivesItsSignalComesBackWithTheNextSample) {
    // The child inherits the ignored disposition, with no moment in which SIGTERM would end it.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    ::sigaction(SIGTERM, &previous, nullptr);
    ASSERT_GE(pid, 0);
    std::optional<ProcessIdentity> identity;
    for (int i = 0; i < 200 && !identity; ++i) identity = read_process_identity(pid);
    ASSERT_TRUE(identity);
    ProcessUsage child = process_row(pid, identity->name.c_str(), "guest", 1, 5);
    child.comm = identity->name;
    child.startTime = identity->startTime;
    child.state = 'S';
    ProcessTable table;
    table.show({child}, "", 1);
    ASSERT_TRUE(table.select(child));
    EXPECT_EQ(table.signalSelected(SIGTERM), 0);
    EXPECT_TRUE(table.shown().empty());
    table.show({child}, "", 2);
    EXPECT_EQ(table.shown().size(), 1u) << "still running, so listed again";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
