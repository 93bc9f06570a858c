"""A fatal signal: the report, the end by the same signal, and the mail dialog.

Meridot is killed from outside with each fatal signal. The mail step's child
outlives it, so this test makes itself a child subreaper: the orphaned bash
(and its zenity) become our children and are found by parent pid, never by
window name alone. A stand-in xdg-open first on PATH records the URI it is
handed; for the signal table a stand-in zenity records its arguments and
answers "cancel", the dialog tests use the real one.
"""

import ctypes
import os
import resource
import signal
import stat
import subprocess
import threading
import time
import types
import unittest
import urllib.parse

import harness  # noqa: E402
from harness import pages, wait_until  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
ADDRESS = "crash-reports@meridot.example"

XDG_OPEN = """#!/bin/sh
printf '%s' "$1" > "$MERIDOT_TEST_XDG_OPEN_LOG"
"""

# Records its arguments one per line, NUL-terminated, then behaves like a
# dialog whose window was closed.
ZENITY = """#!/bin/sh
for a in "$@"; do printf '%s\\0' "$a"; done >> "$MERIDOT_TEST_ZENITY_LOG"
exit 1
"""

ENGLISH = ("Meridot - Can you describe when the error occurred?", "Send crash report", "Don't send")
GERMAN = ("Meridot - Können Sie beschreiben, wann der Fehler aufgetreten ist?", "Absturzbericht senden",
          "Nicht senden")

SIGNAL_TEXTS = {
    signal.SIGILL: "SIGILL (Illegal instruction)",
    signal.SIGTRAP: "SIGTRAP (fatal GLib error)",
    signal.SIGABRT: "SIGABRT (Abort)",
    signal.SIGBUS: "SIGBUS (Bus error)",
    signal.SIGFPE: "SIGFPE (Floating point exception)",
    signal.SIGSEGV: "SIGSEGV (Segmentation fault)",
}


def setUpModule():
    # Killed on purpose six times over: no core files.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        ppid = int(text[text.rindex(")") + 2:].split()[1])
        if ppid == pid:
            found.append((int(entry), comm))
    return found


def descendants_of(pid):
    found = []
    for child in children_of(pid):
        found.append(child)
        found.extend(descendants_of(child[0]))
    return found


def uname_line():
    u = os.uname()
    return f"System: {u.sysname} {u.release} {u.machine}"


