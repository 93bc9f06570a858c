#include "metrics/ProcessService.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MetricsTestSupport.h"

using metrics_test::fixture;
using metrics_test::RootGuard;
using metrics_test::TempTree;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// A stat line as the kernel writes it, with the fields the table reads.
std::string stat_line(int pid, const std::string& comm, unsigned long long utime, unsigned long long stime,
                      unsigned long long starttime, long long rss) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "%d (%s) S 1 %d %d 0 -1 4194560 100 0 0 0 %llu %llu 0 0 20 0 1 0 %llu 12345678 %lld "
                  "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0\n",
                  pid, comm.c_str(), pid, pid, utime, stime, starttime, rss);
    return line;
}

std::string status_text(const std::string& name, unsigned uid) {
    const std::string id = std::to_string(uid);
    return "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t" + id + "\t" + id + "\t" + id + "\t" + id +
           "\nGid:\t0\t0\t0\t0\n";
}

void write_process(const TempTree& tree, int pid, const std::string& comm, unsigned uid, unsigned long long ticks,
                   unsigned long long starttime = 100) {
    const std::string dir = "/proc/" + std::to_string(pid);
    tree.write(dir + "/stat", stat_line(pid, comm, ticks, 0, starttime, 256));
    tree.write(dir + "/status", status_text(comm, uid));
}

const ProcessUsage* find_row(const std::vector<ProcessUsage>& rows, int pid) {
    for (const ProcessUsage& row : rows)
        if (row.pid == pid) return &row;
    return nullptr;
}

std::vector<int> pids(const std::vector<ProcessUsage>& rows) {
    std::vector<int> out;
    for (const ProcessUsage& row : rows) out.push_back(row.pid);
    return out;
}

/// Children that spin on the CPU until the test ends, however it ends.
class BusyChild {
public:
    explicit BusyChild(int threads) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        volatile unsigned long spin = 0;
        for (int i = 1; i < threads; ++i)
            std::thread([&spin] {
                for (;;) spin = spin + 1;
            }).detach();
        for (;;) spin = spin + 1;
    }
    ~BusyChild() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    BusyChild(const BusyChild&) = delete;
    BusyChild& operator=(const BusyChild&) = delete;

    pid_t pid() const { return pid_; }
    /// CPU time the child has used, read from its own CPU clock (not from /proc).
    double cpuSeconds() const {
        clockid_t clock;
        timespec ts{};
        if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return -1;
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

private:
    pid_t pid_ = -1;
};

struct PsRow {
    std::string comm;
    std::string user;
    long rssKiB;
};

/// pid -> row as ps reports it; comm last, as it may hold blanks.
std::map<int, PsRow> ps_table() {
    std::map<int, PsRow> rows;
    FILE* pipe = ::popen("ps -eo pid=,rss=,ruser:64=,comm= 2>/dev/null", "r");
    if (!pipe) return rows;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        int pid = 0;
        long rss = 0;
        char user[128] = {};
        int consumed = 0;
        if (std::sscanf(line, "%d %ld %127s %n", &pid, &rss, user, &consumed) < 3) continue;
        std::string comm = line + consumed;
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) comm.pop_back();
        rows[pid] = {comm, user, rss};
    }
    ::pclose(pipe);
    return rows;
}

}  // namespace

