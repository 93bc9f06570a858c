#!/usr/bin/python3
"""What Meridot costs as a whole program, in the headless desktop.

Side by side: four subjects, each in a fresh desktop of its own (Xvfb, the
private session bus, xfwm4, the Ayatana indicator host service and the Xfce
panel with its indicator plugin), one after the other and alternating, for
--rounds rounds (--host picks other desktops the tests start: the Xfce
panel's status tray, LXQt, KDE Plasma, GNOME Shell on X11, MATE's panel with
its notification area, Cinnamon, Budgie, or all of them, each with its own
processes in the roles below):
- the desktop alone, which the others are counted against;
- Meridot, label only (popup closed), started as a session starts it (no
  mount namespace: it takes the real lock, so the run stops when the user's
  own Meridot runs), its runtime directory, where the label pictures go, on
  the tmpfs of /dev/shm as $XDG_RUNTIME_DIR is in a session;
- the same with the CPU and the network graph in the label as well (subject
  "graphs"): the graphs move along on every tick, so nearly every tick sends
  a new picture even where the figures stand still;
- with --other, another build of Meridot the same way (subject "other
  build"), to measure a change against the program without it in the same
  rounds;
- a minimal indicator (build/bench/meridot_minimal_indicator) that switches
  between two pictures drawn at its start every 2 s, of the size of
  Meridot's picture: the send path and nothing else; in a tray that hosts
  no items (Budgie's), an XEmbed tray icon switching its two pictures, as
  Meridot shows a tray icon of its own there;
- the same switching its label as well, in the same tick, between two texts
  of the length of Meridot's label (subject "minimal+text"): for the hosts
  where Meridot shows a picture and a text (GNOME), the host's own cost for
  two changes a tick;
- conky (bench/conky.conf) drawing the same figures into an X11 window of
  its own every 2 s.
After a warm-up, each process's CPU time is taken over a window: the
subject's own, the host service's (ayatana-indicator-application-service),
the bus's (dbus-daemon), the panel's (xfce4-panel and its plugin wrapper
processes, the indicator plugin's among them), Xvfb's and xfwm4's. All are
given in milliseconds per 2 s tick; for the desktop's processes as the extra
over the median of the desktop-alone runs. The table prints the median and
range over the rounds, and the load average at both ends of each window (the
machine may be shared). For Meridot also the share of one core, resident
memory at the end and the time from start to its item's registration.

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

--quick runs everything shorter (one round of 30 s after 5 s). Run with
/usr/bin/python3 (it has gi); the binaries are build/Meridot and
build/bench/meridot_minimal_indicator unless MERIDOT_BIN and
MERIDOT_MINIMAL_BIN name others; conky is conky-std from Debian.
"""

import argparse
import contextlib
import ctypes
import os
import shutil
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

import harness  # noqa: E402
from harness import bus, hosts, meridot, pages, popup, processes, trays  # noqa: E402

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
    binary = os.path.realpath(meridot.meridot_binary())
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
    if not harness.wait_until(lambda: popup.popup_window(d, proc.pid), 10):
        raise RuntimeError("the popup did not open for %r" % menu)
    time.sleep(1)
    d.menu_about_to_show(item)
    if not harness.wait_until(lambda: not popup.popup_window(d, proc.pid), 10):
        raise RuntimeError("the popup did not close")


# ---- side by side: Meridot, a minimal indicator, conky, and the desktop alone ----------

TICK_NS = 2_000_000_000  # the label's period, and the others'
SUBJECTS = ("desktop", "Meridot", "other build", "graphs", "minimal", "minimal+text", "conky")
SUBJECT_NAMES = {
    "desktop": "the desktop alone",
    "Meridot": "Meridot, label only",
    "other build": "the --other build of Meridot, label only",
    "graphs": "Meridot with the CPU and network graphs",
    "minimal": "minimal indicator, pre-rendered picture every 2 s",
    "minimal+text": "minimal indicator, picture and label text every 2 s",
    "conky": "conky drawing the same figures in an X11 window",
}
# The subjects that are Meridot, each with the settings file it starts with (None: no file, the defaults).
MERIDOT_SETTINGS = {
    "Meridot": None,
    "other build": None,
    # The default displays, and the two graphs after them at their default width.
    "graphs": "[items]\ncpuGraph=true\nnetworkGraph=true\n",
}
# Workers beside the side-by-side runs for --load busy, unless --busy gives another number.
BUSY_WORKERS = 4
# The roles measured in every desktop: the subject itself, and the desktop's own processes.
ROLES = ("own", "host", "bus", "panel", "X server", "window manager")


