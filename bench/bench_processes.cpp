// Process scans on the real /proc: the process table with ~2000 extra idle
// processes beside procps top over the same processes, and the AMD DRM-client
// scan with one process holding ~20,000 open files. Both sets of children are
// started per benchmark run and reaped when it ends.
//
// What each added process costs a scan: (time at 2000 - time at 0) divided by
// the difference of the "processes" counters, for BM_ProcessTable's CPU time
// and for BM_TopBatch's (top's own CPU time, which is its manual time).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "metrics/GPUService.h"
#include "platform/KernelFiles.h"
#include "metrics/ProcessService.h"

namespace {

/// Children that wait in pause() until killed; reaped on destruction.
class IdleChildren {
public:
    IdleChildren(int count, int openFiles = 0) {
        for (int i = 0; i < count; ++i) {
            int ready[2];
            if (::pipe(ready) != 0) break;
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                if (openFiles > 0) hold_files(openFiles);
                char done = 1;
                (void)!::write(ready[1], &done, 1);
                for (;;) ::pause();
            }
            ::close(ready[1]);
            if (pid > 0) {
                char done;
                (void)!::read(ready[0], &done, 1);  // wait until its files are open
                pids_.push_back(pid);
            }
            ::close(ready[0]);
        }
    }
    ~IdleChildren() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    IdleChildren(const IdleChildren&) = delete;
    IdleChildren& operator=(const IdleChildren&) = delete;

    std::size_t size() const { return pids_.size(); }

private:
    static void hold_files(int count) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (int i = 0; i < count; ++i)
            if (::open("/dev/null", O_RDONLY) < 0) break;
    }

    std::vector<pid_t> pids_;
};

// Ranges beside the median when run with --benchmark_repetitions.
void with_range(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

std::size_t count_processes() {
    std::size_t n = 0;
    for (const std::string& entry : kernel::list_dir("/proc"))
        if (!entry.empty() && entry[0] >= '0' && entry[0] <= '9') ++n;
    return n;
}

// The process table as the slow timer takes it.
void BM_ProcessTable(benchmark::State& state) {
    IdleChildren children(static_cast<int>(state.range(0)));
    ProcessService service;
    const std::size_t processes = count_processes();
    for (auto _ : state) benchmark::DoNotOptimize(service.getProcesses());
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessTable)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(with_range);

// The same scan as the program runs it: one every five seconds, on caches that the rest of the machine
// has had time to take back (BM_ProcessTable's back-to-back scans find everything warm). Six scans, CPU
// time of the scanning thread; the waits are not timed.
void BM_ProcessTablePaced(benchmark::State& state) {
    IdleChildren children(static_cast<int>(state.range(0)));
    ProcessService service;
    const std::size_t processes = count_processes();
    benchmark::DoNotOptimize(service.getProcesses());  // the first scan also reads every command line
    for (auto _ : state) {
        state.PauseTiming();
        ::sleep(5);
        state.ResumeTiming();
        benchmark::DoNotOptimize(service.getProcesses());
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ProcessTablePaced)->Arg(0)->Iterations(6)->Unit(benchmark::kMillisecond)->Apply(with_range);

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// For comparison, in the same run and over the same processes: one batch frame of procps top,
// timed by its own CPU time (user and system, from the rusage of the reaped child).
void BM_TopBatch(benchmark::State& state) {
    IdleChildren children(static_cast<int>(state.range(0)));
    const std::size_t processes = count_processes();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char top[] = "top";
    char batch[] = "-b";
    char frames[] = "-n";
    char one[] = "1";
    char* argv[] = {top, batch, frames, one, nullptr};
    char* env[] = {nullptr};
    for (auto _ : state) {
        rusage before{};
        ::getrusage(RUSAGE_CHILDREN, &before);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, "top", &actions, nullptr, argv, env) != 0) {
            state.SkipWithError("top could not be started");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        rusage after{};
        ::getrusage(RUSAGE_CHILDREN, &after);
        state.SetIterationTime(seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                               seconds(before.ru_stime));
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_TopBatch)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(with_range);

// The kernel's share alone: listing /proc and reading each stat and status file.
void BM_ProcessFilesOnly(benchmark::State& state) {
    IdleChildren children(static_cast<int>(state.range(0)));
    const std::size_t processes = count_processes();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& entry : kernel::list_dir("/proc")) {
            if (entry.empty() || entry[0] < '0' || entry[0] > '9') continue;
            bytes += kernel::first_line("/proc/" + entry + "/stat").size();
            kernel::for_each_line("/proc/" + entry + "/status", [&](std::string_view line) {
                bytes += line.size();
                return !line.starts_with("Uid:");
            });
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessFilesOnly)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(with_range);

// The table's own parsing of one process: its stat line and its status file.
void BM_ParseOneProcess(benchmark::State& state) {
    const std::string stat = kernel::first_line("/proc/self/stat");
    std::vector<std::string> status;
    kernel::for_each_line("/proc/self/status", [&](std::string_view line) {
        status.emplace_back(line);
        return true;
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(proc_parse::parse_stat_line(stat));
        for (const std::string& line : status)
            if (proc_parse::parse_status_uid(line)) break;
    }
}
BENCHMARK(BM_ParseOneProcess)->Apply(with_range);

// The AMD DRM-client scan over all of /proc, one process holding many files.
void BM_AmdClientScan(benchmark::State& state) {
    IdleChildren holder(1, static_cast<int>(state.range(0)));
    GPUService service;
    const GPUInfo amd{GPUVendor::AMD, "AMD GPU", "/sys/class/drm/card0/device"};
    for (auto _ : state) benchmark::DoNotOptimize(service.readAMD(amd, true));
}
BENCHMARK(BM_AmdClientScan)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(with_range);

// For comparison: the same scan opening the fdinfo file of every descriptor.
void BM_AmdClientScanEveryFdinfo(benchmark::State& state) {
    IdleChildren holder(1, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::uint64_t found = 0;
        for (const std::string& entry : kernel::list_dir("/proc")) {
            if (entry.empty() || entry[0] < '0' || entry[0] > '9') continue;
            const std::string base = "/proc/" + entry;
            for (const std::string& fd : kernel::list_dir(base + "/fd")) {
                gpu_parse::DrmMemory memory;
                kernel::for_each_line(base + "/fdinfo/" + fd, [&](std::string_view line) {
                    gpu_parse::add_fdinfo_line(line, memory);
                    return true;
                });
                if (memory.found) {
                    found += memory.vramKiB + memory.gttKiB;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AmdClientScanEveryFdinfo)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(with_range);

}  // namespace
