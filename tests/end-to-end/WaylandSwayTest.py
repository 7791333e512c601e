#!/usr/bin/python3
"""The built program on a real Wayland compositor.

Starts sway headless (no XWayland) as a user other than root, in a runtime folder of its
own, runs the real program on it as that user, and drives it as a user would: wtype types,
a virtual pointer of the tests' own (wayland-pointer) clicks and drags files, swaymsg closes
windows, switches workspaces and changes the scale, grim takes screenshots. Every wait is
on an event (sway's window and workspace events, the pointer's answers, the program's
exit) or on the condition itself, bounded by a generous deadline for a loaded machine.
"""
import json
import os
import queue
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desktop import (BUILD, DEADLINE_S, PROGRAM, SANITIZER_VARIABLES, Servers, compositor_user,
                     end_programs, slow_compressor, wait_until, write_files, write_settings)

POINTER = os.path.join(BUILD, "kit", "display", "wayland-pointer")


def is_whole_zip(archive):
    """Whether the compressor has finished the archive: a whole zip file."""
    try:
        with zipfile.ZipFile(archive) as made:
            return made.testzip() is None
    except (zipfile.BadZipFile, OSError):
        return False


class Sway(Servers):
    """sway on the headless backend, its event stream, and how to run things as its user."""

    def __init__(self):
        self.ipc = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.uid, self.gid, user_options = compositor_user()
        super().__init__("sway", {}, user_options)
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
        # Nor a pointer: the tests' own one, there before any program starts.
        self.pointer = Pointer(self)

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

    def layout(self):
        """The size of the output in logical units, as pointer positions are given."""
        output = json.loads(self.run(["swaymsg", "-t", "get_outputs"]))[0]
        return output["rect"]["width"], output["rect"]["height"]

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

    def is_one_colour(self):
        """True of the desktop where sway has placed a window it does not show yet; a
        drawn window never is."""
        return self.rgb == self.rgb[:3] * (self.width * self.height)

    def ink(self):
        """How many pixels are dark in every colour, as text is (a progress bar's blue is
        not)."""
        rgb = self.rgb
        return sum(1 for i in range(0, len(rgb), 3) if max(rgb[i], rgb[i + 1], rgb[i + 2]) < 110)