class Host:
    """A desktop the side-by-side runs can stand in: how to make it, and which of its processes (by
    the names the desktop started them under, each with its children) play the host service (the
    StatusNotifier watcher, where it is a process of its own), the panel that draws the items, and
    the window manager. `bus_started` gives, by role, the bus names whose owners the session bus
    started on a panel's request (MATE's notification area applet, Cinnamon's xapp-sn-watcher):
    they are no process of the desktop's own, so they are found by the name they own."""

    def __init__(self, title, desktop, host=(), panel=(), window_manager=(), bus_started=None):
        self.title, self.desktop = title, desktop
        self.roles = {"host": host, "panel": panel, "window manager": window_manager}
        self.bus_started = bus_started or {}

    def role_pids(self, d, role):
        """The pids of `role` in desktop `d`, each process with its direct children."""
        procs = dict(d.procs)
        tops = [procs[name].pid for name in self.roles[role] if name in procs]
        for bus_name in self.bus_started.get(role, ()):
            try:
                tops.append(d.pid_of(bus_name))
            except Exception:  # noqa: BLE001  (not owned: the role has no such process in this desktop)
                pass
        # A process the bus started may also be a child of a panel's: it is counted once.
        return list(dict.fromkeys(pid for top in tops for pid in [top] + children(top)))


HOSTS = {
    "ayatana": Host("Xfce panel, indicator plugin, Ayatana host service", harness.Desktop,
                    host=("indicator-host",), panel=("xfce4-panel",), window_manager=("xfwm4",)),
    "xfce-tray": Host("Xfce panel, status tray", hosts.XfceTrayDesktop,
                      panel=("xfce4-panel",), window_manager=("xfwm4",)),
    "lxqt": Host("LXQt panel", hosts.LxqtDesktop, panel=("lxqt-panel",), window_manager=("openbox",)),
    "kde": Host("KDE Plasma 5", hosts.KdeDesktop, host=("kded5",), panel=("plasmashell",),
                window_manager=("kwin_x11",)),
    # The shell is the panel and the window manager at once: all of it is counted as the panel.
    "gnome": Host("GNOME Shell 43 (X11), AppIndicator extension", hosts.GnomeDesktop, panel=("gnome-shell",)),
    # The notification area applet owns the watcher and draws the items into its plug in the panel:
    # the host service and the drawing in one process.
    "mate": Host("MATE panel 1.27, notification area, settings daemon", hosts.MateDesktop,
                 host=(), panel=("mate-panel",), window_manager=("marco",),
                 bus_started={"host": (bus.WATCHER,)}),
    # xapp-sn-watcher hands the items on to the panel applet, which Cinnamon (the window manager too)
    # draws on its stage: all of Cinnamon counted as the panel, as GNOME's shell.
    "cinnamon": Host("Cinnamon 5.6, xapp-sn-watcher", hosts.CinnamonDesktop, panel=("cinnamon",),
                     bus_started={"host": (bus.WATCHER,)}),
    # An XEmbed tray only: Meridot shows a tray icon of its own, the minimal indicator one as well.
    "budgie": Host("Budgie 10.7, XEmbed tray", trays.BudgieDesktop, panel=("budgie-panel",),
                   window_manager=("budgie-wm",)),
}
MINIMAL_BIN = os.environ.get("MERIDOT_MINIMAL_BIN", os.path.join(ROOT, "build", "bench", "meridot_minimal_indicator"))
CONKY_CONFIG = os.path.join(ROOT, "bench", "conky.conf")
LOCK_WAIT = 600  # seconds to wait for another Meridot's lock to go


def children(pid):
    """Pids of the direct children of `pid` (all of its threads' children)."""
    found = []
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                found += [int(c) for c in f.read().split()]
        except FileNotFoundError:
            pass
    return found


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except FileNotFoundError:
        return "(gone)"


