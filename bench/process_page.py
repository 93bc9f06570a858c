#!/usr/bin/python3
"""What the open "All Processes" page costs, in the headless desktop.

For each process count (about 350 processes in /proc, then 2,000 idle ones
more) and each run, one desktop and one Meridot: first the popup stays closed
for a window (the label alone), then the page is opened through the menu and,
after two scans, a window of several 5 s scans is taken. Both are Meridot's
CPU time (all threads, from its CPU-time clock) as a share of one core; the
page's cost is the difference. Beside it stands the scan's own cost at the
same process count, as a share of one core at one scan per 5 s, in two
forms from build/bench/meridot_bench (no children of their own): the scan as
the program runs it, one every 5 s (BM_ProcessTablePaced/0: six scans, each
after a 5 s pause, so that it meets the caches as the program's scan does),
and back to back (BM_ProcessTable/0), which finds the kernel's and the CPU's
caches warm and so costs less. The page is set against the first.

After the CPU window, a second window of as many scans measures how long the
main loop goes without answering while the page is open: a probe of its own
(bench/loop_probe.py, a separate process with its own bus connection) asks
the item for one of its properties every 10 ms, which the program answers on
its main loop, and keeps the longest wait; a scan on the main loop shows as a
wait as long as the scan. The probe's own calls cost the program CPU time,
which is why its window is not the CPU window. The third count (10,000 idle
processes more) is where a scan lasts hundreds of milliseconds. Medians and
ranges over the runs are printed.

With --a11y, Meridot runs with its accessibility bridge on, the page's table
is read once through the accessibility bus as a screen reader reads it, and
a stand-in for the screen reader (bench/a11y_listener.py) listens to the
object events of both windows: the bridge sends only events somebody asked
for, so without a listener the table's updates would cost nothing there.

Run with /usr/bin/python3; the binaries are build/Meridot (MERIDOT_BIN) and
build/bench/meridot_bench (MERIDOT_BENCH_BIN).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import overhead  # noqa: E402  (sets up the paths and the desktop's tmpfs)
from overhead import SCAN_SECONDS, Window, check_pid, end_idle, loadavg, process_count, start_idle, \
    stop_meridot  # noqa: E402

import harness  # noqa: E402
from harness import pages, popup  # noqa: E402

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "loop_probe.py")
LISTENER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_listener.py")
BENCH = os.environ.get("MERIDOT_BENCH_BIN", os.path.join(overhead.ROOT, "build", "bench", "meridot_bench"))


def scan_ms(paced):
    """Milliseconds of one process-table scan now: one every 5 s (the mean of six) or back to back
    (the median of five repetitions)."""
    argv = [BENCH, "--benchmark_format=json"]
    if paced:
        argv += ["--benchmark_filter=^BM_ProcessTablePaced/0/"]
    else:
        argv += ["--benchmark_filter=^BM_ProcessTable/0/", "--benchmark_repetitions=5",
                 "--benchmark_report_aggregates_only=true"]
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if paced or b.get("aggregate_name") == "median":
            value = b["cpu_time"] if paced else b["real_time"]
            return value if b["time_unit"] == "ms" else value / 1e6
    raise RuntimeError("no figure in the benchmark's output")


def longest_wait(d, item, seconds):
    """The main loop's longest wait, in ms, and how many probes it answered, over `seconds`."""
    name, path = item
    out = subprocess.run([sys.executable, PROBE, name, path, str(seconds)], env=d.env, check=True,
                         capture_output=True, text=True).stdout
    result = json.loads(out)
    return result["longest_ms"], result["answered"]


