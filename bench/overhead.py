#!/usr/bin/python3
"""What Meridot costs as a whole program, in the headless desktop.

Label only: Meridot is started as a session starts it (no mount namespace:
it takes the real lock, so the run stops when the user's own Meridot runs)
beside xfwm4 and the panel, the time from start to its item's registration is
taken, and, with its popup closed, after a warm-up its CPU time is taken over
a window and given as a share of one core, with its resident memory at the
end. The run is repeated (--runs) and the median and range are printed.

First client: Meridot alone on a fresh display (no window manager, no panel,
so no other toolkit client came first), its resident memory after five
seconds: where GTK would bring up OpenGL if Meridot let it.

Process page: with --processes extra idle processes in the system, the "All
Processes" page is opened through the indicator's menu and the CPU time of
several 5 s scans is divided by the scans and by the processes in /proc. The
same is done without the extra processes; the difference, divided by the
extra processes, is what each process adds to a scan (the page's own
redraws, which do not grow with the processes, drop out).

CPU time is read two ways, in nanoseconds (utime and stime in /proc/PID/stat
are clock ticks, far too coarse here):
- the process's CPU-time clock (clock_getcpuclockid): the kernel's sum over
  all threads, those that ended during the window included. This is the
  figure.
- the first field of /proc/PID/task/*/schedstat per thread, read at both ends
  of the window: a thread seen at both ends counts end - start, one that
  appears counts its whole end value, one that vanishes counts nothing (its
  last part cannot be read any more), so this sum can only fall short of the
  clock; it is printed beside it, by thread name, with the threads that came
  and went.

Run with /usr/bin/python3 (it has gi); the binary is build/Meridot unless
MERIDOT_BIN names another.
"""

import argparse
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
os.environ.setdefault("MERIDOT_BIN", os.path.join(ROOT, "build", "Meridot"))
# In a session the label directory (XDG_RUNTIME_DIR) is a tmpfs; the desktop
# keeps its runtime directory under this one, so it is put on a tmpfs too.
if os.access("/dev/shm", os.W_OK):
    os.environ.setdefault("MERIDOT_DESKTOP_TMP", "/dev/shm")

import desktop  # noqa: E402
import pages  # noqa: E402
import popup  # noqa: E402

SCAN_SECONDS = 5.0  # the slow timer's period
_libc = ctypes.CDLL(None, use_errno=True)


def cpu_clock(pid):
    """The clock id of the process's CPU time (all of its threads, living and ended)."""
    clock = ctypes.c_int()
    err = _libc.clock_getcpuclockid(pid, ctypes.byref(clock))
    if err:
        raise OSError(err, os.strerror(err))
    return clock.value


def thread_times(pid):
    """{tid: (name, nanoseconds on a CPU)} from each thread's comm and schedstat."""
    times = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "comm")) as f:
                name = f.read().strip()
            with open(os.path.join(base, tid, "schedstat")) as f:
                times[int(tid)] = (name, int(f.read().split()[0]))
        except (FileNotFoundError, ProcessLookupError):
            pass  # ended between the listing and the read
    return times


def process_count():
    return sum(1 for name in os.listdir("/proc") if name.isdigit())


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Window:
    """CPU time of one process between start() and stop()."""

    def __init__(self, pid):
        self.pid = pid
        self.clock = cpu_clock(pid)

    def start(self):
        self.threads0 = thread_times(self.pid)
        self.clock0 = time.clock_gettime_ns(self.clock)
        self.wall0 = time.monotonic_ns()

    def stop(self):
        self.wall = time.monotonic_ns() - self.wall0
        self.cpu = time.clock_gettime_ns(self.clock) - self.clock0
        threads1 = thread_times(self.pid)
        self.per_thread = {}
        for tid, (name, t) in threads1.items():
            used = t - self.threads0.get(tid, (name, 0))[1]
            self.per_thread[name] = self.per_thread.get(name, 0) + used
        self.schedstat = sum(self.per_thread.values())
        self.appeared = sorted(set(threads1) - set(self.threads0))
        self.vanished = sorted(self.threads0[tid][0] for tid in set(self.threads0) - set(threads1))
        self.threads = len(threads1)

    @property
    def share(self):
        """Percent of one core."""
        return 100.0 * self.cpu / self.wall

    def describe(self):
        threads = ", ".join("%s %.1f" % (name, t / 1e6) for name, t in sorted(self.per_thread.items()))
        return ("cpu %.1f ms over %.1f s (schedstat sum %.1f ms: %s; %d threads at the end, %d appeared, "
                "vanished: %s)" % (self.cpu / 1e6, self.wall / 1e9, self.schedstat / 1e6, threads, self.threads,
                                   len(self.appeared), ", ".join(self.vanished) or "none"))


