"""A desktop for tests: sway headless with XWayland, and PipeWire with its Pulse server.

Everything runs as a throwaway user made for the session (sway refuses root), with a
private home, runtime folder and session bus; each process is started straight from
here (setpriv, no shell in between) and dies with this one should it be killed
outright. Whatever happens, closing the session ends every process of that user, one by
one by its id, and removes the user, its home and its runtime folder.

    with Desktop(log, scale=2) as desk:
        desk.spawn("game", ["gio", "launch", ...])
        desk.hold("Return", 0.12)
        picture = desk.grab()

Needs root (to add the user); Desktop.usable() says why not.
"""

import ctypes
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import numpy as np

from harness import keys  # keys as a person presses them

LIBC = ctypes.CDLL(None, use_errno=True)
PR_SET_CHILD_SUBREAPER = 36
CLONE_NEWNS = 0x00020000
HOLD = keys.HOLD
SINK = "quandrix_null"
SINK_RATE = 48000  # PipeWire's own clock rate, which the null sink runs at
RTKIT = "/usr/libexec/rtkit-daemon"
POLKIT = "/usr/lib/polkit-1/polkitd"


class SessionError(Exception):
    pass


def usable():
    """None when a session can start here, else the reason it cannot."""
    if os.geteuid() != 0:
        return "the desktop session runs as a throwaway user, which needs root to add"
    for tool in ("sway", "mutter", "Xwayland", "grim", "pipewire", "wireplumber", "pipewire-pulse",
                 "pactl", "parec", "dbus-daemon", "dbus-send", "xdotool", "setpriv", "gio"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/deps desktop)"
    for daemon in (RTKIT, POLKIT):
        if not os.access(daemon, os.X_OK):
            return f"{daemon} is not installed (scripts/deps desktop)"
    return None