TEST(ProcParse, StatLines) {
    const std::string line = stat_line(42, "a) b", 250, 30, 9001, 2560);
    auto fields = proc_parse::parse_stat_line(line);
    ASSERT_TRUE(fields);
    // the name runs from the first '(' to the last ')'
    EXPECT_EQ(fields->name, "a) b");
    EXPECT_EQ(fields->utime, 250u);
    EXPECT_EQ(fields->stime, 30u);
    EXPECT_EQ(fields->starttime, 9001u);
    EXPECT_EQ(fields->rss, 2560);

    EXPECT_EQ(proc_parse::parse_stat_line(stat_line(812, "(sd-pam)", 0, 0, 1, 1))->name, "(sd-pam)");
    EXPECT_EQ(proc_parse::parse_stat_line(stat_line(7, "Web Content (x)", 0, 0, 1, 1))->name, "Web Content (x)");
    EXPECT_EQ(proc_parse::parse_stat_line(stat_line(7, "", 0, 0, 1, 1))->name, "");
    // A name may hold a newline, and a ")" followed by what looks like the next fields.
    const std::string odd = stat_line(7, "a\n) S 1 2", 250, 30, 9001, 2560);
    fields = proc_parse::parse_stat_line(odd);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->name, "a\n) S 1 2");
    EXPECT_EQ(fields->state, 'S');
    EXPECT_EQ(fields->starttime, 9001u);

    EXPECT_FALSE(proc_parse::parse_stat_line(""));
    EXPECT_FALSE(proc_parse::parse_stat_line("4300 (truncated S 1 4300"));
    EXPECT_FALSE(proc_parse::parse_stat_line("4300 truncated) S 1 4300"));
    EXPECT_FALSE(proc_parse::parse_stat_line("4300 (short) S 1 2 3 4 5 6 7 8 9 10 11 12"));  // no rss
    EXPECT_FALSE(proc_parse::parse_stat_line("4300 (bad) S 1 2 3 4 5 6 7 8 9 10 x 12 13 14 15 16 17 18 19 20 21"));
}

TEST(ProcParse, StatusAndPasswdLines) {
    EXPECT_EQ(proc_parse::parse_status_uid("Uid:\t1000\t0\t0\t0"), 1000u);  // the real id comes first
    EXPECT_EQ(proc_parse::parse_status_uid("Uid:   65534 65534 65534 65534"), 65534u);
    EXPECT_EQ(proc_parse::parse_status_uid("Gid:\t1000\t1000\t1000\t1000"), std::nullopt);
    EXPECT_EQ(proc_parse::parse_status_uid("Uid:\tx"), 0u);

    EXPECT_EQ(proc_parse::passwd_name_for("guest:x:1000:1000::/home/guest:/bin/sh", "1000"), "guest");
    EXPECT_EQ(proc_parse::passwd_name_for("builder:x:10000:10000::/home/builder:/bin/sh", "1000"), std::nullopt);
    EXPECT_EQ(proc_parse::passwd_name_for("guest:x:1000:1000::/home/guest:/bin/sh", "100"), std::nullopt);
    EXPECT_EQ(proc_parse::passwd_name_for("odd:x:1000", "1000"), std::nullopt);  // needs a third ':'
    EXPECT_EQ(proc_parse::passwd_name_for("+::::::", ""), "+");
}

TEST(ProcParse, WholeNamesWhereCommIsCut) {
    using namespace std::string_literals;
    struct Row {
        const char* rule;
        std::string comm;
        std::string cmdline;  // raw, NUL-separated
        const char* name;
    };
    const Row rows[] = {
        {"cut comm, path in the first word", "xdg-desktop-por", "/usr/libexec/xdg-desktop-portal-gtk\0"s,
         "xdg-desktop-portal-gtk"},
        {"cut comm, bare first word", "ayatana-indicat", "ayatana-indicator-messages-service\0--x\0"s,
         "ayatana-indicator-messages-service"},
        {"a path with blanks", "xdg-desktop-por", "/opt/My Apps/xdg-desktop-portal-gtk\0"s, "xdg-desktop-portal-gtk"},
        {"rewritten into one text, the program first", "gsd-housekeepin", "/usr/libexec/gsd-housekeeping --verbose"s,
         "gsd-housekeeping"},
        {"rewritten, another program first", "panel-2-indicat",
         "/usr/lib/xfce4/panel/wrapper-2.0 /usr/lib/panel-2-indicator-plugin 6"s, "panel-2-indicat"},
        {"another program first", "panel-2-indicat",
         "/usr/lib/xfce4/panel/wrapper-2.0\0/usr/lib/xfce4/panel/plugins/libindicator-plugin.so\0"s,
         "panel-2-indicat"},
        {"comm shorter than 15: kept", "bash", "/usr/bin/bash-static\0"s, "bash"},
        {"the first word does not start with comm", "Web Content (x)", "/usr/lib/firefox-esr/firefox-esr\0"s,
         "Web Content (x)"},
        {"only the first word counts", "xdg-desktop-por", "python3\0/usr/bin/xdg-desktop-portal-x\0"s,
         "xdg-desktop-por"},
        {"kernel thread or zombie: no command line", "kworker/u16:2-e", "", "kworker/u16:2-e"},
    };
    for (const Row& r : rows) EXPECT_EQ(proc_parse::whole_name(r.comm, r.cmdline), r.name) << r.rule;

    EXPECT_EQ(proc_parse::command_line_text("/sbin/init\0splash\0"s), "/sbin/init splash");
    EXPECT_EQ(proc_parse::command_line_text("a\0\0b\0"s), "a  b");  // an empty argument stays
    EXPECT_EQ(proc_parse::command_line_text("set by the program"), "set by the program");
    EXPECT_EQ(proc_parse::command_line_text(""), "");
}