class CrashTest(unittest.TestCase):
    def setUp(self):
        self.d = harness.Desktop(width=1280, height=800).__enter__()
        self.addCleanup(self.d.__exit__, None, None, None)
        self.addCleanup(self.reap_orphans)
        self.tools = os.path.join(self.d.tmp, "tools")
        os.makedirs(self.tools)
        write_script(os.path.join(self.tools, "xdg-open"), XDG_OPEN)
        self.xdg_open_log = os.path.join(self.d.tmp, "xdg-open.log")
        self.zenity_log = os.path.join(self.d.tmp, "zenity.log")
        self.stand_in_zenity = os.path.join(self.d.tmp, "zenity-tools")
        os.makedirs(self.stand_in_zenity)
        write_script(os.path.join(self.stand_in_zenity, "zenity"), ZENITY)

    def reap_orphans(self):
        """Ends whatever the mail step left behind (its bash and what that started), by pid."""
        for pid, comm in children_of(os.getpid()):
            if comm != "bash":
                continue
            for child, _ in descendants_of(pid) + [(pid, comm)]:
                try:
                    os.kill(child, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass

    def start(self, env=None, real_zenity=False):
        path = [self.tools] + ([] if real_zenity else [self.stand_in_zenity]) + [os.environ.get("PATH", "/usr/bin:/bin")]
        full = {"PATH": ":".join(path), "MERIDOT_TEST_XDG_OPEN_LOG": self.xdg_open_log,
                "MERIDOT_TEST_ZENITY_LOG": self.zenity_log}
        full.update(pages.A11Y_ENV)
        full.update(env or {})
        return self.d.start_meridot(env=full)

    def crash(self, proc, sig):
        os.kill(proc.pid, sig)
        proc.wait(timeout=15)
        return proc.returncode

    def mail_step(self, timeout=15):
        """The orphaned bash of the mail step, once it is ours."""
        found = wait_until(lambda: [p for p, comm in children_of(os.getpid()) if comm == "bash"], timeout)
        self.assertTrue(found, "the mail step's bash never appeared")
        return found[0]

    def zenity_calls(self):
        if not os.path.exists(self.zenity_log):
            return []
        with open(self.zenity_log, "rb") as f:
            raw = f.read().decode()
        return [raw.split("\0")[:-1]] if raw else []

    def check_report(self, path, sig, before, desktop_line, snap_line):
        st = os.lstat(path)
        self.assertTrue(stat.S_ISREG(st.st_mode))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o600)
        with open(path) as f:
            text = f.read()
        lines = text.split("\n")
        self.assertEqual(lines[0], "=== Meridot Crash Report ===")
        self.assertEqual(lines[1], "Version: 1.10")
        self.assertEqual(lines[2], f"Signal: {SIGNAL_TEXTS[sig]} ({int(sig)})")
        stamp = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(before))
        self.assertRegex(lines[3], r"^Time: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC$")
        self.assertGreaterEqual(lines[3][6:], stamp)
        self.assertEqual(lines[4], uname_line())
        self.assertEqual(lines[5], desktop_line)
        self.assertEqual(lines[6], snap_line)
        self.assertEqual(lines[7:9], ["", "Backtrace:"])
        end = lines.index("=== End Report ===")
        frames = lines[9:end - 1]
        self.assertTrue(1 <= len(frames) <= 32, frames)
        self.assertEqual(lines[end - 1], "")
        self.assertTrue(text.endswith("=== End Report ===\n"))
        return text

    def test_each_fatal_signal_leaves_a_report_and_ends_the_process_by_it(self):
        # Without a runtime directory: the private one in /tmp, never a name every user shares.
        empty_runtime = os.path.join(self.d.private_tmp, "Meridot-%d" % os.getuid(), "Meridot_crash.txt")
        rows = [
            # signal, environment, report path, Desktop line, Snap line, dialog language
            (signal.SIGSEGV, {"XDG_CURRENT_DESKTOP": "XFCE", "XDG_SESSION_TYPE": "x11", "LANG": "de_DE.UTF-8"},
             None, "Desktop: XFCE (x11)", "Snap: no", GERMAN),
            # LANGUAGE alone is enough for German.
            (signal.SIGABRT, {"XDG_SESSION_TYPE": "wayland", "LANG": "en_US.UTF-8", "LANGUAGE": "de"},
             None, "Desktop: unknown (wayland)", "Snap: no", GERMAN),
            (signal.SIGFPE, {"SNAP_VERSION": "1.2", "LANG": "fr_FR.UTF-8"},
             None, "Desktop: unknown (unknown)", "Snap: yes (v1.2)", ENGLISH),
            # Set but empty contributes nothing; no runtime directory means /tmp/Meridot-UID.
            (signal.SIGBUS, {"XDG_CURRENT_DESKTOP": "", "XDG_RUNTIME_DIR": None, "LC_ALL": "de_AT.UTF-8"},
             empty_runtime, "Desktop:  (unknown)", "Snap: no", GERMAN),
            (signal.SIGILL, {"XDG_RUNTIME_DIR": ""}, empty_runtime, "Desktop: unknown (unknown)", "Snap: no",
             ENGLISH),
            (signal.SIGTRAP, {}, None, "Desktop: unknown (unknown)", "Snap: no", ENGLISH),
        ]
        for sig, env, report, desktop_line, snap_line, texts in rows:
            with self.subTest(signal=sig.name):
                for path in (self.zenity_log, empty_runtime):
                    if os.path.exists(path):
                        os.unlink(path)
                report = report or os.path.join(self.d.runtime, "Meridot_crash.txt")
                before = int(time.time())
                proc = self.start(env)
                self.assertEqual(self.crash(proc, sig), -sig, "not ended by the signal itself")
                self.check_report(report, sig, before, desktop_line, snap_line)
                bash = self.mail_step()
                os.waitpid(bash, 0)
                calls = self.zenity_calls()
                self.assertEqual(len(calls), 1)
                title, accept, cancel = texts
                self.assertEqual(calls[0], ["--text-info", "--editable", "--width=500", "--height=250",
                                            f"--title={title}", f"--ok-label={accept}", f"--cancel-label={cancel}"])
                self.assertFalse(os.path.exists(self.xdg_open_log), "a closed dialog must send nothing")

    def test_a_link_at_the_report_path_is_not_followed(self):
        target = os.path.join(self.d.tmp, "elsewhere.txt")
        with open(target, "w") as f:
            f.write("keep me\n")
        os.symlink(target, os.path.join(self.d.runtime, "Meridot_crash.txt"))
        proc = self.start()
        self.assertEqual(self.crash(proc, signal.SIGSEGV), -signal.SIGSEGV)
        time.sleep(1)
        with open(target) as f:
            self.assertEqual(f.read(), "keep me\n")
        self.assertTrue(os.path.islink(os.path.join(self.d.runtime, "Meridot_crash.txt")))
        self.assertEqual(self.zenity_calls(), [])
        self.assertEqual([c for c in children_of(os.getpid()) if c[1] == "bash"], [])

    def dialog(self, bash, texts):
        """zenity's window and its accessibility tree, with a watchdog on its pid;
        checks that it shows the title and buttons of `texts`."""
        # $(...) runs it in a subshell: a grandchild of the mail step.
        zenity = wait_until(lambda: [p for p, comm in descendants_of(bash) if comm == "zenity"], 15)
        self.assertTrue(zenity, "no zenity under the mail step")
        zenity = zenity[0]
        watchdog = threading.Timer(90, lambda: os.kill(zenity, signal.SIGKILL))
        watchdog.daemon = True
        watchdog.start()
        self.addCleanup(watchdog.cancel)
        proc = types.SimpleNamespace(pid=zenity)
        t = pages.wait_tree(self.d, proc, lambda t: t.find(role="push button") is not None, 30)
        self.assertIsNotNone(t, "the dialog's widgets never showed")
        windows = wait_until(lambda: self.d.run(["xdotool", "search", "--onlyvisible", "--pid", str(zenity)],
                                                check=False).stdout.split(), 10)
        self.assertTrue(windows, "no window of the dialog's process")
        window = windows[-1]
        self.assertEqual(self.d.run(["xdotool", "getwindowname", window]).stdout.strip(), texts[0])
        self.assertEqual(sorted(t.names("push button")), sorted(texts[1:]))
        return window, t

    def test_accepting_appends_the_description_and_mails_the_report(self):
        # Quotes and a command substitution in the report's directory: they
        # must stay a file name.
        runtime = os.path.join(self.d.tmp, "run 'it\" $(touch pwned) `id`")
        os.makedirs(runtime, mode=0o700)
        report = os.path.join(runtime, "Meridot_crash.txt")
        proc = self.start({"XDG_RUNTIME_DIR": runtime}, real_zenity=True)
        self.assertEqual(self.crash(proc, signal.SIGSEGV), -signal.SIGSEGV)
        with open(report) as f:
            written = f.read()
        bash = self.mail_step()
        window, t = self.dialog(bash, ENGLISH)

        description = "It said \"boom\" & 'bang' $HOME `id` $(id) 100%"
        self.d.run(["xdotool", "windowfocus", "--sync", window])
        pages.click_node(self.d, t, t.find(role="text"))
        self.d.run(["xdotool", "type", "--delay", "20", "--window", window, description])
        time.sleep(0.5)
        pages.click_node(self.d, t, t.find(role="push button", name=ENGLISH[1]))
        self.assertEqual(os.waitpid(bash, 0)[1], 0)

        with open(report) as f:
            self.assertEqual(f.read(), written + "\nUser description:\n" + description)
        self.assertFalse(os.path.exists(os.path.join(self.d.home, "pwned")))
        with open(self.xdg_open_log) as f:
            uri = f.read()
        prefix = f"mailto:{ADDRESS}?subject="
        self.assertTrue(uri.startswith(prefix), uri)
        subject, body = uri[len(prefix):].split("&body=")
        time_text = written.split("\n")[3][len("Time: "):]
        self.assertEqual(urllib.parse.unquote(subject), f"Meridot Crash: SIGSEGV (Segmentation fault) - {time_text}")
        self.assertEqual(urllib.parse.unquote(body), written + "\nUser description:\n" + description)
        self.assertNotRegex(body, r"[^A-Za-z0-9_.~/%-]", "the body must be percent-encoded")

    def test_cancelling_sends_nothing_and_keeps_the_report(self):
        # LANGUAGE: the rig has no de_DE locale, and in the C fallback zenity
        # cannot take a non-ASCII title.
        proc = self.start({"LANGUAGE": "de"}, real_zenity=True)
        self.assertEqual(self.crash(proc, signal.SIGABRT), -signal.SIGABRT)
        report = os.path.join(self.d.runtime, "Meridot_crash.txt")
        with open(report) as f:
            written = f.read()
        bash = self.mail_step()
        window, t = self.dialog(bash, GERMAN)
        self.d.screenshot("crash-dialog-de")
        pages.click_node(self.d, t, t.find(role="push button", name=GERMAN[2]))
        self.assertEqual(os.waitpid(bash, 0)[1], 0)
        with open(report) as f:
            self.assertEqual(f.read(), written)
        self.assertFalse(os.path.exists(self.xdg_open_log))

    def test_a_second_fatal_signal_takes_the_default_action(self):
        # strace (on every thread: any of them may take the signal) holds the
        # handler in its uname() call for a while; a SIGABRT sent meanwhile
        # must end the process at once instead of starting a second report
        # over the first.
        proc = self.start()
        tracer = subprocess.Popen(["strace", "-f", "-p", str(proc.pid), "-e", "trace=uname",
                                   "-e", "inject=uname:delay_enter=3000000"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(tracer.stderr.close)
        self.addCleanup(lambda: tracer.poll() is None and tracer.kill())
        line = tracer.stderr.readline()
        if "attached" not in line:
            tracer.kill()
            self.skipTest("strace cannot attach here: " + line.strip())
        os.kill(proc.pid, signal.SIGSEGV)
        time.sleep(1)
        os.kill(proc.pid, signal.SIGABRT)
        proc.wait(timeout=15)
        self.assertEqual(proc.returncode, -signal.SIGABRT)
        tracer.wait(timeout=10)
        with open(os.path.join(self.d.runtime, "Meridot_crash.txt")) as f:
            text = f.read()
        self.assertIn("Signal: SIGSEGV (Segmentation fault) (11)", text)
        self.assertNotIn("SIGABRT", text)
        self.assertNotIn("=== End Report ===", text)
        time.sleep(0.5)
        self.assertEqual(self.zenity_calls(), [])


if __name__ == "__main__":
    harness.main()