def check_pid(proc):
    """proc.pid must be Meridot itself: unshare and sh exec into it, so nothing stands between."""
    binary = os.path.realpath(desktop.meridot_binary())
    exe = os.path.realpath("/proc/%d/exe" % proc.pid)
    if exe != binary:
        raise RuntimeError("pid %d runs %s, not %s" % (proc.pid, exe, binary))
    with open("/proc/%d/comm" % proc.pid) as f:
        comm = f.read().strip()
    children = []
    for tid in os.listdir("/proc/%d/task" % proc.pid):
        with open("/proc/%d/task/%s/children" % (proc.pid, tid)) as f:
            children += f.read().split()
    return comm, children


def stop_meridot(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def visit_page(d, proc, menu):
    """Opens a page through the menu and closes the popup again, as a panel does
    when its menu is opened."""
    item = d.find_item(proc.pid)
    d.click_menu(item, menu)
    if not desktop.wait_until(lambda: pages.popup_window(d, proc), 10):
        raise RuntimeError("the popup did not open for %r" % menu)
    time.sleep(1)
    popup.menu_about_to_show(d, item)
    if not desktop.wait_until(lambda: not pages.popup_window(d, proc), 10):
        raise RuntimeError("the popup did not close")


def label_run(args, number):
    with desktop.Desktop() as d:
        started = time.monotonic()
        proc = d.start_meridot(plain=True)
        registered = (time.monotonic() - started) * 1000
        comm, children = check_pid(proc)
        if args.after_page:
            visit_page(d, proc, args.after_page)
        time.sleep(args.warmup)
        window = Window(proc.pid)
        window.start()
        time.sleep(args.seconds)
        window.stop()
        rss = desktop.status_field(proc.pid, "VmRSS")
        print("run %d: registered after %.0f ms; %.4f %% of one core, VmRSS %.1f MiB; %s; pid %d is %s with %d "
              "child processes; load %s" % (number, registered, window.share, rss / 1024, window.describe(), proc.pid,
                                            comm, len(children), loadavg()), flush=True)
        stop_meridot(proc)
        return window.share, rss, registered


def first_client_run(number):
    with desktop.Desktop(panel=False, window_manager=False) as d:
        proc = d.start_meridot(plain=True, wait=False)
        time.sleep(5)
        if proc.poll() is not None:
            raise RuntimeError("Meridot ended (exit status %r)" % proc.poll())
        rss = desktop.status_field(proc.pid, "VmRSS")
        print("first client %d: VmRSS %.1f MiB" % (number, rss / 1024), flush=True)
        stop_meridot(proc)
        return rss / 1024


def start_idle(count):
    idle = []
    try:
        for _ in range(count):
            idle.append(subprocess.Popen(["sleep", "100000"], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    except BaseException:
        end_idle(idle)
        raise
    return idle


def end_idle(idle):
    for p in idle:
        p.kill()
    for p in idle:
        p.wait()


def process_page_run(args, extra):
    idle = start_idle(extra)
    try:
        env = pages.A11Y_ENV if args.check_title else None
        with desktop.Desktop() as d:
            proc = d.start_meridot(env=env)
            check_pid(proc)
            item = d.find_item(proc.pid)
            if "All Processes" not in d.menu_labels(item):
                raise RuntimeError("no All Processes entry in %r" % d.menu_labels(item))
            time.sleep(3)
            if args.check_title:
                pages.open_page(d, proc, item, "All Processes", "All Processes")
            else:
                d.click_menu(item, "All Processes")
                if not desktop.wait_until(lambda: pages.popup_window(d, proc), 10):
                    raise RuntimeError("the popup did not open")
            # Two scans pass first: the page's own first one and a baseline.
            time.sleep(2 * SCAN_SECONDS)
            window = Window(proc.pid)
            counts = [process_count()]
            window.start()
            time.sleep(args.scans * SCAN_SECONDS)
            window.stop()
            counts.append(process_count())
            shot = pages.popup_screenshot(d, proc, "overhead-processes")
            stop_meridot(proc)
    finally:
        end_idle(idle)
    processes = statistics.mean(counts)
    per_scan = window.cpu / args.scans
    print("process page, %d extra processes: %d scans, %.0f processes in /proc; %s; load %s; %s"
          % (extra, args.scans, processes, window.describe(), loadavg(), shot), flush=True)
    return per_scan, processes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="label-only runs (default 3)")
    parser.add_argument("--warmup", type=float, default=15, help="seconds before each window (default 15)")
    parser.add_argument("--seconds", type=float, default=120, help="label-only window in seconds (default 120)")
    parser.add_argument("--processes", type=int, default=2000, help="extra idle processes for the process page")
    parser.add_argument("--scans", type=int, default=6, help="5 s scans in the process-page window (default 6)")
    parser.add_argument("--no-label", action="store_true", help="skip the label-only runs")
    parser.add_argument("--no-process-page", action="store_true", help="skip the process-page run")
    parser.add_argument("--no-first-client", action="store_true", help="skip the first-client memory runs")
    parser.add_argument("--after-page", metavar="MENU",
                        help="for the label-only runs, open this page first and close the popup again")
    parser.add_argument("--check-title", action="store_true",
                        help="open the page through the accessibility tree and check its title (the bridge then "
                             "runs in Meridot during the window)")
    args = parser.parse_args()

    print("binary %s; %d CPUs, %s; load before %s" % (desktop.meridot_binary(), os.cpu_count(), cpu_model(),
                                                     loadavg()), flush=True)
    if (not args.no_label or not args.no_first_client) and desktop.real_meridot_running():
        sys.exit("the user's own Meridot holds %s: the plain starts would leave at once" % desktop.REAL_LOCK)
    if not args.no_label and args.runs > 0:
        runs = [label_run(args, n + 1) for n in range(args.runs)]
        shares = [s for s, _, _ in runs]
        rss = [r / 1024 for _, r, _ in runs]
        registered = [t for _, _, t in runs]
        print("label only, %d runs of %.0f s after %.0f s: %.4f %% of one core (median; range %.4f-%.4f), "
              "VmRSS %.1f MiB (median; range %.1f-%.1f), start to registered %.0f ms (median; range %.0f-%.0f)"
              % (len(runs), args.seconds, args.warmup, statistics.median(shares), min(shares), max(shares),
                 statistics.median(rss), min(rss), max(rss), statistics.median(registered), min(registered),
                 max(registered)), flush=True)
    if not args.no_first_client and args.runs > 0:
        rss = [first_client_run(n + 1) for n in range(args.runs)]
        print("first client, %d runs: VmRSS %.1f MiB (median; range %.1f-%.1f)"
              % (len(rss), statistics.median(rss), min(rss), max(rss)), flush=True)
    if not args.no_process_page:
        # Without the extra processes too: the difference is what one more process costs, apart
        # from the page's own redraws.
        if args.processes < 1:
            parser.error("--processes must be at least 1")
        base_scan, base_processes = process_page_run(args, 0)
        per_scan, processes = process_page_run(args, args.processes)
        print("process page: %.1f ms per scan with %.0f processes, %.1f us per process per scan; "
              "%.1f ms with %.0f processes; each further process %.1f us per scan"
              % (per_scan / 1e6, processes, per_scan / 1e3 / processes, base_scan / 1e6, base_processes,
                 (per_scan - base_scan) / 1e3 / (processes - base_processes)), flush=True)


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


if __name__ == "__main__":
    main()
