#!/usr/bin/python3
"""The built program on a real Wayland compositor.

Starts sway headless (no XWayland) as a user other than root, in a runtime folder of its
own, runs the real program on it as that user, and drives it as a user would: wtype types,
swaymsg closes windows and switches workspaces, grim takes screenshots. Every wait is on an
event (sway's window and workspace events, the program's exit), bounded by a generous
deadline for a loaded machine.
"""
import json
import os
import pwd
import queue
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desktop import (DEADLINE_S, PROGRAM, SANITIZER_VARIABLES, Servers, slow_compressor,
                     write_files, write_settings)


class Sway(Servers):
    """sway on the headless backend, its event stream, and how to run things as its user."""

    def __init__(self):
        self.ipc = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        prefix = []
        if os.getuid() == 0:
            # The compositor refuses to run as root: it and its clients run as nobody.
            user = pwd.getpwnam("nobody")
            self.uid, self.gid = user.pw_uid, user.pw_gid
            prefix = ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                      "--clear-groups"]
        else:
            self.uid, self.gid = os.getuid(), os.getgid()
        super().__init__("sway", {}, prefix)
        os.chmod(self.home, 0o755)
        self.runtime = self.folder("run", 0o700)
        config = os.path.join(self.home, "sway.config")
        ready = os.path.join(self.home, "ready")
        os.mkfifo(ready)
        os.chown(ready, self.uid, self.gid)
        with open(config, "w") as out:
            out.write("xwayland disable\n"
                      "output HEADLESS-1 resolution 1280x1024\n"
                      # A second start is to bring the window forward wherever it is.
                      "focus_on_window_activation focus\n"
                      "exec sh -c 'echo \"$WAYLAND_DISPLAY $SWAYSOCK\" > %s'\n" % ready)
        self.env.update({
            "PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
        })
        for name in SANITIZER_VARIABLES:
            if name in os.environ:
                self.env[name] = os.environ[name]
        reader = os.open(ready, os.O_RDONLY | os.O_NONBLOCK)
        self.sway = self.start(["sway", "-c", config], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        line = b""
        while not line.endswith(b"\n"):
            readable, _, _ = select.select([reader], [], [], DEADLINE_S)
            if not readable or self.sway.poll() is not None:
                raise RuntimeError("sway did not start")
            line += os.read(reader, 4096)
        os.close(reader)
        display, sock = line.decode().split()
        self.env.update(WAYLAND_DISPLAY=display, SWAYSOCK=sock)

        # sway's IPC, read directly: the subscription is answered before events come, so
        # none is missed.
        self.events = queue.Queue()
        self.ipc.connect(sock)
        self.send_ipc(2, b'["window", "workspace", "input"]')
        kind, reply = self.read_ipc()
        if not json.loads(reply).get("success"):
            raise RuntimeError("cannot subscribe to sway's events")
        threading.Thread(target=self.read_events, daemon=True).start()
        # The headless seat has no keyboard until a client makes one: a wtype that presses
        # Shift before any window is there, then sleeps, keeps one there, so that programs have their keyboard before the first
        # key of a test comes (a key made while a client binds its keyboard is lost).
        self.start(["wtype", "-k", "Shift_L", "-s", str(24 * 3600 * 1000)])
        # (sway announces a virtual keyboard by its keymap.)
        self.wait_event(lambda e: e.get("input", {}).get("type") == "keyboard",
                        "the seat's keyboard")

    def send_ipc(self, kind, payload):
        self.ipc.sendall(b"i3-ipc" + struct.pack("=II", len(payload), kind) + payload)

    def read_exactly(self, size):
        data = b""
        while len(data) < size:
            chunk = self.ipc.recv(size - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def read_ipc(self):
        size, kind = struct.unpack("=II", self.read_exactly(14)[6:])
        return kind, self.read_exactly(size)

    def folder(self, name, mode=0o755):
        path = os.path.join(self.home, name)
        os.mkdir(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def read_events(self):
        try:
            while True:
                self.events.put(json.loads(self.read_ipc()[1]))
        except (EOFError, OSError):
            pass

    def wait_event(self, condition, what, program=None):
        """The first event from now on that meets condition."""
        while True:
            try:
                event = self.events.get(timeout=DEADLINE_S)
            except queue.Empty:
                raise AssertionError("no event: " + what)
            if condition(event):
                return event
            if program is not None and program.poll() is not None:
                raise AssertionError("the program ended with %d before %s" % (program.returncode, what))

    def views(self):
        """Every window on the compositor, as get_tree lists them."""
        found = []

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("pid"):
                node["workspace"] = workspace
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)

        walk(json.loads(self.run(["swaymsg", "-t", "get_tree"])), None)
        return found

    def close(self):
        self.ipc.close()
        super().close()


class Picture:
    """A screenshot of part of the compositor's output, its pixels read as RGB."""

    def __init__(self, path):
        self.path = path
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                              stdout=subprocess.PIPE, timeout=DEADLINE_S).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                  stdout=subprocess.PIPE, timeout=DEADLINE_S).stdout

    @staticmethod
    def take(rect, folder, cursor=False):
        """grim's shot of rect, written by the compositor's user into folder."""
        path = os.path.join(folder, "shot-%s.png" % next(tempfile._get_candidate_names()))
        SWAY.run(["grim"] + (["-c"] if cursor else []) + [
            "-g", "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"], rect["height"]), path])
        return Picture(path)

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])