class Desktop:
    def __init__(self, log, width=1920, height=1080, scale=1, sound=True, keep=None,
                 compositor="sway", pulse_debug=None):
        self.log = log
        self.compositor = compositor
        self.width, self.height, self.scale = width, height, scale
        self.want_sound = sound
        self.pulse_debug = pulse_debug
        self.procs = {}  # name -> Popen, all started here
        self.user = None
        self.scratch = tempfile.mkdtemp(prefix="quandrix-desktop-")
        os.chmod(self.scratch, 0o755)
        self.keep = keep  # a folder for the logs when something fails
        self.x11_mounted = self.dbus_mounted = self.rules_mounted = False

    # --- start and end

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        # Whatever a launcher double-forks ends up a child of this process, so the
        # game's exit status can be read although gio launch does not wait for it.
        LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self._private_x11_folder()
        name = f"qxdesk{os.getpid()}"
        self.home = os.path.join(self.scratch, "home")
        subprocess.run(["useradd", "--no-create-home", "--home-dir", self.home, "--shell",
                        "/bin/sh", "--user-group", name], check=True, capture_output=True)
        self.user = name
        entry = pwd.getpwnam(name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.runtime = os.path.join(self.scratch, "run")
        for folder, mode in ((self.home, 0o700), (self.runtime, 0o700)):
            os.mkdir(folder, mode)
            os.chown(folder, self.uid, self.gid)
        self.logs = os.path.join(self.scratch, "logs")
        os.mkdir(self.logs)
        os.chown(self.logs, self.uid, self.gid)
        self.env = {
            "HOME": self.home, "USER": name, "LOGNAME": name, "SHELL": "/bin/sh",
            "PATH": "/usr/local/bin:/usr/bin:/bin:/usr/games", "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": self.runtime, "XDG_SESSION_TYPE": "wayland",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus",
        }
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address", self.env["DBUS_SESSION_BUS_ADDRESS"]])
        self._wait_path(os.path.join(self.runtime, "bus"), "the session bus")
        if self.want_sound:
            self._realtime_kit()
            self.sound_start(self.pulse_debug)
        if self.compositor == "mutter":
            self._start_mutter()
        else:
            self._start_sway()

    def _private_x11_folder(self):
        """XWayland's socket folder, private to this process and its children.

        wlroots refuses a /tmp/.X11-unix that is not owned by root or by the user it runs
        as, and a throwaway user of an earlier session may have made it. The sockets are
        found through their abstract names as well, so clients outside still connect.
        """
        if LIBC.unshare(CLONE_NEWNS) != 0:
            raise SessionError(f"unshare of the mount namespace: {os.strerror(ctypes.get_errno())}")
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        folder = os.path.join(self.scratch, "x11-unix")
        os.mkdir(folder)
        os.chmod(folder, 0o1777)
        if not os.path.isdir("/tmp/.X11-unix"):
            os.mkdir("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)
        subprocess.run(["mount", "--bind", folder, "/tmp/.X11-unix"], check=True)
        self.x11_mounted = True

    def _realtime_kit(self):
        """A system bus with rtkit, as a desktop has: PipeWire asks it for realtime
        scheduling of its data thread and SDL for a raised priority of the game's audio
        thread. Without it every one of them runs at normal priority, and a busy machine
        starves the sink's timer and the streams: effects reach the monitor broken up.
        The bus's folder is private to this process, as the X11 one is."""
        folder = os.path.join(self.scratch, "dbus-system")
        os.mkdir(folder)
        os.makedirs("/run/dbus", exist_ok=True)
        subprocess.run(["mount", "--bind", folder, "/run/dbus"], check=True)
        self.dbus_mounted = True
        self._spawn_root("system-bus", ["dbus-daemon", "--system", "--nofork", "--nopidfile"])
        self._wait_socket("/run/dbus/system_bus_socket", "system-bus")
        # polkit lets rtkit serve the users of a local session, which logind tells it on a
        # desktop; this session has no logind, so a rule names its user.
        rules = os.path.join(self.scratch, "polkit-rules")
        os.mkdir(rules)
        with open(os.path.join(rules, "50-quandrix-session.rules"), "w") as f:
            f.write("polkit.addRule(function(action, subject) {\n"
                    "  if (action.id.indexOf('org.freedesktop.RealtimeKit1.') == 0 &&\n"
                    f"      subject.user == '{self.user}') return polkit.Result.YES;\n"
                    "});\n")
        shutil.chown(rules, "polkitd")  # it reads its rules as that user
        os.makedirs("/etc/polkit-1/rules.d", exist_ok=True)
        subprocess.run(["mount", "--bind", rules, "/etc/polkit-1/rules.d"], check=True)
        self.rules_mounted = True
        self._spawn_root("polkitd", [POLKIT, "--no-debug"])
        # rtkit limits its own file size to nothing: it may log to no file.
        self._spawn_root("rtkit", [RTKIT], log=False)
        deadline = time.monotonic() + 30
        asked = ["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.RealtimeKit1"]
        while b"boolean true" not in subprocess.run(asked, capture_output=True).stdout:
            self._alive(("system-bus", "polkitd", "rtkit"))
            if time.monotonic() > deadline:
                raise SessionError("rtkit took no name on the system bus within 30 s")
            time.sleep(0.1)

    def _start_sway(self):
        ready = os.path.join(self.runtime, "sway-env")
        script = os.path.join(self.scratch, "sway-ready")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\nenv > {ready}.part && mv {ready}.part {ready}\n")
        os.chmod(script, 0o755)
        config = os.path.join(self.scratch, "sway-config")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 mode {self.width}x{self.height} scale {self.scale}\n"
                    "xwayland enable\n"
                    "default_border none\n"
                    f"exec {script}\n")
        self.spawn("sway", ["sway", "--config", config],
                   env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                        "WLR_RENDERER": "pixman"})
        self._wait_path(ready, "sway and XWayland")
        with open(ready) as f:
            seen = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for key in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"):
            if key not in seen:
                raise SessionError(f"sway gave its children no {key}")
            self.env[key] = seen[key]
        self.log(f"sway {self.width}x{self.height} at scale {self.scale}: "
                 f"WAYLAND_DISPLAY={self.env['WAYLAND_DISPLAY']} DISPLAY={self.env['DISPLAY']}")

    def _start_mutter(self):
        """GNOME's compositor, headless, with XWayland; no grab of its output (grim needs
        a wlroots compositor), no swaymsg."""
        self.spawn("mutter", ["mutter", "--headless", "--wayland", "--virtual-monitor",
                              f"{self.width}x{self.height}"])
        self._wait_path(os.path.join(self.runtime, "wayland-0"), "mutter")
        deadline = time.monotonic() + 30
        while not (sockets := sorted(os.listdir("/tmp/.X11-unix"))) or \
                not [n for n in os.listdir(self.runtime) if n.startswith(".mutter-Xwayland")]:
            self._alive(["mutter"])
            if time.monotonic() > deadline:
                raise SessionError("mutter started no XWayland within 30 s")
            time.sleep(0.1)
        auth = [n for n in os.listdir(self.runtime) if n.startswith(".mutter-Xwaylandauth")]
        self.env.update(WAYLAND_DISPLAY="wayland-0", DISPLAY=":" + sockets[0].lstrip("X"),
                        XAUTHORITY=os.path.join(self.runtime, auth[0]))
        self.log(f"mutter headless {self.width}x{self.height}: DISPLAY={self.env['DISPLAY']}")

    def sound_start(self, pulse_debug=None):
        """PipeWire, its session manager and its Pulse server, with a null sink as default.
        pulse_debug: the Pulse server's PIPEWIRE_DEBUG (3 logs each stream's under-runs).

        Each server is started only once the one it connects to accepts connections on its
        socket, as a login session's socket activation would have it: wireplumber started
        beside PipeWire ends at once (status 69, "Failed to connect to PipeWire") when it
        comes first."""
        self.spawn("pipewire", ["pipewire"])
        self._wait_socket(os.path.join(self.runtime, "pipewire-0"), "pipewire")
        self.spawn("wireplumber", ["wireplumber"])
        self.spawn("pipewire-pulse", ["pipewire-pulse"],
                   env={"PIPEWIRE_DEBUG": pulse_debug} if pulse_debug else None)
        self._wait_socket(os.path.join(self.runtime, "pulse", "native"), "pipewire-pulse")
        deadline = time.monotonic() + 30
        while self.run(["pactl", "info"], check=False).returncode != 0:
            self._alive(("pipewire", "wireplumber", "pipewire-pulse"))
            if time.monotonic() > deadline:
                raise SessionError("the Pulse server did not answer within 30 s")
            time.sleep(0.1)
        self.run(["pactl", "load-module", "module-null-sink", f"sink_name={SINK}",
                  f"rate={SINK_RATE}", "channels=2"])
        # The sink's node comes up a moment after the module answers.
        deadline = time.monotonic() + 10
        while self.run(["pactl", "set-default-sink", SINK], check=False).returncode != 0:
            if time.monotonic() > deadline:
                raise SessionError(f"the null sink {SINK} did not come up within 10 s")
            time.sleep(0.1)
        self.log(f"PipeWire with its Pulse server, default sink {SINK} at {SINK_RATE} Hz")

    def sound_stop(self, names=("pipewire-pulse", "wireplumber", "pipewire"), signum=None):
        for name in names:
            self.stop(name, signum)

    def close(self):
        for name in list(self.procs)[::-1]:
            self.stop(name)
        if self.user:
            self._end_user_processes()
            subprocess.run(["userdel", self.user], capture_output=True)
            self.user = None
        self._reap()
        for folder, mounted in (("/run/dbus", self.dbus_mounted),
                                ("/etc/polkit-1/rules.d", self.rules_mounted)):
            if mounted:
                subprocess.run(["umount", folder], check=True)
        self.dbus_mounted = self.rules_mounted = False
        if self.x11_mounted:
            # Off again, so that a later session of this process can mount its own.
            subprocess.run(["umount", "/tmp/.X11-unix"], check=True)
            self.x11_mounted = False
        if self.keep and os.path.isdir(getattr(self, "logs", "")):
            shutil.copytree(self.logs, self.keep, dirs_exist_ok=True)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def _end_user_processes(self):
        """Every process left of the throwaway user (launched games, XWayland, helpers)."""
        for signum in (signal.SIGTERM, signal.SIGKILL):
            pids = self.user_pids()
            for pid in pids:
                try:
                    os.kill(pid, signum)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while self.user_pids() and time.monotonic() < deadline:
                self._reap()
                time.sleep(0.05)
        left = self.user_pids()
        if left:
            self.log(f"processes of {self.user} still there after KILL: {left}")

    def user_pids(self):
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/status") as f:
                    status = f.read()
            except OSError:
                continue
            uid_line = next(line for line in status.splitlines() if line.startswith("Uid:"))
            zombie = "\nState:\tZ" in status
            if int(uid_line.split()[1]) == self.uid and not zombie:
                pids.append(int(entry))
        return pids

    def _reap(self):
        """Collects orphans reparented here (see the subreaper above)."""
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return

    # --- processes as the session's user

    def command(self, args, env=None):
        full = dict(self.env, **(env or {}))
        return (["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--init-groups",
                 "--pdeathsig=KILL", "--", "env", "-i"]
                + [f"{k}={v}" for k, v in full.items()] + list(args))

    def spawn(self, name, args, env=None, stdout=None):
        """Starts a process as the user, its output in the session's logs folder."""
        log_path = os.path.join(self.logs, f"{name}.log")
        with open(log_path, "ab") as log:
            process = subprocess.Popen(self.command(args, env), cwd=self.home,
                                       stdin=subprocess.DEVNULL, stdout=stdout or log,
                                       stderr=log, start_new_session=True)
        self.procs[name] = process
        return process

    def _spawn_root(self, name, args, log=True):
        with open(os.path.join(self.logs, f"{name}.log") if log else os.devnull, "ab") as out:
            self.procs[name] = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out,
                                                stderr=out, start_new_session=True)

    def stop(self, name, signum=None, grace=5.0):
        process = self.procs.pop(name, None)
        if process is None or process.poll() is not None:
            return None if process is None else process.returncode
        process.send_signal(signum or signal.SIGTERM)
        try:
            return process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            return process.wait(timeout=grace)

    def run(self, args, check=True, timeout=30, env=None):
        result = subprocess.run(self.command(args, env), cwd=self.home, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=timeout)
        if check and result.returncode != 0:
            raise SessionError(f"{' '.join(args)} failed with status {result.returncode}: "
                               f"{result.stderr.decode(errors='replace').strip()}")
        return result

    def underflows(self):
        """When the Pulse server found the game's stream empty, on CLOCK_MONOTONIC (its log
        at PIPEWIRE_DEBUG=3, the pulse_debug of the session)."""
        return [float(m) for m in re.findall(r"^\[I\]\[([0-9.]+)\].*\[quandrix\]: UNDERFLOW",
                                             self.log_text("pipewire-pulse"), re.M)]

    def log_text(self, name):
        try:
            with open(os.path.join(self.logs, f"{name}.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def _alive(self, names):
        for name in names:
            process = self.procs.get(name)
            if process is not None and process.poll() is not None:
                raise SessionError(f"{name} ended at start, status {process.returncode}: "
                                   f"{self.log_text(name)[-2000:]}")

    def _wait_socket(self, path, name, timeout=30):
        """Until the server `name` accepts a connection on its Unix socket at path."""
        deadline = time.monotonic() + timeout
        while True:
            self._alive([name])
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                try:
                    probe.connect(path)
                    return
                except OSError:
                    pass
            if time.monotonic() > deadline:
                raise SessionError(f"{name} took no connection on {path} within {timeout} s")
            time.sleep(0.02)

    def _wait_path(self, path, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            self._alive(list(self.procs))
            if time.monotonic() > deadline:
                raise SessionError(f"{what} did not come up within {timeout} s")
            time.sleep(0.05)

    # --- keys, picture, compositor

    def xdotool(self, *args):
        self.run(["xdotool", *args])

    def hold(self, key, seconds=HOLD):
        """A key pressed and released as a person does: held for `seconds`."""
        keys.hold(lambda k: self.xdotool("keydown", k), lambda k: self.xdotool("keyup", k),
                  key, seconds)

    def tap(self, key):
        """xdotool's own key press: down and up about 6 ms apart."""
        self.xdotool("key", key)

    def grab(self):
        """The output as the compositor shows it, an RGB array of its physical pixels."""
        result = self.run(["grim", "-t", "ppm", "-"], timeout=30)
        return read_ppm(result.stdout)

    def swaymsg(self, *args):
        return self.run(["swaymsg", *args]).stdout.decode()


def read_ppm(data):
    parts = []
    position = 0
    while len(parts) < 4:  # magic, width, height, maximum
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[position:end])
        position = end
    if parts[0] != b"P6" or parts[3] != b"255":
        raise SessionError(f"grim gave no 8-bit PPM: {parts}")
    width, height = int(parts[1]), int(parts[2])
    pixels = np.frombuffer(data, np.uint8, width * height * 3, position + 1)
    return pixels.reshape(height, width, 3)
