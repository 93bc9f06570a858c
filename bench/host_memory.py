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

Goal: within 1 MiB over 25 minutes (the default --minutes). With --minimal a
third desktop runs the minimal indicator of overhead.py (a picture every two
seconds, at the size of Meridot's square one in the hosts that draw an icon):
what the host keeps of any item's pictures; with --minimal-text one more runs
it switching its label text as well (overhead.py's "minimal+text"), for the
hosts where Meridot shows a picture and a text.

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


# The minimal indicator's pictures at the size of Meridot's in the hosts that draw a square icon.
MINIMAL_PICTURE = {"kde": (22, 22), "lxqt": (22, 22), "gnome": (16, 16)}
KINDS = {False: "no item", True: "with Meridot", "minimal": "with the minimal indicator",
         "minimal+text": "with the minimal indicator and its text"}


def desktop_run(host, with_item, minutes, samples, errors):
    """One desktop of `host` for `minutes`, its panel's memory read each minute into `samples`; `with_item`
    is False, True (Meridot), "minimal" or "minimal+text"."""
    try:
        with overhead.HOSTS[host].desktop() as d:
            if with_item in ("minimal", "minimal+text"):
                overhead.start_subject(d, with_item, None, {"picture": MINIMAL_PICTURE.get(host)})
            elif with_item:
                tray = isinstance(d, overhead.trays.XEmbedDesktop)
                proc = d.start_meridot(wait=not tray)
                if tray:
                    overhead.wait_for_tray_icon(d, proc, "Meridot")
            time.sleep(10)  # the late children (the Xfce panel's plugin wrappers) are there by now
            pids = list(dict.fromkeys(overhead.HOSTS[host].role_pids(d, "panel") +
                                      overhead.HOSTS[host].role_pids(d, "host")))
            start = time.monotonic()
            for minute in range(minutes + 1):
                time.sleep(max(0.0, start + 60 * minute - time.monotonic()))
                samples.append(resident_kib(pids))
    except Exception as e:  # a desktop that would not start: said, the others go on
        errors.append("%s %s: %s" % (host, KINDS[with_item], e))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", action="append", choices=sorted(overhead.HOSTS),
                        help="a desktop to measure (repeatable; default all)")
    parser.add_argument("--minutes", type=int, default=25, help="minutes of sampling (default 25)")
    parser.add_argument("--from", dest="start", type=int, default=3,
                        help="the minute the growth is counted from (default 3)")
    parser.add_argument("--busy", type=int, default=4, help="processes that work and rest beside (default 4)")
    parser.add_argument("--minimal", action="store_true",
                        help="a third desktop with the minimal indicator of overhead.py: the host's own floor")
    parser.add_argument("--minimal-text", action="store_true",
                        help="one more desktop with the minimal indicator switching its label text as well")
    args = parser.parse_args()
    if not 0 <= args.start < args.minutes:
        parser.error("--from must lie within --minutes")
    chosen = args.host or list(overhead.HOSTS)

    extras = (("minimal",) if args.minimal else ()) + (("minimal+text",) if args.minimal_text else ())
    samples = {(h, w): [] for h in chosen for w in (False, True) + extras}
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
    extra_heads = "".join(" %s | its share |" % KINDS[w] for w in extras)
    print("| desktop | no item | with Meridot | Meridot's share | goal (<= 1 MiB) |%s" % extra_heads)
    print("|---|---|---|---|---|%s" % ("---|---|" * len(extras)))
    full = lambda s: len(s) > args.minutes
    growth = lambda s: (s[args.minutes] - s[args.start]) / 1024
    for h in chosen:
        without, with_item = samples[(h, False)], samples[(h, True)]
        if not full(without) or not full(with_item):
            continue
        grow = [growth(without), growth(with_item)]
        floors = "".join(" %.2f | %.2f |" % (growth(samples[(h, w)]), growth(samples[(h, w)]) - grow[0])
                         if full(samples[(h, w)]) else " – | – |" for w in extras)
        print("| %s | %.2f | %.2f | %.2f | %s |%s" % (overhead.HOSTS[h].title, grow[0], grow[1], grow[1] - grow[0],
                                                      "met" if grow[1] - grow[0] <= 1 else "NOT met", floors))
    for (h, w), kib in samples.items():
        print("  %s %s, minute by minute, MiB: %s" % (h, KINDS[w], " ".join("%.1f" % (k / 1024) for k in kib)))

if __name__ == "__main__":
    main()
