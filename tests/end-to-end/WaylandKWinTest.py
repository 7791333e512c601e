#!/usr/bin/python3
"""The built program on KWin, a second real Wayland compositor, at fractional scales.

KWin runs on its virtual backend (no screen, no XWayland) as a user other than root, with a
session bus of its own, at an output scale of 1.5, 1.25 or 1.75 (one KWin for each, since
the virtual output keeps the scale it starts with). The program runs on it as that user,
printing its Wayland messages (WAYLAND_DEBUG), which tell the scale KWin prefers for its
window and the buffers it shows; KWin's screenshots, taken at the output's own resolution,
show what a user sees. Every wait is on a message or event (the program's, KWin's start,
a process's end) or on the condition itself, bounded by a generous deadline.

Exits with 77 (CTest's skip) where KWin cannot run at all: not installed, or ending before
it has started.
"""
import json
import math
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desktop import (DEADLINE_S, PROGRAM, SANITIZER_VARIABLES, Servers, compositor_user,
                     end_programs, slow_compressor, wait_until, write_files, write_settings)

KWIN = shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland"
ASK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing", "kwin_ask.py")
SCALES = (1.5, 1.25, 1.75)
# The window's dark strip at its left, in logical units.
STRIP = 33
SKIP = 77


def device(length, scale):
    """The device pixels length logical units cover, to the nearest one."""
    return int(math.floor(length * scale + 0.5))


class CannotRun(Exception):
    """KWin cannot run on this machine."""