TEST(ProcParse, CpuShare) {
    using T = ProcessService::ProcTime;
    struct Row {
        const char* rule;
        std::optional<T> previous;
        T current;
        std::int64_t ticksPerSecond;
        double elapsed;
        double expected;
    };
    const Row rows[] = {
        {"250 ticks in 2.5 s at 100 Hz: one CPU", T{100, 50, 7}, T{300, 100, 7}, 100, 2.5, 100},
        {"two CPUs busy", T{0, 0, 7}, T{400, 100, 7}, 100, 2.5, 200},
        {"not seen before", std::nullopt, T{300, 100, 7}, 100, 2.5, 0},
        {"no time elapsed", T{0, 0, 7}, T{300, 100, 7}, 100, 0, 0},
        {"pid reused: another start time", T{9000, 900, 7}, T{30, 10, 5000}, 100, 2.5, 0},
        {"pid reused, counters larger", T{1, 1, 7}, T{300, 100, 5000}, 100, 2.5, 0},
        {"counters went back", T{500, 0, 7}, T{400, 0, 7}, 100, 2.5, 0},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(proc_parse::cpu_percent(row.previous ? &*row.previous : nullptr, row.current,
                                                 row.ticksPerSecond, row.elapsed),
                         row.expected)
            << row.rule;
    }
}

TEST(ProcessService, RowsFromAFixtureTree) {
    RootGuard root(fixture("processes"));
    ProcessService service;
    auto [all, mine] = service.getProcesses();

    struct Expected {
        int pid;
        const char* name;
        const char* user;
        unsigned uid;
        const char* comm;
        const char* commandLine;
    };
    const Expected expected[] = {
        {1, "systemd", "root", 0, "systemd", "/sbin/init splash"},
        {17, "kworker/u16:2-e", "root", 0, "kworker/u16:2-e", ""},  // a kernel thread keeps its comm
        {812, "(sd-pam)", "guest", 1000, "(sd-pam)", ""},
        {2301, "Web Content (x)", "guest", 1000, "Web Content (x)", "/usr/lib/firefox-esr/firefox-esr -contentproc -childID 1"},
        {4100, "guest-daemon", "1001", 1001, "guest-daemon", ""},  // not in passwd: the id itself
        {4200, "hidden", "root", 0, "hidden", ""},                 // no status file: uid 0
        {4500, "xdg-desktop-portal-gtk", "guest", 1000, "xdg-desktop-por", "/usr/libexec/xdg-desktop-portal-gtk"},
        {4600, "two\nlines) S 1", "guest", 1000, "two\nlines) S 1", ""},  // the stat file's first line ends in it
    };
    // 4300 (cut short) and 4400 (empty) are left out; "self" is no pid
    std::vector<int> got = pids(all);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{1, 17, 812, 2301, 4100, 4200, 4500, 4600}));
    std::vector<int> expectedMine;
    for (const Expected& e : expected) {
        const ProcessUsage* row = find_row(all, e.pid);
        ASSERT_TRUE(row) << e.pid;
        EXPECT_EQ(row->name, e.name);
        EXPECT_EQ(row->user, e.user) << e.pid;
        EXPECT_EQ(row->uid, e.uid) << e.pid;
        EXPECT_EQ(row->comm, e.comm) << e.pid;
        EXPECT_EQ(row->commandLine, e.commandLine) << e.pid;
        EXPECT_EQ(row->cpu, 0) << "the same counters as the baseline";
        if (e.uid == ::getuid()) expectedMine.push_back(e.pid);
    }
    // 2560 pages of 4 KiB are 10 MiB
    EXPECT_DOUBLE_EQ(find_row(all, 2301)->memoryMiB, 2560.0 * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0);
    got = pids(mine);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expectedMine);
}

