"""Processes the tests start and watch: waiting for a condition, ending a
process by its pid, reading /proc, and busy children that move the CPU
figures."""

import os
import subprocess
import time


def wait_until(predicate, timeout=10.0, interval=0.05):
    """Polls `predicate` until it returns something true; returns that value or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def end_process(proc, timeout):
    """Ends a process we started, by its pid: SIGTERM, then SIGKILL after `timeout` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def live_pid(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def status_field(pid, key):
    """The first number of a /proc/PID/status line ("VmRSS", "TracerPid" …), or None."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def cpu_seconds(pid):
    """The CPU time (user and system) the process has had, from /proc/PID/stat, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def busy_child(name, seconds=120, duty=1.0):
    """A child under the command name `name` (at most 15 bytes) that keeps one CPU
    busy for the fraction `duty` of every 20 ms, for `seconds`."""
    code = ("import sys, time\n"
            "open('/proc/self/comm', 'w').write(sys.argv[1])\n"
            "end = time.monotonic() + float(sys.argv[2])\n"
            "duty = float(sys.argv[3])\n"
            "while time.monotonic() < end:\n"
            "    start = time.monotonic()\n"
            "    while time.monotonic() - start < 0.02 * duty: pass\n"
            "    if duty < 1: time.sleep(0.02 * (1 - duty))\n")
    return subprocess.Popen(["/usr/bin/python3", "-c", code, name, str(seconds), str(duty)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end_child(proc):
    """Kills a busy child by its pid and reaps it."""
    if proc.poll() is None:
        proc.kill()
    proc.wait()