class KWin(Servers):
    """KWin on its virtual backend at one scale, and how to run things as its user."""

    def __init__(self, scale):
        self.uid, self.gid, user_options = compositor_user()
        super().__init__("kwin", {}, user_options)
        self.scale = scale
        os.chmod(self.home, 0o755)
        runtime = self.folder("run", 0o700)
        config = self.folder("config")
        # A home of its user's own: KWin keeps its caches there, and without them it
        # crashes at its first client.
        user = self.folder("user")
        # KWin puts a new window in the middle of the output, at a logical place that may
        # fall between device pixels, where it shows any window half a pixel off, blurred:
        # here it puts them at the top left corner, on whole pixels.
        self.write(os.path.join(config, "kwinrc"), "[Windows]\nPlacement=ZeroCornered\n")
        self.env.update({
            "PATH": "/usr/bin:/bin", "HOME": user, "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": config,
            # Its screenshots are for the test alone, not for programs it knows.
            "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
        })
        for name in SANITIZER_VARIABLES:
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.start_session_bus()

        # The installed program carries a file capability, and exec refuses it where that
        # capability is outside the bounding set (as in containers); KWin runs without it.
        # A copy carries none.
        kwin = os.path.join(self.home, "kwin_wayland")
        shutil.copy(KWIN, kwin)
        # KWin starts the programs it is given once its Wayland server is up.
        ready = os.path.join(self.home, "ready")
        os.mkfifo(ready)
        os.chown(ready, self.uid, self.gid)
        tell = self.write(os.path.join(self.home, "tell-ready"),
                          '#!/bin/sh\necho "$WAYLAND_DISPLAY" > %s\n' % ready)
        os.chmod(tell, 0o755)
        log_path = os.path.join(self.home, "kwin.log")
        reader = os.open(ready, os.O_RDONLY | os.O_NONBLOCK)
        with open(log_path, "w") as log:
            self.kwin = self.start([
                kwin, "--virtual", "--width", "1280", "--height", "1024", "--scale", str(scale),
                "--socket", "wayland-kwin", "--no-lockscreen", "--no-global-shortcuts",
                "--no-kactivities", tell], stdout=log, stderr=log)
        ended = os.pidfd_open(self.kwin.pid)
        line = b""
        try:
            while not line.endswith(b"\n"):
                readable, _, _ = select.select([reader, ended], [], [], DEADLINE_S)
                if ended in readable:
                    self.kwin.wait()
                    with open(log_path) as log:
                        words = log.read().strip().splitlines()[-5:]
                    raise CannotRun("KWin ended with %d before it started: %s" % (
                        self.kwin.returncode, " / ".join(words) or "it said nothing"))
                if not readable:
                    raise AssertionError("KWin did not start in time")
                line += os.read(reader, 4096)
        finally:
            os.close(reader)
            os.close(ended)
        self.env["WAYLAND_DISPLAY"] = line.decode().strip()

    def folder(self, name, mode=0o755):
        path = os.path.join(self.home, name)
        os.mkdir(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def write(self, path, text):
        with open(path, "w") as out:
            out.write(text)
        os.chown(path, self.uid, self.gid)
        return path

    def ask(self, *words):
        return json.loads(self.run(["/usr/bin/python3", ASK, *words]))

    def active_window(self):
        """Where KWin has the active window, in logical units, and whose it is."""
        return self.ask("window")

    def picture(self, x, y, width, height):
        """The screen's pixels at (x, y, width, height) in device pixels, as KWin shows
        them: rows of (R, G, B)."""
        path = os.path.join(self.env["HOME"], "screen-%s" % next(tempfile._get_candidate_names()))
        layout = self.ask("screen", path)
        with open(path, "rb") as raw:
            data = raw.read()
        os.remove(path)
        # Qt's 32-bit formats (RGB32, ARGB32, premultiplied): B G R A in memory.
        if layout["format"] not in (4, 5, 6):
            raise AssertionError("KWin's picture is in an unknown format: %s" % layout)
        stride = layout["stride"]
        pixel = lambda row, column: row * stride + 4 * column
        return [[(data[pixel(row, column) + 2], data[pixel(row, column) + 1],
                  data[pixel(row, column)]) for column in range(x, x + width)]
                for row in range(y, y + height)]


class Trace:
    """The program's Wayland messages (WAYLAND_DEBUG=client) as it prints them, read as
    they come, and what they say of its first window: the scale KWin prefers for it, the
    buffer and the viewport's size of what it last committed, whether it is on an output
    and has the keyboard."""

    def __init__(self, stream):
        self.changed = threading.Condition()
        self.lines = []
        self.ended = False
        self.main = None  # the first window's surface
        self.preferred = {}  # surface: 120ths of a pixel a unit
        self.shown = {}  # surface: ((buffer width, height), (destination width, height))
        self.entered, self.focused = set(), set()
        self.fractional, self.viewports = {}, {}  # object: its surface
        self.buffers, self.destinations, self.attached = {}, {}, {}
        threading.Thread(target=self.read, args=(stream,), daemon=True).start()

    def read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append(line)
                self.take(line)
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def take(self, line):
        match = lambda pattern: re.search(pattern, line)
        if m := match(r"get_fractional_scale\(new id (\S+), (wl_surface@\d+)\)"):
            self.fractional[m[1]] = m[2]
        elif m := match(r"get_viewport\(new id (\S+), (wl_surface@\d+)\)"):
            self.viewports[m[1]] = m[2]
        elif m := match(r"get_xdg_surface\(new id \S+, (wl_surface@\d+)\)"):
            self.main = self.main or m[1]
        elif m := match(r"(wp_fractional_scale_v1@\d+)\.preferred_scale\((\d+)\)"):
            self.preferred[self.fractional.get(m[1])] = int(m[2])
        elif m := match(r"create_buffer\(new id (wl_buffer@\d+), \d+, (\d+), (\d+),"):
            self.buffers[m[1]] = (int(m[2]), int(m[3]))
        elif m := match(r"(wp_viewport@\d+)\.set_destination\((-?\d+), (-?\d+)\)"):
            self.destinations[self.viewports.get(m[1])] = (int(m[2]), int(m[3]))
        elif m := match(r"(wl_surface@\d+)\.attach\((\S+), "):
            self.attached[m[1]] = self.buffers.get(m[2])
        elif m := match(r"(wl_surface@\d+)\.commit\(\)"):
            self.shown[m[1]] = (self.attached.get(m[1]), self.destinations.get(m[1]))
        elif m := match(r"(wl_surface@\d+)\.enter\(wl_output"):
            self.entered.add(m[1])
        elif m := match(r"wl_keyboard@\d+\.enter\(\d+, (wl_surface@\d+)"):
            self.focused.add(m[1])

    def wait(self, condition, what):
        """Until condition(self) holds, as the program's messages come."""
        with self.changed:
            if not self.changed.wait_for(lambda: condition(self) or self.ended, DEADLINE_S):
                raise AssertionError("not in time: %s; last said: %s" % (what, self.lines[-3:]))
            if not condition(self):
                raise AssertionError("the program ended before %s; last said: %s" % (
                    what, self.lines[-3:]))


def row_steps(row):
    """A row of pixels as runs: [(colour, length), ...]."""
    runs = []
    for colour in row:
        if runs and runs[-1][0] == colour:
            runs[-1][1] += 1
        else:
            runs.append([colour, 1])
    return [tuple(run) for run in runs]


COMPOSITORS = {}


def compositor(scale):
    """The KWin at scale, started at its first use and kept for the other tests."""
    if scale not in COMPOSITORS:
        kwin = KWin.__new__(KWin)
        try:
            kwin.__init__(scale)
        except BaseException:
            kwin.close()
            raise
        COMPOSITORS[scale] = kwin
    return COMPOSITORS[scale]


def tearDownModule():
    for kwin in COMPOSITORS.values():
        kwin.close()


class KWinProgramTest(unittest.TestCase):
    """Each test runs the program in a home of its own, as the compositor's user."""

    def setUp(self):
        self.programs = []

    def tearDown(self):
        end_programs(self.programs)

    def start(self, kwin, *files, settings=None):
        """The program on kwin with files, its Wayland messages read as they come."""
        home = kwin.folder(next(tempfile._get_candidate_names()))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        config = kwin.folder(os.path.join(home, "config"))
        self.files = kwin.folder(os.path.join(home, "files"))
        if settings is not None:
            path = os.path.join(config, "quindral.settings")
            write_settings(path, settings, True)
            os.chown(path, kwin.uid, kwin.gid)
        paths = write_files(self.files, files)
        for path in paths:
            os.chown(path, kwin.uid, kwin.gid)
        env = dict(kwin.env, HOME=home, XDG_CONFIG_HOME=config, WAYLAND_DEBUG="client")
        program = kwin.start([PROGRAM] + paths, env=env, stderr=subprocess.PIPE, text=True)
        self.programs.append(program)
        return program, Trace(program.stderr)

    def wait_shown(self, kwin, trace):
        """Once the program's window is on the output and active, drawn at the scale KWin
        prefers for it: its place and size in logical units, as KWin has them."""
        scale = kwin.scale
        trace.wait(lambda t: t.main in t.focused and t.main in t.entered,
                   "the window on the output, with the keyboard")
        self.assertEqual(trace.preferred.get(trace.main), int(scale * 120))
        window = kwin.active_window()
        self.assertEqual(window["resourceClass"], "quindral")
        width, height = window["width"], window["height"]
        self.assertEqual((width, height), (int(width), int(height)))
        # What it shows is drawn at the output's pixels: a buffer of the logical size
        # times the scale, shown through the viewport at the logical size.
        expected = ((device(width, scale), device(height, scale)), (int(width), int(height)))
        trace.wait(lambda t: t.shown.get(t.main) == expected,
                   "a buffer of %s shown at %s" % expected)
        return window

    def sharp_picture(self, kwin, window, name):
        """KWin's picture of the window once it is the program's buffer pixel for pixel:
        in the bottom rows, clear of text and controls, the dark strip ends in one step
        to the panel at the strip's width times the scale. A picture the compositor
        scaled (a buffer of twice the size shown smaller, or a buffer at the logical
        size shown larger) blurs that step into colours between the two."""
        scale = kwin.scale
        x, y = window["x"] * scale, window["y"] * scale
        self.assertEqual((x, y), (int(x), int(y)), "the window is between device pixels")
        width = int(window["width"] * scale)
        height = device(window["height"], scale)
        widths = {math.floor(STRIP * scale), math.ceil(STRIP * scale)}

        def sharp():
            picture = kwin.picture(int(x), int(y), width, height)
            rows = [row_steps(row[:3 * width // 4]) for row in picture[-2:]]
            return picture if all(len(r) == 2 and r[0][1] in widths for r in rows) else None

        picture = wait_until(sharp, "a sharp picture of the window at %s" % scale)
        if os.environ.get("QUINDRAL_KEEP_SHOTS"):
            path = os.path.join(os.environ["QUINDRAL_KEEP_SHOTS"], name)
            rgb = bytes(value for row in picture for pixel in row for value in pixel)
            subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8",
                            "rgb:-", path], input=rgb, check=True, timeout=DEADLINE_S)
        return picture

    def test_at_fractional_scales_the_window_is_drawn_at_the_outputs_pixels(self):
        for scale in SCALES:
            with self.subTest(scale=scale):
                kwin = compositor(scale)
                program, trace = self.start(kwin)
                window = self.wait_shown(kwin, trace)
                self.sharp_picture(kwin, window, "settings-panel-scale-%s-kwin.png" % scale)
                program.terminate()
                program.wait(timeout=DEADLINE_S)

    def test_a_job_runs_to_its_end_in_a_window_drawn_at_the_scale(self):
        kwin = compositor(1.5)
        go = os.path.join(kwin.home, "go-%s" % next(tempfile._get_candidate_names()))
        words = slow_compressor(go)
        os.chown(go, kwin.uid, kwin.gid)
        program, trace = self.start(kwin, "holiday photos.tar", settings=words)
        window = self.wait_shown(kwin, trace)
        self.sharp_picture(kwin, window, "progress-scale-1.5-kwin.png")
        with open(go, "w") as out:
            out.write("go\n")
        self.assertEqual(program.wait(timeout=DEADLINE_S), 0)
        with open(os.path.join(self.files, "holiday photos.tar.zip")) as archive:
            self.assertEqual(archive.read(), "partial\ncomplete\n")

    def test_a_job_of_the_real_compressor_makes_its_archive(self):
        kwin = compositor(1.5)
        program, _ = self.start(kwin, "report.txt")
        self.assertEqual(program.wait(timeout=DEADLINE_S), 0)
        with zipfile.ZipFile(os.path.join(self.files, "report.txt.zip")) as made:
            self.assertIsNone(made.testzip())
            self.assertEqual(made.namelist(), ["report.txt"])


def main():
    if not os.access(KWIN, os.X_OK):
        print("skipped: KWin is not installed (%s); scripts/bootstrap installs it" % KWIN,
              file=sys.stderr)
        return SKIP
    try:
        compositor(SCALES[0])
    except CannotRun as why:
        tearDownModule()
        print("skipped: %s" % why, file=sys.stderr)
        return SKIP
    return 0 if unittest.main(verbosity=2, exit=False).result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