TEST(ProcessService, UserNamesAreLookedUpOnceAndCached) {
    TempTree tree;
    RootGuard root(tree.root());
    tree.write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\nguest:x:1000:1000::/home/guest:/bin/sh\n");
    ProcessService service;
    EXPECT_EQ(service.getUserName(1000), "guest");
    EXPECT_EQ(service.getUserName(1001), "1001");
    tree.write("/etc/passwd", "renamed:x:1000:1000::/home/guest:/bin/sh\nnew:x:1001:1001::/:/bin/sh\n");
    EXPECT_EQ(service.getUserName(1000), "guest");
    EXPECT_EQ(service.getUserName(1001), "1001");
    EXPECT_EQ(service.getUserName(0), "0");  // first asked now, and root is gone from the file
    tree.remove("/etc/passwd");
    EXPECT_EQ(service.getUserName(1002), "1002");
}

TEST(ProcessService, SecondSampleShowsCpuSharesSinceTheFirst) {
    TempTree tree;
    RootGuard root(tree.root());
    const unsigned me = ::getuid();
    const long hz = ::sysconf(_SC_CLK_TCK);
    write_process(tree, 10, "steady", me, 1000);
    write_process(tree, 11, "ends", me, 1000);
    write_process(tree, 12, "reused", me, 5000, 100);

    const auto t0 = Clock::now();
    ProcessService service;
    const auto t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    write_process(tree, 10, "steady", me, 1000 + static_cast<unsigned long long>(hz));  // one second of CPU
    tree.remove("/proc/11");
    write_process(tree, 12, "reused", me, 40, 900);  // a new process under the same pid
    write_process(tree, 13, "new", me, 777);
    const auto t2 = Clock::now();
    auto [all, mine] = service.getProcesses();
    const auto t3 = Clock::now();

    EXPECT_EQ(pids(all), pids(mine));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].pid, 10);
    // elapsed time is somewhere between t2 - t1 and t3 - t0
    EXPECT_GE(all[0].cpu, 100.0 / seconds(t3 - t0));
    EXPECT_LE(all[0].cpu, 100.0 / seconds(t2 - t1));
    EXPECT_EQ(find_row(all, 12)->cpu, 0);
    EXPECT_EQ(find_row(all, 13)->cpu, 0);
    EXPECT_FALSE(find_row(all, 11));

    // pid 11 is forgotten: back under that pid later, it starts at 0
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write_process(tree, 11, "ends", me, 5000);
    EXPECT_EQ(find_row(service.getProcesses().first, 11)->cpu, 0);
    // no /proc at all: two empty lists
    tree.remove("/proc");
    auto [none, noneMine] = service.getProcesses();
    EXPECT_TRUE(none.empty() && noneMine.empty());
}