def default_interface():
    """The interface of the default route (what a person would watch), else eth0."""
    try:
        with open("/proc/net/route") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if len(fields) > 1 and fields[1] == "00000000":
                    return fields[0]
    except OSError:
        pass
    return "eth0"


class Group:
    """CPU time of a set of processes between start() and stop(), each by its CPU-time clock."""

    def __init__(self, pids):
        self.pids = list(pids)
        self.clocks = {pid: cpu_clock(pid) for pid in self.pids}

    def start(self):
        self.t0 = {pid: time.clock_gettime_ns(c) for pid, c in self.clocks.items()}

    def stop(self):
        self.by_pid = {}
        for pid, c in self.clocks.items():
            try:
                self.by_pid[pid] = time.clock_gettime_ns(c) - self.t0[pid]
            except OSError:
                self.by_pid[pid] = None  # ended during the window: its time cannot be read
        self.cpu = sum(t for t in self.by_pid.values() if t is not None)


def picture_size(directory):
    """(width, height) of the label picture Meridot left in its runtime directory, or None."""
    try:
        names = sorted(n for n in os.listdir(directory) if PictureWrites.is_picture(n))
    except OSError:
        return None
    for name in names:
        try:
            with open(os.path.join(directory, name), "rb") as f:
                head = f.read(24)
        except OSError:
            continue
        if head[:8] == b"\x89PNG\r\n\x1a\n":
            return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
    return None


def item_picture_size(d, proc):
    """(width, height) of the picture on the item's IconPixmap, where it is handed over so; else None."""
    try:
        item = d.find_item(proc.pid)
        pixmap = d.item_property(item, "IconPixmap") if item else []
    except Exception:  # noqa: BLE001  (an item gone or a bus error: no size from it)
        return None
    return (pixmap[0][0], pixmap[0][1]) if pixmap else None


# The label of the minimal indicator's "minimal+text" where no Meridot run before it told its own: the
# length of Meridot's default label text in GNOME.
MINIMAL_LABEL = "CPU 3%  Memory 4.1 GB  \u2191 1.2 KB/s \u2193 3.4 KB/s"


@contextlib.contextmanager
def other_binary(path):
    """Meridot started from `path` within (the harness reads MERIDOT_BIN at each start); None: as it is."""
    before = os.environ.get("MERIDOT_BIN")
    if path:
        os.environ["MERIDOT_BIN"] = os.path.abspath(path)
    try:
        yield
    finally:
        if before is None:
            os.environ.pop("MERIDOT_BIN", None)
        else:
            os.environ["MERIDOT_BIN"] = before


def wait_for_tray_icon(d, proc, what):
    """Until the tray has embedded the process's tray icon (an XEmbed tray lists no items to wait for)."""
    if not harness.wait_until(lambda: proc.poll() is not None or d.embedded_icon(proc.pid), 20) or \
            proc.poll() is not None:
        raise RuntimeError("%s put no icon into the tray (exit status %r)" % (what, proc.poll()))


def item_label(d, proc):
    """The text of the item's label (XAyatanaLabel), or None."""
    try:
        item = d.find_item(proc.pid)
        return str(d.item_property(item, "XAyatanaLabel")) if item else None
    except Exception:  # noqa: BLE001  (no item, or a bus error: no label from it)
        return None