class Pointer:
    """The seat's pointer, and a drag source: the tests' wayland-pointer, told what to do a
    line at a time. It answers each command with "ok" once sway has handled it; what
    becomes of a drag it tells as it happens."""

    def __init__(self, sway):
        self.sway = sway
        self.answers = queue.Queue()
        self.news = queue.Queue()
        self.process = sway.start([POINTER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        threading.Thread(target=self.read, daemon=True).start()
        if self.answers.get(timeout=DEADLINE_S) != "ready":
            raise RuntimeError("the virtual pointer did not start")

    def read(self):
        for line in self.process.stdout:
            line = line.strip()
            (self.answers if line in ("ok", "ready", "yes", "no") or line.startswith("unknown")
             else self.news).put(line)

    def command(self, line):
        self.process.stdin.write(line + "\n")
        answer = self.answers.get(timeout=DEADLINE_S)
        if answer != "ok":
            raise AssertionError("the pointer said %r to %r" % (answer, line))

    def move(self, x, y):
        width, height = self.sway.layout()
        self.command("move %d %d %d %d" % (x, y, width, height))

    def on_window(self):
        """Whether the pointer is on the drag source's window."""
        self.process.stdin.write("onwindow\n")
        return self.answers.get(timeout=DEADLINE_S) == "yes"

    def click(self, x, y):
        self.move(x, y)
        self.command("press")
        self.command("release")

    def told(self, prefix):
        """The next thing the pointer tells about a drag that starts with prefix; others
        before it are passed by."""
        while True:
            try:
                line = self.news.get(timeout=DEADLINE_S)
            except queue.Empty:
                raise AssertionError("the pointer never told " + prefix)
            if line.startswith(prefix):
                return line

    def drain(self):
        while not self.news.empty():
            self.news.get_nowait()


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
        end_programs(self.programs)
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, *files, settings=None, close_window=True, env=None, **options):
        if settings is not None:
            path = os.path.join(self.config, "quindral.settings")
            write_settings(path, settings, close_window)
            os.chown(path, SWAY.uid, SWAY.gid)
        paths = write_files(self.files, files)
        for path in paths:
            os.chown(path, SWAY.uid, SWAY.gid)
        program = SWAY.start([PROGRAM] + paths, env=env or self.env, **options)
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

    def wait_focus(self, window):
        """Once sway has given window the keyboard and it has drawn itself, as a user
        sees it before typing: keys typed before would go elsewhere or come before the
        window is ready for them."""
        SWAY.wait_event(lambda e: e.get("change") == "focus" and "container" in e
                        and e["container"]["id"] == window["id"], "the window's focus")
        # sway gives a new window the keyboard before it shows it, and the dark desktop in
        # its place has ink too: a picture of one colour is not the window yet.
        wait_until(lambda: (lambda p: p.ink() > 0 and not p.is_one_colour())(
            Picture.take(self.content(window["id"]), self.home)), "the window drawn")

    def content(self, con_id):
        """Where the window's own surface is on the output, without sway's frame."""
        view = self.view(con_id)
        rect, inner = view["rect"], view["window_rect"]
        return {"x": rect["x"] + inner["x"], "y": rect["y"] + inner["y"],
                "width": inner["width"], "height": inner["height"]}

    def accept_ink(self, con_id):
        """The ink of the settings' Accept button, at the window's lower right: its label
        and frame are dark only while it can be pressed."""
        area = self.content(con_id)
        button = {"x": area["x"] + area["width"] - 80, "y": area["y"] + area["height"] - 28,
                  "width": 80, "height": 28}
        return Picture.take(button, self.home).ink()

    def click(self, con_id, x, y):
        """A click at (x, y) of the window's surface."""
        area = self.content(con_id)
        SWAY.pointer.click(area["x"] + x, area["y"] + y)

    def arrow(self, con_id):
        """The middle of the settings switch's triangle, found in a picture of the window:
        the blue left of its label in the top rows."""
        def marks():
            picture = Picture.take(self.content(con_id), self.home)
            return [(x, y) for y in range(min(30, picture.height)) for x in range(30, 60)
                    if picture.at(x, y)[2] > max(picture.at(x, y)[:2]) + 80]

        found = wait_until(marks, "the triangle drawn")
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def show_drag_source(self):
        SWAY.pointer.command("window")
        event = SWAY.wait_event(lambda e: e.get("change") == "new"
                                and e["container"].get("app_id") == "drag-source",
                                "the drag source's window")
        self.addCleanup(SWAY.pointer.command, "unwindow")
        return event["container"]["id"]

    def drag(self, source, target, x, y, kind, text):
        """A drag of text as kind from the drag source onto (x, y) of the target window;
        what the target said to it (the type it takes, or "-")."""
        SWAY.pointer.drain()
        SWAY.pointer.command("offer %s %s" % (kind, text))
        start = self.content(source)
        # Outside any floating window: the left edge of the tiled source.
        # A new source may still be drawing itself over the tile sway gave it: pressed once
        # the pointer is on it, moved there again until then.
        wait_until(lambda: SWAY.pointer.move(start["x"] + 10, start["y"] + start["height"] - 10)
                   or SWAY.pointer.on_window(), "the pointer on the drag source")
        SWAY.pointer.command("press")
        SWAY.pointer.told("dragging")
        area = self.content(target)
        SWAY.pointer.move(area["x"] + x, area["y"] + y)
        taken = SWAY.pointer.told("target ").split(" ", 1)[1]
        SWAY.pointer.command("release")
        return taken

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
        light = lambda x0, x1: [(x, y) for x in range(x0, x1) for y in range(bar)
                                if sum(shot.at(x, y)) > 3 * 192]
        self.assertTrue(light(shot.width // 3, 2 * shot.width // 3), "no title")
        cross = light(shot.width - bar - 4, shot.width)
        self.assertTrue(cross, "no close button")
        # The close button closes the settings, which ends the program.
        xs, ys = [x for x, _ in cross], [y for _, y in cross]
        SWAY.pointer.click(rect["x"] + (min(xs) + max(xs)) // 2, rect["y"] + (min(ys) + max(ys)) // 2)
        self.wait_exit(program)

    def test_the_pointer_shows_the_cursor_themes_arrow_at_the_windows_scale(self):
        # The user's cursor size, twice sway's own (24): the arrow over the window is the
        # program's, not the compositor's picture left there.
        program = self.start(env=dict(self.env, XCURSOR_SIZE="48"))
        main = self.wait_window(program)
        self.addCleanup(SWAY.run, ["swaymsg", "output", "HEADLESS-1", "scale", "1"])
        for scale in (1, 2):
            SWAY.pointer.move(1, 1)  # on the desktop, away from the window
            if scale == 2:
                SWAY.run(["swaymsg", "output", "HEADLESS-1", "scale", "2"])
                SWAY.run(["swaymsg", "[con_id=%d] move position center" % main["id"]])
            area = self.content(main["id"])
            # The plain top right of the settings, away from the controls.
            spot = {"x": area["x"] + area["width"] - 70, "y": area["y"] + 2,
                    "width": 64, "height": 64}

            def settled():
                # Two pictures alike, at the scale's size: the window is drawn at it.
                first, second = Picture.take(spot, self.home), Picture.take(spot, self.home)
                return first if first.width == 64 * scale and first.rgb == second.rgb else None

            bare = wait_until(settled, "the window drawn at scale %d" % scale)
            SWAY.pointer.move(spot["x"] + 2, spot["y"] + 2)

            def arrow():
                """The rows where the picture with the cursor differs from the one
                without, and of its blocks of 2 x 2 how many are not of one colour."""
                shown = Picture.take(spot, self.home, cursor=True)
                rows = [y for y in range(shown.height)
                        if any(bare.at(x, y) != shown.at(x, y) for x in range(shown.width))]
                if not rows:
                    return 0, 0
                block = lambda p, x, y: {p.at(x, y), p.at(x + 1, y), p.at(x, y + 1),
                                         p.at(x + 1, y + 1)}
                mixed = sum(1 for y in range(min(rows) & ~1, max(rows), 2)
                            for x in range(0, shown.width - 1, 2)
                            if block(shown, x, y) != block(bare, x, y)
                            and len(block(shown, x, y)) > 1)
                return max(rows) - min(rows) + 1, mixed

            # Adwaita's arrow of 48 is some 35 rows tall, of 24 half that. At scale 2 it
            # has twice the rows, drawn from the theme's larger picture: not the smaller one
            # enlarged by the compositor, whose blocks of 2 x 2 would each be of one colour.
            height, mixed = wait_until(
                lambda: (lambda a: a if 28 * scale < a[0] < 48 * scale else None)(arrow()),
                "the arrow of size 48 at scale %d" % scale)
            if scale == 2:
                self.assertGreater(mixed, 20)
        SWAY.run(["swaymsg", "[con_id=%d] kill" % main["id"]])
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

    def test_stop_clicked_asks_in_a_modal_dialog_of_the_window(self):
        words, go = self.slow_compressor()
        program = self.start("a.txt", settings=words)
        main = self.wait_window(program)
        area = self.content(main["id"])
        # The job's Stop, at the window's lower right, clicked with the pointer.
        self.click(main["id"], area["width"] - 15, area["height"] - 10)
        question = self.wait_window(program, known=(main["id"],))
        self.wait_focus(question)

        # A dialog of the window: over the window made fullscreen sway shows its
        # dialogs alone, not another program's window.
        other = self.show_drag_source()
        SWAY.run(["swaymsg", "[con_id=%d] fullscreen enable" % main["id"]])
        SWAY.wait_event(lambda e: e.get("change") == "fullscreen_mode"
                        and e["container"]["id"] == main["id"], "the window to fill the screen")
        self.assertTrue(self.view(question["id"])["visible"])
        self.assertFalse(self.view(other)["visible"])
        SWAY.run(["swaymsg", "[con_id=%d] fullscreen disable" % main["id"]])
        SWAY.wait_event(lambda e: e.get("change") == "fullscreen_mode"
                        and e["container"]["id"] == main["id"], "the window to be plain again")
        SWAY.run(["swaymsg", "[con_id=%d] focus" % question["id"]])

        # Modal: a click on the window's Stop while asked does nothing; Escape keeps the
        # job going. A click let through would ask again, so the program would not end by
        # itself once the job is done.
        area = self.content(main["id"])
        self.click(main["id"], area["width"] - 15, area["height"] - 10)
        SWAY.run(["wtype", "-k", "Escape"])
        gone = SWAY.wait_event(lambda e: is_new_window_of(program, (main["id"],))(e)
                               or (e.get("change") == "close"
                                   and e["container"]["id"] == question["id"]),
                               "the question to go", program)
        self.assertEqual(gone["change"], "close", "the click asked again")
        with open(go, "w") as out:
            out.write("go\n")
        self.wait_exit(program)
        with open(os.path.join(self.files, "a.txt.zip")) as archive:
            self.assertEqual(archive.read(), "partial\ncomplete\n")

    def test_the_settings_by_pointer_and_keyboard(self):
        # The check box off by the keyboard, then Return: Accept with no job closes.
        program = self.start()
        window = self.wait_window(program)
        self.wait_focus(window)
        disabled = self.accept_ink(window["id"])
        SWAY.run(["wtype", "-k", "Tab", "-k", "Tab", "-k", "space"])
        # The box's change reaches the settings as a message after the keys already
        # queued, so a Return typed at once would find Accept not yet available: typed
        # once Accept is drawn as available.
        wait_until(lambda: self.accept_ink(window["id"]) > disabled + 40, "Accept available")
        SWAY.run(["wtype", "-k", "Return"])
        self.wait_exit(program)
        with open(os.path.join(self.config, "quindral.settings"), "rb") as saved:
            data = saved.read()
        name = data.find(b"closeWindow")
        self.assertGreater(name, 0)
        # The field's value: after its name, the count and the value's length.
        self.assertEqual(data[name + len("closeWindow") + 8], 0, "the change was not accepted")

        # A click on the switch's triangle hides the settings, which ends the program.
        program = self.start()
        window = self.wait_window(program)
        self.click(window["id"], *self.arrow(window["id"]))
        self.wait_exit(program)

    def test_dropped_files_make_jobs_and_other_drops_are_refused(self):
        program = self.start()
        main = self.wait_window(program)
        source = self.show_drag_source()
        area = self.content(main["id"])
        at = (100, area["height"] - 10)
        # Not a list of files: refused as it comes over the window.
        self.assertEqual(self.drag(source, main["id"], *at, "text/plain", "some words"), "-")
        SWAY.pointer.told("cancelled")
        # A list of what is no local file: taken, read, and dropped as nothing.
        self.assertEqual(self.drag(source, main["id"], *at, "text/uri-list",
                                   "https://example.org/a.txt\\n"), "text/uri-list")
        SWAY.pointer.told("cancelled")

        names = ["first.txt", "with space.txt"]
        paths = write_files(self.files, names)
        for path in paths:
            os.chown(path, SWAY.uid, SWAY.gid)
        uris = ["file://" + path.replace(" ", "%20") for path in paths]
        self.assertEqual(self.drag(source, main["id"], *at, "text/uri-list",
                                   "\\n".join(uris) + "\\n"), "text/uri-list")
        SWAY.pointer.told("finished")
        # Both files in one archive, beside them.
        archive = os.path.join(self.files, "Archive.zip")
        wait_until(lambda: os.path.exists(archive) and is_whole_zip(archive), "the archive")
        with zipfile.ZipFile(archive) as made:
            self.assertEqual(sorted(made.namelist()), names)
        self.assertIsNone(program.poll(), "the settings stay after the jobs")
        SWAY.run(["swaymsg", "[con_id=%d] kill" % main["id"]])
        self.wait_exit(program)

    def test_at_scale_two_the_window_draws_twice_the_pixels(self):
        # The program's requests as it makes them (WAYLAND_DEBUG), to see its buffers.
        trace = os.path.join(self.home, "trace")
        words, go = self.slow_compressor()
        with open(trace, "w") as out:
            os.chown(trace, SWAY.uid, SWAY.gid)
            program = self.start("holiday photos.tar", settings=words, stderr=out,
                                 env=dict(self.env, WAYLAND_DEBUG="client"))
        main = self.wait_window(program)
        view = self.view(main["id"])
        # Drawn once its light panel is there, not the dark desktop where it is mapped
        # before its first picture is shown.
        one = wait_until(lambda: (lambda p: p if 0 < p.ink() < p.width * p.height // 2 else None)(
            Picture.take(self.content(main["id"]), self.home)), "the window drawn")
        self.addCleanup(SWAY.run, ["swaymsg", "output", "HEADLESS-1", "scale", "1"])
        SWAY.run(["swaymsg", "output", "HEADLESS-1", "scale", "2"])

        def shown_buffer():
            """The size of the buffer last attached to the window's surface."""
            with open(trace) as log:
                lines = log.read().splitlines()
            surfaces = [re.search(r"get_xdg_surface\(new id xdg_surface@\d+, (wl_surface@\d+)", line)
                        for line in lines]
            surface = next(m.group(1) for m in surfaces if m)
            attached = [re.search(re.escape(surface) + r"\.attach\((wl_buffer@\d+)", line)
                        for line in lines]
            last = max((i for i, m in enumerate(attached) if m), default=None)
            if last is None:
                return None
            buffer = attached[last].group(1)
            made = [re.search(r"create_buffer\(new id " + re.escape(buffer) + r", \d+, (\d+), (\d+)",
                              line) for line in lines[:last]]
            size = [m for m in made if m][-1]
            return int(size.group(1)), int(size.group(2))

        # The buffer it shows is twice the window's size in logical units, which stays.
        logical = (view["geometry"]["width"], view["geometry"]["height"])
        wait_until(lambda: shown_buffer() == (2 * logical[0], 2 * logical[1]),
                   "a buffer of twice the window's size")
        self.assertEqual(self.view(main["id"])["geometry"], view["geometry"])
        # Back on the smaller output as a whole.
        SWAY.run(["swaymsg", "[con_id=%d] move position center" % main["id"]])
        # Its text twice as tall and wide: four times the ink of scale 1.
        two = wait_until(lambda: (lambda p: p if p.ink() > 3 * one.ink() else None)(
            Picture.take(self.content(main["id"]), self.home)), "the window drawn at scale 2")
        self.assertEqual((two.width, two.height), (2 * one.width, 2 * one.height))
        self.assertLess(two.ink(), 5 * one.ink())
        if os.environ.get("QUINDRAL_KEEP_SHOTS"):
            shutil.copy(two.path, os.path.join(os.environ["QUINDRAL_KEEP_SHOTS"],
                                               "progress-scale-2-wayland.png"))
        with open(go, "w") as out:
            out.write("go\n")
        self.wait_exit(program)

    def test_a_scale_change_draws_the_window_as_a_start_at_that_scale_does(self):
        """The output's scale changes under the shown settings: the window is drawn as one
        opened at the new scale, its file-type icon from the theme's larger picture."""
        self.addCleanup(SWAY.run, ["swaymsg", "output", "HEADLESS-1", "scale", "1"])

        def settled(con_id, width):
            """The window's picture once it is drawn at width and holds still. sway tells
            of a new window, and where it is, before it shows it: until then its place
            shows the desktop, one colour all over and as still as a drawn window, which
            a program slow to answer sway's first configure leaves there for a while."""
            SWAY.run(["swaymsg", "[con_id=%d] move position center" % con_id])
            first = Picture.take(self.content(con_id), self.home)
            second = Picture.take(self.content(con_id), self.home)
            shown = not first.is_one_colour()
            return first if first.width == width and shown and first.rgb == second.rgb else None

        SWAY.run(["swaymsg", "output", "HEADLESS-1", "scale", "2"])
        program = self.start()
        window = self.wait_window(program)
        logical = self.content(window["id"])["width"]
        fresh = wait_until(lambda: settled(window["id"], 2 * logical), "a start drawn at scale 2")
        SWAY.run(["swaymsg", "[con_id=%d] kill" % window["id"]])
        self.wait_exit(program)

        SWAY.run(["swaymsg", "output", "HEADLESS-1", "scale", "1"])
        program = self.start()
        window = self.wait_window(program)
        wait_until(lambda: settled(window["id"], logical), "the window drawn at scale 1")
        SWAY.run(["swaymsg", "output", "HEADLESS-1", "scale", "2"])
        live = wait_until(lambda: (lambda p: p if p and p.rgb == fresh.rgb else None)(
            settled(window["id"], 2 * logical)), "the window drawn as a start at scale 2")
        if os.environ.get("QUINDRAL_KEEP_SHOTS"):
            shutil.copy(live.path, os.path.join(os.environ["QUINDRAL_KEEP_SHOTS"],
                                                "settings-live-scale-2-wayland.png"))
        SWAY.run(["swaymsg", "[con_id=%d] kill" % window["id"]])
        self.wait_exit(program)

if __name__ == "__main__":
    unittest.main(verbosity=2)