def one_run(args):
    with harness.Desktop() as d:
        proc = d.start_meridot(env=pages.A11Y_ENV if args.a11y else None)
        check_pid(proc)
        item = d.find_item(proc.pid)
        time.sleep(args.warmup)
        closed = Window(proc.pid)
        closed.start()
        time.sleep(args.seconds)
        closed.stop()

        d.click_menu(item, "All Processes")
        if not harness.wait_until(lambda: popup.popup_window(d, proc.pid), 10):
            raise RuntimeError("the popup did not open")
        time.sleep(2 * SCAN_SECONDS)
        listener = None
        if args.a11y:
            # As a screen reader does on the page: the rows in sight read once, then its events followed.
            if pages.tree(d, proc).table() is None:
                raise RuntimeError("no table on the accessibility bus")
            listener = subprocess.Popen([sys.executable, LISTENER, str(2 * args.scans * SCAN_SECONDS + 10)],
                                        env=d.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            listener.stderr.readline()  # "ready": its events are registered
            time.sleep(1)
        opened = Window(proc.pid)
        counts = [process_count()]
        opened.start()
        time.sleep(args.scans * SCAN_SECONDS)
        opened.stop()
        counts.append(process_count())
        stall, answered = longest_wait(d, item, args.scans * SCAN_SECONDS)
        if not popup.popup_window(d, proc.pid):
            raise RuntimeError("the popup closed during the run")
        events = {}
        if listener:
            out, _ = listener.communicate(timeout=60)
            events = json.loads(out)
        stop_meridot(proc)
    return closed.share, opened.share, statistics.mean(counts), stall, answered, events


def summary(values):
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs per process count (default 3)")
    parser.add_argument("--warmup", type=float, default=10, help="seconds before the closed window (default 10)")
    parser.add_argument("--seconds", type=float, default=30, help="closed window in seconds (default 30)")
    parser.add_argument("--scans", type=int, default=6, help="5 s scans in the open window (default 6)")
    parser.add_argument("--base", type=int, default=350, help="processes in /proc for the first count (default 350)")
    parser.add_argument("--extra", type=int, default=2000, help="idle processes added for the second count")
    parser.add_argument("--many", type=int, default=10000, help="idle processes added for the third count")
    parser.add_argument("--counts", default="0,1,2", help="which counts to run, of 0 (base), 1 (extra), 2 (many)")
    parser.add_argument("--a11y", action="store_true",
                        help="with the accessibility bridge on and a screen reader's stand-in listening")
    args = parser.parse_args()

    first = max(0, args.base - process_count())
    chosen = [int(c) for c in args.counts.split(",")]
    for extra in [(first, first + args.extra, first + args.many)[c] for c in chosen]:
        idle = start_idle(extra)
        try:
            closed, opened, page, scans, hot, counts, stalls = [], [], [], [], [], [], []
            for number in range(args.runs):
                c, o, n, stall, answered, events = one_run(args)
                s, h = scan_ms(True), scan_ms(False)
                closed.append(c)
                opened.append(o)
                page.append(o - c)
                scans.append(100.0 * s / (SCAN_SECONDS * 1000))
                hot.append(100.0 * h / (SCAN_SECONDS * 1000))
                counts.append(n)
                stalls.append(stall)
                print("  run %d: %.0f processes; closed %.3f %%, open %.3f %%, page %.3f %%; scan %.2f ms = %.3f %%"
                      " (back to back %.2f ms); longest main-loop wait %.1f ms (%d probes); load %s"
                      % (number + 1, n, c, o, o - c, s, scans[-1], h, stall, answered, loadavg()), flush=True)
                if args.a11y:
                    print("    accessibility events heard in both windows: %s"
                          % (", ".join("%s %d" % kv for kv in sorted(events.items())) or "none"), flush=True)
        finally:
            end_idle(idle)
        ratio = [p / s for p, s in zip(page, scans)]
        total_ratio = [o / s for o, s in zip(opened, scans)]
        hot_ratio = [p / s for p, s in zip(page, hot)]
        print("%d idle added, %.0f processes: %% of one core, median (range) of %d runs:\n"
              "  popup closed %s\n  page open %s\n  page's cost (open - closed) %s\n"
              "  scan alone, one every 5 s %s\n  scan alone, back to back %s\n"
              "  page's cost / scan %s\n  open / scan %s\n  page's cost / back-to-back scan %s\n"
              "  longest main-loop wait with the page open, ms %s"
              % (extra, statistics.median(counts), args.runs, summary(closed), summary(opened), summary(page),
                 summary(scans), summary(hot), summary(ratio), summary(total_ratio), summary(hot_ratio),
                 summary(stalls)), flush=True)


if __name__ == "__main__":
    main()