def start_subject(d, subject, args, state):
    """Starts the subject in desktop `d`; returns (Popen or None, start to ready in ms, a note)."""
    started = time.monotonic()
    if subject == "desktop":
        return None, 0.0, ""
    if subject in MERIDOT_SETTINGS:
        if MERIDOT_SETTINGS[subject] is not None:
            d.write_settings(MERIDOT_SETTINGS[subject])
        # Another plain start on this machine (a test, a user's Meridot) holds the one lock for a while.
        if not args.in_namespace and not harness.wait_until(lambda: not meridot.real_meridot_running(), LOCK_WAIT, 1.0):
            raise RuntimeError("another Meridot held %s for %d s: a plain start would leave at once"
                               % (meridot.REAL_LOCK, LOCK_WAIT))
        started = time.monotonic()
        tray = isinstance(d, trays.XEmbedDesktop)
        with other_binary(args.other if subject == "other build" else None):
            proc = d.start_meridot(plain=not args.in_namespace, wait=not tray)
            if tray:
                wait_for_tray_icon(d, proc, "Meridot")
            ready = (time.monotonic() - started) * 1000
            name, kids = check_pid(proc)
        if args.after_page:
            visit_page(d, proc, args.after_page)
        return proc, ready, "pid %d is %s with %d child processes%s" % (
            proc.pid, name, len(kids), " (in the test namespace)" if args.in_namespace else "")
    if subject in ("minimal", "minimal+text"):
        if not os.access(MINIMAL_BIN, os.X_OK):
            raise RuntimeError("%s is not built (cmake --build build --target meridot_minimal_indicator)" % MINIMAL_BIN)
        pictures = os.path.join(d.runtime, "minimal")
        os.makedirs(pictures)
        size = state.get("picture") or (525, 27)
        tray = isinstance(d, trays.XEmbedDesktop)
        label = state.get("label") or MINIMAL_LABEL
        option = ["--tray"] if tray else ["--label", label] if subject == "minimal+text" else []
        proc = d.spawn("minimal", [MINIMAL_BIN] + option + [pictures, str(size[0]), str(size[1])])
        if tray:
            wait_for_tray_icon(d, proc, "the minimal indicator")
        elif not harness.wait_until(lambda: proc.poll() is not None or d.find_item(proc.pid), 15) or proc.poll() is not None:
            raise RuntimeError("the minimal indicator did not register (exit status %r)" % proc.poll())
        return proc, (time.monotonic() - started) * 1000, "pictures %dx%d in %s%s%s" % (
            size[0], size[1], pictures, ", as a tray icon" if tray else "",
            ", label %r" % label if subject == "minimal+text" and not tray else "")
    if subject == "conky":
        if not shutil.which("conky"):
            raise RuntimeError("conky is not installed (scripts/install-deps --test brings conky-std)")
        proc = d.spawn("conky", ["conky", "-c", CONKY_CONFIG], env={"MERIDOT_BENCH_IFACE": default_interface()})
        shown = lambda: d.run(["xdotool", "search", "--onlyvisible", "--class", "conky"], check=False).stdout.split()
        if not harness.wait_until(lambda: proc.poll() is not None or shown(), 15) or proc.poll() is not None:
            raise RuntimeError("conky did not map its window (exit status %r)" % proc.poll())
        return proc, (time.monotonic() - started) * 1000, "interface %s" % default_interface()
    raise ValueError(subject)


def subject_run(args, subject, number, state):
    """One subject in a fresh desktop: after the warm-up, each role's CPU time over the window."""
    host = HOSTS[args.host]
    with host.desktop() as d:
        procs = dict(d.procs)
        proc, ready, note = start_subject(d, subject, args, state)
        time.sleep(args.warmup)
        # Each role's processes with their children, taken after the warm-up: the Xfce panel's
        # plugin wrappers (the indicator plugin's is "panel-2-indicat") start late.
        role_pids = {role: host.role_pids(d, role) for role in host.roles}
        groups = {
            "own": Group([proc.pid] if proc else []),
            "host": Group(role_pids["host"]),
            "bus": Group([procs["dbus-daemon"].pid]),
            "panel": Group(role_pids["panel"]),
            "X server": Group([procs["Xvfb"].pid]),
            "window manager": Group(role_pids["window manager"]),
        }
        own = Window(proc.pid) if proc else None
        writes = PictureWrites(d.runtime) if subject in MERIDOT_SETTINGS else None
        load0 = loadavg()
        wall0 = time.monotonic_ns()
        for g in groups.values():
            g.start()
        if own:
            own.start()
        time.sleep(args.seconds)
        if own:
            own.stop()
        for g in groups.values():
            g.stop()
        wall = time.monotonic_ns() - wall0
        load1 = loadavg()
        if proc is not None and proc.poll() is not None:
            raise RuntimeError("%s ended during the window (exit status %r)" % (subject, proc.poll()))
        ticks = wall / TICK_NS
        per_tick = {role: g.cpu / ticks / 1e6 for role, g in groups.items()}  # ms per tick
        result = {"subject": subject, "per_tick": per_tick, "load": (load0, load1)}
        lost = [comm(pid) for g in groups.values() for pid, t in g.by_pid.items() if t is None]
        panel_split = ", ".join("%s %.2f" % (comm(pid), (t or 0) / ticks / 1e6)
                                for pid, t in groups["panel"].by_pid.items())
        extra = ""
        if subject in MERIDOT_SETTINGS:
            result["rss"] = processes.status_field(proc.pid, "VmRSS") / 1024
            result["ready"] = ready
            result["share"] = own.share
            on_item = item_picture_size(d, proc)
            icon = d.embedded_icon(proc.pid) if isinstance(d, trays.XEmbedDesktop) else None
            on_item = on_item or (icon and icon[1][2:])
            if subject == "Meridot":  # the minimal indicator's pictures are of the plain label's size
                state["picture"] = picture_size(d.runtime) or on_item or state.get("picture")
                state["label"] = item_label(d, proc) or state.get("label")
            # Pixels on the item or the tray icon are no file: those pictures are not counted (a D-Bus match
            # would add work).
            result["sent"] = None if on_item else writes.count() / ticks
            extra = "; %.4f %% of one core, VmRSS %.1f MiB, registered after %.0f ms; %s; %s" % (
                own.share, result["rss"], ready, "pictures as pixels on the %s" % ("tray icon" if icon else "item")
                if on_item else "a new picture on %.0f %% of the ticks" % (100 * result["sent"]), own.describe())
        elif proc is not None:
            result["rss"] = processes.status_field(proc.pid, "VmRSS") / 1024
            extra = "; VmRSS %.1f MiB, ready after %.0f ms" % (result["rss"], ready)
        print("%s run %d: ms per tick over %.1f s: %s (panel: %s)%s%s%s; load %s -> %s" % (
            subject, number, wall / 1e9, ", ".join("%s %.3f" % (r, per_tick[r]) for r in ROLES), panel_split,
            extra, "; " + note if note else "", "; could not read at the end: " + ", ".join(lost) if lost else "",
            load0, load1), flush=True)
        if proc is not None:
            stop_meridot(proc)
        return result