TEST(ProcessService, TablesHoldEveryProcessBusiestFirst) {
    TempTree tree;
    RootGuard root(tree.root());
    const unsigned me = ::getuid();
    const unsigned other = me + 1;
    for (int i = 0; i < 30; ++i) write_process(tree, 100 + i, "p" + std::to_string(i), i < 25 ? other : me, 0);
    ProcessService service;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // pid 100 + i gains 100 + 10 i ticks (other users') or a few (own, fewer
    // than any other's); 100 to 104 gain nothing and tie at 0, in pid order
    for (int i = 5; i < 30; ++i)
        write_process(tree, 100 + i, "p" + std::to_string(i), i < 25 ? other : me,
                      static_cast<unsigned long long>(i < 25 ? 100 + 10 * i : i - 24));
    const std::uint64_t before = service.sampleCount();
    auto [all, mine] = service.getProcesses();
    EXPECT_EQ(service.sampleCount(), before + 1);

    std::vector<int> expectedAll;
    for (int i = 24; i >= 5; --i) expectedAll.push_back(100 + i);
    for (int i = 29; i >= 25; --i) expectedAll.push_back(100 + i);
    for (int i = 0; i < 5; ++i) expectedAll.push_back(100 + i);
    EXPECT_EQ(pids(all), expectedAll);
    EXPECT_EQ(pids(mine), (std::vector<int>{129, 128, 127, 126, 125}));
}

TEST(ProcessService, CommandLineIsReadAgainOnlyForANewProcessOrAnExec) {
    using namespace std::string_literals;
    TempTree tree;
    RootGuard root(tree.root());
    const unsigned me = ::getuid();
    write_process(tree, 10, "sh", me, 0, 100);
    tree.write("/proc/10/cmdline", "sh\0-c\0long-running-job\0"s);
    ProcessService service;
    ASSERT_EQ(find_row(service.getProcesses().first, 10)->commandLine, "sh -c long-running-job");

    // The same process: what it wrote into its arguments since is not read again.
    tree.write("/proc/10/cmdline", "sh: rewritten\0"s);
    EXPECT_EQ(find_row(service.getProcesses().first, 10)->commandLine, "sh -c long-running-job");
    // After an exec the kernel gives it a new comm (the program's file name).
    write_process(tree, 10, "build-everythin", me, 0, 100);
    tree.write("/proc/10/cmdline", "/opt/bin/build-everything\0--all\0"s);
    const ProcessUsage execed = *find_row(service.getProcesses().first, 10);
    EXPECT_EQ(execed.name, "build-everything");
    EXPECT_EQ(execed.comm, "build-everythin");
    EXPECT_EQ(execed.commandLine, "/opt/bin/build-everything --all");
    // A new process under the same pid has another start time.
    write_process(tree, 10, "build-everythin", me, 0, 900);
    tree.write("/proc/10/cmdline", "/opt/bin/build-everything-else\0"s);
    EXPECT_EQ(find_row(service.getProcesses().first, 10)->name, "build-everything-else");
}

TEST(ProcessService, AgreesWithPsOnThisMachine) {
    ProcessService service;
    std::map<int, PsRow> before = ps_table();
    auto [all, mine] = service.getProcesses();
    std::map<int, PsRow> after = ps_table();
    ASSERT_FALSE(before.empty()) << "ps gave no output";

    int compared = 0;
    for (const ProcessUsage& row : all) {
        auto b = before.find(row.pid);
        auto a = after.find(row.pid);
        if (b == before.end() || a == after.end() || a->second.comm != b->second.comm) continue;  // did not live through
        // The kernel renames its workers as they take up work ("kworker/u60:1+events_unbound", then
        // "-ext4-rsv-conversion"), also back and forth between the two ps readings.
        if (b->second.comm.starts_with("kworker/")) continue;
        // A process whose memory moved between the two ps readings (a test or
        // a compiler running beside us) may have been anywhere in between.
        const double steadySlack = std::max(1024.0, static_cast<double>(b->second.rssKiB) * 0.01);
        if (std::abs(static_cast<double>(a->second.rssKiB) - static_cast<double>(b->second.rssKiB)) > steadySlack)
            continue;
        ++compared;
        EXPECT_EQ(row.comm, b->second.comm) << row.pid;
        EXPECT_TRUE(row.name.starts_with(row.comm)) << row.pid << " " << row.name;
        EXPECT_EQ(row.user, b->second.user) << row.pid;
        // stat's rss is the kernel's per-CPU cached page count, ps may read the
        // exact sum: for a busy process they differ by some hundred pages
        const double kib = row.memoryMiB * 1024;
        const double low = static_cast<double>(std::min(a->second.rssKiB, b->second.rssKiB));
        const double high = static_cast<double>(std::max(a->second.rssKiB, b->second.rssKiB));
        // The kernel keeps RSS in per-CPU counters that are folded in batches of
        // up to 64 pages per CPU: stat may trail the precise sum by that much.
        const double batchKiB = 64.0 * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0 *
                                static_cast<double>(::sysconf(_SC_NPROCESSORS_CONF));
        const double slack = std::max({1024.0, high * 0.01, batchKiB});
        EXPECT_GE(kib, low - slack) << row.pid;
        EXPECT_LE(kib, high + slack) << row.pid << " " << row.name << " ps " << b->second.rssKiB << "/" << a->second.rssKiB;
    }
    EXPECT_GE(compared, 10);
}

