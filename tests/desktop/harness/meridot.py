"""Meridot in a headless desktop: its settings file, the lock it takes and the
private /tmp it runs with, and its start."""

import configparser
import os
import shlex
import stat

from .processes import live_pid, wait_until

REAL_LOCK = "/tmp/Meridot-%d.lock" % os.getuid()
SOURCE_DIR = os.environ.get("MERIDOT_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..")))


def meridot_binary():
    path = os.environ.get("MERIDOT_BIN")
    if not path:
        path = os.path.join(SOURCE_DIR, "build", "Meridot")
    return path


class MeridotRunner:
    """Starting Meridot in a desktop with `tmp`, `private_tmp`, `env` and spawn()."""

    @property
    def config_dir(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "Meridot")

    @property
    def settings_path(self):
        return os.path.join(self.config_dir, "settings.conf")

    def write_settings(self, text):
        os.makedirs(self.config_dir, exist_ok=True)
        with open(self.settings_path, "w") as f:
            f.write(text)

    def stored(self, section, key):
        """The value Meridot saved for `key` in `section` of settings.conf, or None."""
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str  # keys are camelCase
        try:
            parser.read(self.settings_path)
        except configparser.Error:
            return None
        return parser.get(section, key, fallback=None)

    @property
    def lock_path(self):
        """Where this desktop's Meridot finds its lock file (the private /tmp layer)."""
        return os.path.join(self.private_tmp, "Meridot-%d.lock" % os.getuid())

    def lock_exists(self):
        """Whether this desktop's Meridot sees a lock file (the whiteout that hides the
        user's real lock is no lock: a character device 0/0)."""
        try:
            st = os.lstat(self.lock_path)
        except FileNotFoundError:
            return False
        return not (stat.S_ISCHR(st.st_mode) and st.st_rdev == 0)

    def clear_lock(self):
        if os.path.lexists(self.lock_path):
            os.unlink(self.lock_path)

    def hide_real_lock(self):
        """Puts a whiteout over /tmp's lock path unless this desktop has its own file there, so
        that the user's Meridot (or a plain start, see start_meridot) never shows through,
        even when it starts later."""
        if os.path.lexists(self.lock_path):
            return
        try:
            os.mknod(self.lock_path, 0o600 | stat.S_IFCHR, os.makedev(0, 0))
        except PermissionError:
            if os.path.lexists(REAL_LOCK):
                raise

    def meridot_argv(self, argv=None, shared=False, tmpfs=None, binds=None):
        """The command line that runs Meridot with a /tmp of this desktop's own.

        The lock file always lives in /tmp, so desktops that run side by side
        (and a Meridot the developer runs) would see each other's lock. Meridot
        therefore runs in a mount namespace where /tmp is an overlay: it sees
        the real /tmp (the binary and sources may live there), but what it
        writes lands in this desktop's private layer. A real lock file of the
        user is hidden by a whiteout.

        With `shared`, the Meridots started so join one such namespace, kept by
        a holder process: the lock is an flock, and two overlay mounts of one
        layer show one file as two, whose locks never meet. Only for tests of
        two instances at once: files the test changes in the layer while that
        mount lives are undefined for it.

        `tmpfs` maps directories (which must exist) to the options of a tmpfs
        mounted there in that namespace only ("size=16k" for a full disk); the
        test reaches it through /proc/PID/root.

        `binds` maps kernel files to stand-ins of the test's own bound over them in that namespace only
        ({"/proc/stat": path}: a machine of as many CPUs as the stand-in lists); the test may rewrite a
        stand-in in place while Meridot runs."""
        upper, work = self.private_tmp, os.path.join(self.tmp, "tmp-work")
        x11 = os.path.join(self.tmp, "x11-sockets")
        os.makedirs(work, exist_ok=True)
        os.makedirs(x11, exist_ok=True)
        self.hide_real_lock()
        # Sockets cannot be reached through an overlay, so the X11 socket
        # directory is bound back in (needed where the abstract socket is out
        # of reach: in another network namespace).
        script = ('mount --bind /tmp/.X11-unix "$2" && '
                  'mount -t overlay overlay -o "lowerdir=/tmp,upperdir=$0,workdir=$1" /tmp && '
                  'mount --bind "$2" /tmp/.X11-unix && shift 2 && exec "$@"')
        for path, options in (tmpfs or {}).items():
            script = "mount -t tmpfs -o %s tmpfs %s && %s" % (shlex.quote(options), shlex.quote(path), script)
        for target, source in (binds or {}).items():
            script = "mount --bind %s %s && %s" % (shlex.quote(source), shlex.quote(target), script)
        if os.getuid() == 0:
            unshare = ["unshare", "--mount", "--propagation", "private"]
            enter = ["nsenter", "--mount"]
        else:
            unshare = ["unshare", "--user", "--map-current-user", "--mount"]
            enter = ["nsenter", "--user", "--mount", "--preserve-credentials"]
        if not shared:
            return unshare + ["sh", "-c", script, upper, work, x11, meridot_binary()] + list(argv or [])
        if getattr(self, "tmp_holder", None) is None or self.tmp_holder.poll() is not None:
            ready = os.path.join(self.tmp, "tmp-namespace-ready")
            self.tmp_holder = self.spawn("tmp-namespace", unshare + [
                "sh", "-c", script, upper, work, x11, "sh", "-c", ': > "$0" && exec sleep infinity', ready])
            if not wait_until(lambda: os.path.exists(ready), 10):
                raise RuntimeError("the private /tmp did not come up")
        return enter + ["--target", str(self.tmp_holder.pid), "--", meridot_binary()] + list(argv or [])

    def start_meridot(self, env=None, argv=None, wait=True, netns=None, shared=False, plain=False, tmpfs=None,
                      binds=None):
        """Starts the program under test; with `wait`, until its item is registered.

        With `netns`, it runs in that network namespace (it reaches X through
        the display's socket file and the bus through the runtime directory).
        With `shared`, it joins the desktop's one private /tmp (see meridot_argv).
        With `plain`, it starts as a session starts it, without the mount
        namespace: it then takes the real lock REAL_LOCK (see
        real_meridot_running). `tmpfs`, `binds`: see meridot_argv."""
        prefix = ["ip", "netns", "exec", netns] if netns else []
        command = ([meridot_binary()] + list(argv or []) if plain
                   else self.meridot_argv(argv, shared=shared, tmpfs=tmpfs, binds=binds))
        proc = self.spawn("Meridot", prefix + command, env=env)
        if wait:
            item = wait_until(lambda: proc.poll() is not None or self.find_item(proc.pid), 15)
            if not item or proc.poll() is not None:
                raise RuntimeError("Meridot did not register with the host (exit status %r)" % proc.poll())
        return proc


def real_meridot_running():
    """Whether the user's own Meridot holds the real lock: a plain start would then leave at once."""
    try:
        with open(REAL_LOCK) as f:
            pid = int(f.read().strip() or "0")
    except (OSError, ValueError):
        return False
    return pid > 0 and live_pid(pid)