def spread(values):
    """"median (min–max)" of a list of numbers, in ms to two places."""
    def ms(v):
        return "%.2f" % (0.0 if abs(v) < 0.005 else v)  # no "-0.00" for the noise around nothing
    return "%s (%s–%s)" % (ms(statistics.median(values)), ms(min(values)), ms(max(values)))


class PictureWrites:
    """Counts the label pictures written into a directory (inotify IN_CLOSE_WRITE and IN_MOVED_TO
    events), read at the end: unlike a D-Bus match or polling, it adds no work to the processes measured."""

    IN_NONBLOCK = 0o4000
    IN_CLOSE_WRITE = 0x08
    IN_MOVED_TO = 0x80

    @staticmethod
    def is_picture(name):
        """The label's pictures: the wide pair Meridot_a and _b, or the square ones with fresh names."""
        return name.startswith("Meridot_") and name.endswith(".png") and name != "Meridot_icon.png"

    def __init__(self, directory):
        self.fd = _libc.inotify_init1(self.IN_NONBLOCK)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, directory.encode(),
                                                   self.IN_CLOSE_WRITE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on %s" % directory)

    def count(self):
        found = 0
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            at = 0
            while at + 16 <= len(data):
                length = int.from_bytes(data[at + 12:at + 16], "little")
                name = data[at + 16:at + 16 + length].split(b"\0", 1)[0].decode(errors="replace")
                found += self.is_picture(name)
                at += 16 + length
        os.close(self.fd)
        return found


BUSY_LOOP = """
import random, time
while True:
    end = time.monotonic() + random.uniform(0.2, 1.5)
    while time.monotonic() < end:
        pass
    time.sleep(random.uniform(0.2, 1.5))
"""


@contextlib.contextmanager
def busy_machine(workers):
    """`workers` processes that alternate work and rest at random, ended on leaving."""
    procs = [subprocess.Popen([sys.executable, "-c", BUSY_LOOP]) for _ in range(workers)]
    try:
        yield
    finally:
        for proc in procs:
            proc.kill()
            proc.wait()