// A child whose comm holds a newline and a ")", as prctl(PR_SET_NAME) lets any program name itself.
TEST(ProcessService, ANameWithANewlineIsListedAndCanBeSignalled) {
    const char name[] = "mdt\n) R 1 x";  // 12 bytes: the kernel keeps up to 15
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::prctl(PR_SET_NAME, name);
        for (;;) ::pause();
    }
    std::optional<ProcessIdentity> picked;
    for (int i = 0; i < 200 && !(picked && picked->name == name); ++i) {
        picked = read_process_identity(pid);
        if (!picked || picked->name != name) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ProcessService service;
    auto [all, mine] = service.getProcesses();
    const ProcessUsage* row = find_row(all, pid);
    const bool signalled = picked && signal_if_unchanged(*picked, SIGTERM) == 0;
    if (!signalled) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    ASSERT_TRUE(picked) << "the kill path reads its identity";
    EXPECT_EQ(picked->name, name);
    ASSERT_TRUE(row) << "the table lists it";
    EXPECT_EQ(row->comm, name);
    EXPECT_EQ(row->name, name);
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(ProcessService, BusyChildrenShowOneAndTwoCpus) {
    for (int threads : {1, 2}) {
        BusyChild child(threads);
        ASSERT_GT(child.pid(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the threads start
        // The child's own CPU clock read around each of the service's two scans: the scans read the
        // child somewhere inside [t0, t1] and [t2, t3], which bounds the figure they can give. That is
        // what the figure claims (percent of one CPU, so ~200 for two threads on two free CPUs); the
        // nominal 100 or 200 is not, on two cores shared with other tests.
        const double cpu0 = child.cpuSeconds();
        const auto t0 = Clock::now();
        ProcessService service;
        const double cpu1 = child.cpuSeconds();
        const auto t1 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double cpu2 = child.cpuSeconds();
        const auto t2 = Clock::now();
        auto [all, mine] = service.getProcesses();
        const double cpu3 = child.cpuSeconds();
        const auto t3 = Clock::now();

        const ProcessUsage* row = find_row(all, child.pid());
        ASSERT_TRUE(row) << "every process is listed";
        // Three clock ticks of slack per thread for the kernel's coarser counters.
        const double slack = 3 * threads * 100.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds(t2 - t1);
        EXPECT_GE(row->cpu, (cpu2 - cpu1) / seconds(t3 - t0) * 100 - slack) << threads << " thread(s)";
        EXPECT_LE(row->cpu, (cpu3 - cpu0) / seconds(t2 - t1) * 100 + slack) << threads << " thread(s)";
        EXPECT_GT(cpu2 - cpu1, 0.0) << threads << " thread(s)";
        EXPECT_TRUE(find_row(mine, child.pid()));
    }
}