SWAY = None


def setUpModule():
    global SWAY
    SWAY = Sway.__new__(Sway)
    try:
        SWAY.__init__()
    except BaseException:
        SWAY.close()
        raise


def tearDownModule():
    if SWAY is not None:
        SWAY.close()


def is_new_window_of(program, known=()):
    return lambda e: (e.get("change") == "new" and e["container"].get("pid") == program.pid
                      and e["container"]["id"] not in known)


class WaylandProgramTest(unittest.TestCase):
    """Each test runs the program in a home of its own, as the compositor's user."""

    def setUp(self):
        self.home = SWAY.folder(next(tempfile._get_candidate_names()))
        self.config = SWAY.folder(os.path.join(self.home, "config"))
        self.files = SWAY.folder(os.path.join(self.home, "files"))
        self.env = dict(SWAY.env, HOME=self.home, XDG_CONFIG_HOME=self.config)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, *files, settings=None, close_window=True, env=None):
        if settings is not None:
            path = os.path.join(self.config, "quindral.settings")
            write_settings(path, settings, close_window)
            os.chown(path, SWAY.uid, SWAY.gid)
        paths = write_files(self.files, files)
        for path in paths:
            os.chown(path, SWAY.uid, SWAY.gid)
        program = SWAY.start([PROGRAM] + paths, env=env or self.env)
        self.programs.append(program)
        return program

    def wait_window(self, program, known=()):
        event = SWAY.wait_event(is_new_window_of(program, known), "a window of the program", program)
        return event["container"]

    def view(self, con_id):
        for view in SWAY.views():
            if view["id"] == con_id:
                return view
        return None

    def wait_exit(self, program):
        self.assertEqual(program.wait(timeout=DEADLINE_S), 0)

    def slow_compressor(self):
        """Settings words for a compressor that writes a partial archive, then waits for a
        line on the pipe it returns."""
        go = os.path.join(self.home, "go")
        words = slow_compressor(go)
        os.chown(go, SWAY.uid, SWAY.gid)
        return words, go

    def test_plain_start_shows_the_settings_at_their_size_and_takes_the_keyboard(self):
        program = self.start()
        window = self.wait_window(program)
        self.assertEqual(window["app_id"], "quindral")
        view = self.view(window["id"])
        # The settings keep the size they ask for: a floating window, framed by the compositor.
        self.assertEqual(view["type"], "floating_con")
        geometry, rect = view["geometry"], view["rect"]
        self.assertGreater(geometry["width"], 200)
        self.assertGreater(geometry["height"], 100)
        self.assertGreaterEqual(rect["width"], geometry["width"])
        self.assertGreaterEqual(rect["height"], geometry["height"])
        shot = os.path.join(self.home, "settings.png")
        SWAY.run(["grim", "-g", "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"], rect["height"]),
                  shot])
        self.assertGreater(os.path.getsize(shot), 1000)
        if os.environ.get("QUINDRAL_KEEP_SHOTS"):
            shutil.copy(shot, os.environ["QUINDRAL_KEEP_SHOTS"])
        # The switch, the rule, the check box; Accept is disabled: round to the switch,
        # whose Space hides the settings, which ends the program.
        SWAY.run(["wtype", "-k", "Tab", "-k", "Tab", "-k", "Tab", "-k", "space"])
        self.wait_exit(program)

    def test_without_the_compositor_s_frames_the_window_has_a_title_bar_of_its_own(self):
        # libdecor's switch ignores the compositor's frames, as on a desktop without them.
        program = self.start(env=dict(self.env, LIBDECOR_FORCE_CSD="1"))
        window = self.wait_window(program)
        view = self.view(window["id"])
        self.assertEqual(view["deco_rect"]["height"], 0)  # sway draws no title bar
        rect = view["rect"]
        shot = Picture.take(rect, self.home)
        if os.environ.get("QUINDRAL_KEEP_SHOTS"):
            shutil.copy(shot.path, os.path.join(os.environ["QUINDRAL_KEEP_SHOTS"], "framed.png"))
        # A dark bar across the top, above the lighter content.
        dark = lambda x, y: sum(shot.at(x, y)) < 3 * 64
        bar = next(y for y in range(shot.height) if not dark(2, y))
        self.assertGreaterEqual(bar, 16)
        self.assertLess(bar, shot.height // 2)
        self.assertTrue(all(dark(x, 1) for x in range(0, shot.width, 7)))
        # Light marks on it: the title in the middle, the close button's cross at the right.
        light = lambda x0, x1: any(sum(shot.at(x, y)) > 3 * 192
                                   for x in range(x0, x1) for y in range(bar))
        self.assertTrue(light(shot.width // 3, 2 * shot.width // 3), "no title")
        self.assertTrue(light(shot.width - bar - 4, shot.width), "no close button")
        # The window keeps the keyboard: Space on the switch ends the program.
        SWAY.run(["wtype", "-k", "Tab", "-k", "Tab", "-k", "Tab", "-k", "space"])
        self.wait_exit(program)

    def test_a_job_runs_to_its_end(self):
        program = self.start("report.txt")
        self.wait_exit(program)
        self.assertTrue(os.path.exists(os.path.join(self.files, "report.txt.zip")))

    def test_the_close_button_asks_about_a_running_job(self):
        words, go = self.slow_compressor()
        program = self.start("a.txt", settings=words)
        main = self.wait_window(program)
        SWAY.run(["swaymsg", "[con_id=%d] kill" % main["id"]])
        question = self.wait_window(program, known=(main["id"],))
        self.assertEqual(self.view(question["id"])["type"], "floating_con")
        # Escape keeps the job going; the question goes and the window stays.
        SWAY.run(["wtype", "-k", "Escape"])
        SWAY.wait_event(lambda e: e.get("change") == "close"
                        and e["container"]["id"] == question["id"], "the question to go", program)
        self.assertIsNone(program.poll())
        self.assertIsNotNone(self.view(main["id"]))
        with open(go, "w") as out:
            out.write("go\n")
        self.wait_exit(program)
        with open(os.path.join(self.files, "a.txt.zip")) as archive:
            self.assertEqual(archive.read(), "partial\ncomplete\n")

    def test_a_second_start_brings_the_window_forward(self):
        words, go = self.slow_compressor()
        program = self.start("a.txt", settings=words)
        main = self.wait_window(program)
        SWAY.run(["swaymsg", "workspace", "2"])
        SWAY.wait_event(lambda e: e.get("change") == "focus" and "current" in e
                        and e["current"].get("name") == "2", "the other workspace")
        second = self.start("b.txt")
        focused = SWAY.wait_event(lambda e: e.get("change") == "focus" and "container" in e
                                  and e["container"]["id"] == main["id"],
                                  "the window to come forward", program)
        self.assertTrue(focused["container"]["focused"])
        self.wait_exit(second)
        self.assertEqual(self.view(main["id"])["workspace"], "1")
        with open(go, "w") as out:
            out.write("go\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