def side_by_side(args):
    """Each subject in its own fresh desktop, the subjects alternating, `args.rounds` times."""
    subjects = [s for s in SUBJECTS if s in args.subjects]
    if "desktop" not in subjects:
        subjects.insert(0, "desktop")  # the extras are counted against it
    state = {}
    runs = {s: [] for s in subjects}
    for n in range(args.rounds):
        for subject in subjects:
            for attempt in range(3):  # a plain start can lose the lock to another one started just before
                try:
                    runs[subject].append(subject_run(args, subject, n + 1, state))
                    break
                except RuntimeError as e:
                    print("%s run %d: not measured (attempt %d): %s" % (subject, n + 1, attempt + 1, e), flush=True)
    if not runs["desktop"]:
        sys.exit("the desktop alone was never measured: no extras can be given")

    base = {role: statistics.median(r["per_tick"][role] for r in runs["desktop"]) for role in ROLES}
    print()
    print("Side by side in %s, %d round(s) of %.0f s after %.0f s warm-up%s, CPU time in ms per 2 s tick; "
          "median (range) over the runs; host service, bus, panel and X server as the extra over the desktop "
          "alone (%s)" % (HOSTS[args.host].title, args.rounds, args.seconds, args.warmup,
                          ", %d busy processes beside" % args.busy if args.busy else "",
                          ", ".join("%s %.2f" % (r, base[r]) for r in ROLES if r != "own")))
    header = "| subject | own | host service | dbus-daemon | panel | total | X server (Xvfb) | runs | load (1 min) |"
    print(header)
    print("|---|---|---|---|---|---|---|---|---|")
    summary = {}
    for subject in subjects:
        if subject == "desktop" or not runs[subject]:
            continue
        rs = runs[subject]
        extra = {role: [r["per_tick"][role] - (0 if role == "own" else base[role]) for r in rs] for role in ROLES}
        total = [sum(extra[role][i] for role in ("own", "host", "bus", "panel")) for i in range(len(rs))]
        loads = [float(l.split()[0]) for r in rs for l in r["load"]]
        summary[subject] = {role: statistics.median(v) for role, v in extra.items()}
        summary[subject]["total"] = statistics.median(total)
        print("| %s | %s | %s | %s | %s | %s | %s | %d | %.1f-%.1f |" % (
            SUBJECT_NAMES[subject], spread(extra["own"]), spread(extra["host"]), spread(extra["bus"]),
            spread(extra["panel"]), spread(total), spread(extra["X server"]), len(rs), min(loads), max(loads)))
    print()
    for subject in (s for s in MERIDOT_SETTINGS if s in summary):
        rs = runs[subject]
        shares = [r["share"] for r in rs]
        rss = [r["rss"] for r in rs]
        ready = [r["ready"] for r in rs]
        sent = [100 * r["sent"] for r in rs if r["sent"] is not None]
        print("%s: %.4f %% of one core (median; range %.4f-%.4f), VmRSS %.1f MiB (range %.1f-%.1f), start to "
              "registered %.0f ms (range %.0f-%.0f), %s" % (
                  SUBJECT_NAMES[subject], statistics.median(shares), min(shares), max(shares), statistics.median(rss),
                  min(rss), max(rss), statistics.median(ready), min(ready), max(ready),
                  "a new picture on %.0f %% of the ticks (range %.0f-%.0f), the others unchanged and not sent"
                  % (statistics.median(sent), min(sent), max(sent)) if sent else
                  "the pictures handed over as pixels on the item or the tray icon (not counted)"))
    if "Meridot" in summary and "graphs" in summary:
        # The whole desktop's cost (own, host service, bus, panel) with the graphs against without, run by run
        # in the same round: the rounds share the machine's state, the medians alone would hide that.
        plain = [sum(r["per_tick"][role] - (0 if role == "own" else base[role]) for role in ("own", "host", "bus",
                                                                                          "panel"))
                 for r in runs["Meridot"]]
        graphs = [sum(r["per_tick"][role] - (0 if role == "own" else base[role]) for role in ("own", "host", "bus",
                                                                                           "panel"))
                  for r in runs["graphs"]]
        ratios = [g / p for g, p in zip(graphs, plain) if p > 0]
        ratio = summary["graphs"]["total"] / summary["Meridot"]["total"] if summary["Meridot"]["total"] > 0 else 0
        line = "with the graphs %.2f x the label without them (medians %.2f vs %.2f ms per tick; round by round %s)" % (
            ratio, summary["graphs"]["total"], summary["Meridot"]["total"], ", ".join("%.2f" % r for r in ratios))
        if args.busy:
            print("goal %s <= 1.15 on a busy machine: %s" % (line, "met" if ratio <= 1.15 else "NOT met"))
        else:
            print("on a quiet machine (no goal): %s" % line)
    if "Meridot" in summary:
        m = summary["Meridot"]
        if "conky" in summary:
            c = summary["conky"]["own"]
            print("goal own <= conky's: %s (%.2f vs %.2f ms per tick, %.2f x)"
                  % ("met" if m["own"] <= c else "NOT met", m["own"], c, m["own"] / c if c else float("inf")))
        # What the desktop spends on the item beyond Meridot's own work.
        desktop_extra = {s: summary[s]["total"] - summary[s]["own"] for s in summary}
        if args.host == "ayatana":
            print("goal panel plugin <= 2 ms per tick: %s (%.2f)"
                  % ("met" if m["panel"] <= 2 else "NOT met", m["panel"]))
            print("goal Meridot + host service + bus + panel <= 3.5 ms per tick: %s (%.2f)"
                  % ("met" if m["total"] <= 3.5 else "NOT met", m["total"]))
        if "minimal" in summary:
            mine, minimal = desktop_extra["Meridot"], desktop_extra["minimal"]
            print("goal host service + bus + panel for Meridot <= the minimal indicator's + 1 ms per tick: %s "
                  "(%.2f vs %.2f)" % ("met" if mine <= minimal + 1 else "NOT met", mine, minimal))
        if "minimal+text" in summary:
            # Where the host draws the picture and the text apart, two changes a tick are its own floor.
            floor = desktop_extra["minimal+text"]
            print("the host's floor for a picture and a text a tick (minimal+text): %.2f; Meridot %.2f (%s the "
                  "floor + 1 ms)" % (floor, desktop_extra["Meridot"],
                                     "within" if desktop_extra["Meridot"] <= floor + 1 else "above"))
        if args.host == "gnome":
            print("goal the shell's extra for Meridot <= 10 ms per tick: %s (%.2f)"
                  % ("met" if m["panel"] <= 10 else "NOT met", m["panel"]))
    if "Meridot" in summary and "other build" in summary:
        # Round by round as well: a change is kept only where it stands out of the rounds' spread.
        extra = lambda subject: [sum(r["per_tick"][role] - base[role] for role in ("host", "bus", "panel"))
                                 for r in runs[subject]]
        print("the other build (%s): host service + bus + panel %.2f vs %.2f for the first, own %.2f vs %.2f; "
              "round by round %s vs %s" % (
                  args.other, statistics.median(extra("other build")), statistics.median(extra("Meridot")),
                  summary["other build"]["own"], summary["Meridot"]["own"],
                  ", ".join("%.2f" % v for v in extra("other build")), ", ".join("%.2f" % v for v in extra("Meridot"))))
    print("load average at the end %s" % loadavg(), flush=True)


