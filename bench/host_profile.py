#!/usr/bin/python3
"""Where a panel's time goes while an item changes its picture: perf samples of the panel.

One fresh desktop of --host (as in bench/overhead.py) with one subject in it
(Meridot, the minimal indicator, or nothing), and after the warm-up `perf
record` on the panel's processes (the roles of overhead.py) for --seconds.
Then the shares of the samples by library and by function, highest first.
Debian ships no debugging symbols for the shell: functions are named where
their library exports them, the rest is counted by library.

Run with /usr/bin/python3 as root (perf must be allowed to attach); needs
linux-perf. The binaries are those of overhead.py.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import overhead  # noqa: E402


def report(data, sort, top):
    """The first `top` rows of perf's report sorted by `sort`, as (percent, name)."""
    out = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", sort,
                          "--percent-limit", "0.5", "-g", "none"],
                         capture_output=True, text=True, check=False).stdout
    rows = []
    for line in out.splitlines():
        fields = line.split(None, 1)
        if len(fields) == 2 and fields[0].endswith("%") and not line.startswith("#"):
            rows.append((float(fields[0][:-1]), " ".join(fields[1].split())))
    return rows[:top]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="gnome", choices=sorted(overhead.HOSTS))
    parser.add_argument("--subject", default="Meridot", choices=("Meridot", "minimal", "minimal+text", "desktop"))
    parser.add_argument("--warmup", type=float, default=20, help="seconds before sampling (default 20)")
    parser.add_argument("--seconds", type=float, default=60, help="seconds of sampling (default 60)")
    parser.add_argument("--top", type=int, default=25, help="rows of each table (default 25)")
    parser.add_argument("--keep", metavar="FILE", help="keep perf's data in FILE, for perf report")
    args = parser.parse_args()
    if not shutil.which("perf"):
        sys.exit("perf is not installed (linux-perf)")

    host = overhead.HOSTS[args.host]
    state = {}
    with host.desktop() as d, tempfile.TemporaryDirectory() as scratch:
        if args.subject in ("minimal", "minimal+text"):
            # The yardstick draws pictures of the size Meridot hands over in this host.
            proc, _, _ = overhead.start_subject(d, "Meridot", types.SimpleNamespace(in_namespace=True, after_page=None), state)
            time.sleep(8)
            state["picture"] = overhead.picture_size(d.runtime) or overhead.item_picture_size(d, proc)
            state["label"] = overhead.item_label(d, proc)
            overhead.stop_meridot(proc)
        proc, _, note = overhead.start_subject(d, args.subject, types.SimpleNamespace(in_namespace=True, after_page=None),
                                              state)
        time.sleep(args.warmup)
        pids = host.role_pids(d, "panel")
        data = os.path.join(scratch, "perf.data")
        subprocess.run(["perf", "record", "-q", "-F", "997", "-g", "-o", data, "-p", ",".join(map(str, pids)),
                        "--", "sleep", str(args.seconds)], check=True, stdout=subprocess.DEVNULL)
        print("%s, %s%s: perf samples of %s over %.0f s" % (host.title, args.subject, " (%s)" % note if note else "",
                                                           ", ".join(overhead.comm(p) for p in pids), args.seconds))
        header = subprocess.run(["perf", "report", "-i", data, "--stdio", "--header-only"], capture_output=True,
                                text=True, check=False).stdout
        samples = subprocess.run(["perf", "report", "-i", data, "--stdio", "--sort", "comm", "-g", "none"],
                                 capture_output=True, text=True, check=False).stdout
        print("".join(line + "\n" for line in (header + samples).splitlines() if line.startswith("# Samples")), end="")
        for sort, title in (("comm", "by thread"), ("dso", "by library"), ("comm,dso", "by thread and library"),
                            ("dso,sym", "by function")):
            print("\n%s, %% of the panel's samples:" % title)
            for percent, name in report(data, sort, args.top):
                print("  %5.1f %s" % (percent, name))
        if args.keep:
            shutil.copyfile(data, args.keep)
        if proc is not None:
            overhead.stop_meridot(proc)


if __name__ == "__main__":
    main()
