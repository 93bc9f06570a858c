#!/usr/bin/python3
"""What the panels' memory does over a working stretch with Meridot's item in them.

For each desktop chosen (--host, as in bench/overhead.py; default all), two
fresh desktops of it side by side, at the same time and so under the same
load: one with no item, one with Meridot (its figures changing: a few
processes work and rest at random beside). Every minute the resident memory
(VmRSS) of each desktop's panel and host service processes (the roles of
overhead.py, their children included) is read. The growth of each is taken
from minute --from (the panels settle first) to the end; the figure is the
growth with Meridot less the growth with no item.

Goal: within 1 MiB over 25 minutes (the default --minutes).

Run with /usr/bin/python3 (it has gi); the binary is build/Meridot unless
MERIDOT_BIN names another. Meridot runs in the tests' mount namespace here,
so that the desktops of several hosts can each have one at once.
"""

import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import overhead  # noqa: E402  (also sets up the harness's path and MERIDOT_BIN)
from harness import processes  # noqa: E402


def resident_kib(pids):
    """The summed VmRSS of the processes still there, in KiB."""
    total = 0
    for pid in pids:
        try:
            total += processes.status_field(pid, "VmRSS") or 0
        except OSError:
            pass
    return total


def desktop_run(host, with_item, minutes, samples, errors):
    """One desktop of `host` for `minutes`, its panel's memory read each minute into `samples`."""
    try:
        with overhead.HOSTS[host].desktop() as d:
            if with_item:
                d.start_meridot()
            procs = dict(d.procs)
            time.sleep(10)  # the late children (the Xfce panel's plugin wrappers) are there by now
            names = overhead.HOSTS[host].roles["panel"] + overhead.HOSTS[host].roles["host"]
            pids = [pid for name in names if name in procs
                    for pid in [procs[name].pid] + overhead.children(procs[name].pid)]
            start = time.monotonic()
            for minute in range(minutes + 1):
                time.sleep(max(0.0, start + 60 * minute - time.monotonic()))
                samples.append(resident_kib(pids))
    except Exception as e:  # a desktop that would not start: said, the others go on
        errors.append("%s%s: %s" % (host, " with Meridot" if with_item else "", e))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", action="append", choices=sorted(overhead.HOSTS),
                        help="a desktop to measure (repeatable; default all)")
    parser.add_argument("--minutes", type=int, default=25, help="minutes of sampling (default 25)")
    parser.add_argument("--from", dest="start", type=int, default=3,
                        help="the minute the growth is counted from (default 3)")
    parser.add_argument("--busy", type=int, default=4, help="processes that work and rest beside (default 4)")
    args = parser.parse_args()
    if not 0 <= args.start < args.minutes:
        parser.error("--from must lie within --minutes")
    chosen = args.host or list(overhead.HOSTS)

    samples = {(h, w): [] for h in chosen for w in (False, True)}
    errors = []
    with overhead.busy_machine(args.busy):
        threads = [threading.Thread(target=desktop_run, args=(h, w, args.minutes, samples[(h, w)], errors))
                   for (h, w) in samples]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    for e in errors:
        print("not measured: " + e)

    print("Panel and host service VmRSS growth from minute %d to minute %d, MiB; %d busy processes beside"
          % (args.start, args.minutes, args.busy))
    print("| desktop | no item | with Meridot | Meridot's share | goal (<= 1 MiB) |")
    print("|---|---|---|---|---|")
    for h in chosen:
        without, with_item = samples[(h, False)], samples[(h, True)]
        if len(without) <= args.minutes or len(with_item) <= args.minutes:
            continue
        grow = [(s[args.minutes] - s[args.start]) / 1024 for s in (without, with_item)]
        print("| %s | %.2f | %.2f | %.2f | %s |" % (overhead.HOSTS[h].title, grow[0], grow[1], grow[1] - grow[0],
                                                    "met" if grow[1] - grow[0] <= 1 else "NOT met"))
        print("  minute by minute, MiB: no item %s; with Meridot %s"
              % (" ".join("%.1f" % (k / 1024) for k in without), " ".join("%.1f" % (k / 1024) for k in with_item)))


if __name__ == "__main__":
    main()