def first_client_run(number):
    with harness.Desktop(panel=False, window_manager=False) as d:
        proc = d.start_meridot(plain=True, wait=False)
        time.sleep(5)
        if proc.poll() is not None:
            raise RuntimeError("Meridot ended (exit status %r)" % proc.poll())
        rss = processes.status_field(proc.pid, "VmRSS")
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
        with harness.Desktop() as d:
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
                if not harness.wait_until(lambda: popup.popup_window(d, proc.pid), 10):
                    raise RuntimeError("the popup did not open")
            # Two scans pass first: the page's own first one and a baseline.
            time.sleep(2 * SCAN_SECONDS)
            window = Window(proc.pid)
            counts = [process_count()]
            window.start()
            time.sleep(args.scans * SCAN_SECONDS)
            window.stop()
            counts.append(process_count())
            shot = popup.popup_screenshot(d, proc.pid, "overhead-processes")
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
    parser.add_argument("--quick", action="store_true",
                        help="a short run: one round of 30 s after 5 s, the first client once, the process page "
                             "with 500 extra processes over 3 scans")
    parser.add_argument("--host", action="append", choices=sorted(HOSTS) + ["all"],
                        help="the desktop of the side-by-side runs (repeatable; default ayatana; all: every one)")
    parser.add_argument("--rounds", type=int, help="rounds of the side-by-side runs (default 2)")
    parser.add_argument("--warmup", type=float, help="seconds before each window (default 15)")
    parser.add_argument("--seconds", type=float, help="side-by-side window in seconds (default 120)")
    parser.add_argument("--subjects", default=",".join(SUBJECTS),
                        help="comma-separated subset of %s (default all; the desktop alone always runs)"
                             % ",".join(SUBJECTS))
    parser.add_argument("--other", metavar="BINARY",
                        help="another build of Meridot, run as the subject \"other build\" beside the first in "
                             "the same rounds (a change measured against the program without it)")
    parser.add_argument("--busy", type=int, default=0, metavar="N",
                        help="during the side-by-side runs, N processes that work and rest in turns (0.2-1.5 s "
                             "each, at random), so that the CPU figures change on nearly every tick as on a "
                             "machine in use (default 0: the machine as it is)")
    parser.add_argument("--load", choices=("quiet", "busy"),
                        help="quiet: no processes beside the side-by-side runs; busy: --busy of them, %d unless "
                             "given" % BUSY_WORKERS)
    parser.add_argument("--runs", type=int, help="first-client runs (default 3)")
    parser.add_argument("--processes", type=int, help="extra idle processes for the process page (default 2000)")
    parser.add_argument("--scans", type=int, help="5 s scans in the process-page window (default 6)")
    parser.add_argument("--no-side-by-side", action="store_true", help="skip the side-by-side runs")
    parser.add_argument("--no-process-page", action="store_true", help="skip the process-page run")
    parser.add_argument("--no-first-client", action="store_true", help="skip the first-client memory runs")
    parser.add_argument("--after-page", metavar="MENU",
                        help="in Meridot's side-by-side runs, open this page first and close the popup again")
    parser.add_argument("--in-namespace", action="store_true",
                        help="start Meridot in the tests' mount namespace (private /tmp) instead of as a session "
                             "does, to compare the two")
    parser.add_argument("--check-title", action="store_true",
                        help="open the page through the accessibility tree and check its title (the bridge then "
                             "runs in Meridot during the window)")
    args = parser.parse_args()
    defaults = dict(rounds=1, warmup=5, seconds=30, runs=1, processes=500, scans=3) if args.quick else \
        dict(rounds=2, warmup=15, seconds=120, runs=3, processes=2000, scans=6)
    for key, value in defaults.items():
        if getattr(args, key) is None:
            setattr(args, key, value)
    if args.load == "quiet" and args.busy:
        parser.error("--load quiet runs with no busy processes: leave out --busy")
    if args.load == "busy" and not args.busy:
        args.busy = BUSY_WORKERS
    args.subjects = [s.strip() for s in args.subjects.split(",") if s.strip()]
    unknown = [s for s in args.subjects if s not in SUBJECTS]
    if unknown:
        parser.error("unknown subject(s) %s; known: %s" % (", ".join(unknown), ", ".join(SUBJECTS)))
    if args.other and "other build" not in args.subjects:
        args.subjects.append("other build")
    elif not args.other and "other build" in args.subjects:
        args.subjects.remove("other build")

    print("binary %s; %d CPUs, %s; load before %s; desktops under %s (%s)"
          % (meridot.meridot_binary(), os.cpu_count(), cpu_model(), loadavg(),
             os.environ.get("MERIDOT_DESKTOP_TMP", "/var/tmp"), filesystem_type(os.environ.get("MERIDOT_DESKTOP_TMP", "/var/tmp"))),
          flush=True)
    chosen = args.host or ["ayatana"]
    if not args.no_side_by_side and args.rounds > 0:
        with busy_machine(args.busy):
            for host in list(HOSTS) if "all" in chosen else chosen:
                args.host = host
                side_by_side(args)
    if not args.no_first_client and args.runs > 0:
        if meridot.real_meridot_running():
            sys.exit("the user's own Meridot holds %s: the plain starts would leave at once" % meridot.REAL_LOCK)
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


def filesystem_type(path):
    """The type of the file system that holds `path`, from /proc/self/mounts (longest mount point wins)."""
    path = os.path.realpath(path)
    best, kind = "", "unknown"
    with open("/proc/self/mounts") as f:
        for line in f:
            fields = line.split()
            point = fields[1].replace("\\040", " ")
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, fields[2]
    return kind


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


if __name__ == "__main__":
    main()
