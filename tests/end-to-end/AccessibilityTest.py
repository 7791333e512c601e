#!/usr/bin/python3
"""The built program as a screen reader meets it.

Starts a desktop of the test's own (an X server, a session bus, the accessibility bus with
its registry, accessibility turned on), runs the real program on it, and reads and drives
the program through the accessibility bus with pyatspi, the library screen readers use.
Every wait is on the bus's events, bounded by a generous deadline for a loaded machine.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "testing"))
from desktop import (DEADLINE_S, PROGRAM, Servers, bound_to_test, slow_compressor, write_files,
                     write_settings)

QUESTION = "Are You sure You want to stop creating this archve?"

pyatspi = None
GLib = None


class Desktop(Servers):
    """Xvfb, a session bus, the accessibility bus, and the variables that name them."""

    def __init__(self):
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_A11Y",
                     "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(name, None)
        super().__init__("a11y", env)
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        # The texts the tests look for are the program's own, untranslated.
        self.env.update(LANG="C.UTF-8", XDG_RUNTIME_DIR=self.runtime, GSETTINGS_BACKEND="memory",
                        HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        os.mkdir(self.env["XDG_CONFIG_HOME"])

        self.start_x_server()
        self.start_session_bus()
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.run(["gdbus", "wait", "--session", "--timeout", str(DEADLINE_S), "org.a11y.Bus"])
        self.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                  "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                  "org.a11y.Status", "IsEnabled", "<true>"])


DESKTOP = None


def setUpModule():
    global DESKTOP, pyatspi, GLib
    DESKTOP = Desktop.__new__(Desktop)
    try:
        DESKTOP.__init__()
    except BaseException:
        DESKTOP.close()
        raise
    # The client library finds the buses through these when it is first loaded.
    os.environ.update({k: DESKTOP.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                    "XDG_RUNTIME_DIR")})
    import pyatspi as atspi
    from gi.repository import GLib as glib
    pyatspi, GLib = atspi, glib
    EVENTS.listen()


def tearDownModule():
    EVENTS.stop()
    if DESKTOP is not None:
        DESKTOP.close()


class Events:
    """Every event of the bus, kept in order; waits run the main loop until a condition
    on the tree holds."""

    KINDS = ("object:", "window:", "focus:")

    def __init__(self):
        self.seen = []

    def listen(self):
        pyatspi.Registry.registerEventListener(self.record, *self.KINDS)

    def stop(self):
        if pyatspi is not None:
            pyatspi.Registry.deregisterEventListener(self.record, *self.KINDS)

    def record(self, event):
        self.seen.append(event)

    def wait(self, condition, what):
        """Iterates the main loop, one event at a time, until condition() gives a true value,
        which it returns; fails after the deadline."""
        context = GLib.MainContext.default()
        expired = []
        timer = GLib.timeout_add_seconds(DEADLINE_S, lambda: expired.append(True) or False)
        try:
            while True:
                result = condition()
                if result:
                    return result
                if expired:
                    raise AssertionError("timed out waiting for " + what)
                context.iteration(True)
        finally:
            if not expired:
                GLib.source_remove(timer)

    def mark(self):
        return len(self.seen)

    def since(self, mark, kind, source=None):
        return [e for e in self.seen[mark:]
                if e.type == kind and (source is None or safe_name(e.source) == source)]


EVENTS = Events()


def safe_name(accessible):
    try:
        return accessible.name
    except Exception:
        return None


def fresh(accessible):
    """The object with what the client library has cached of it dropped."""
    accessible.clearCache()
    return accessible


def descendants(accessible):
    """What is below accessible now. The tree changes while it is read (a job's view leaves
    between two questions): an object gone meanwhile has no descendants, and the callers'
    waits ask again on the next event."""
    found = []
    try:
        children = list(fresh(accessible))
    except GLib.Error:
        return found
    for child in children:
        if child is None:
            continue
        found.append(child)
        found.extend(descendants(child))
    return found


def find(root, name=None, role=None):
    for each in descendants(root):
        try:
            if (name is None or each.name == name) and (role is None or each.getRole() == role):
                return each
        except Exception:
            continue
    return None


def find_main_frame(app):
    """The main window: named "Quindral", or "42 % – Quindral" while jobs run."""
    for each in descendants(app):
        try:
            if each.getRole() == pyatspi.ROLE_FRAME and (
                    each.name == "Quindral" or each.name.endswith(" \u2013 Quindral")):
                return each
        except Exception:
            continue
    return None


def has_state(accessible, state):
    return fresh(accessible).getState().contains(state)


def click(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    assert "click" in names, names
    action.doAction(names.index("click"))


class ProgramTest(unittest.TestCase):
    """Each test runs the program in a home of its own."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quindral-a11y-home-")
        self.config = os.path.join(self.home, "config")
        self.files = os.path.join(self.home, "files")
        runtime = os.path.join(self.home, "run")
        for folder in (self.config, self.files):
            os.mkdir(folder)
        os.mkdir(runtime, 0o700)
        self.env = dict(DESKTOP.env, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=runtime)
        self.program = None
        self.pipes = []

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        # A compressor still waiting (in a process group of its own) is let go.
        for pipe in self.pipes:
            try:
                end = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                continue
            os.write(end, b"end\n")
            os.close(end)
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, *files, settings=None, close_window=True):
        if settings is not None:
            write_settings(os.path.join(self.config, "quindral.settings"), settings, close_window)
        paths = write_files(self.files, files)
        self.program = subprocess.Popen(bound_to_test([PROGRAM] + paths), env=self.env,
                                        stdin=subprocess.DEVNULL)
        app = EVENTS.wait(lambda: self.application(), "the application on the bus")
        frame = EVENTS.wait(lambda: find_main_frame(app), "the frame")
        return app, frame

    def application(self):
        if self.program.poll() is not None:
            raise AssertionError("the program ended with %d" % self.program.returncode)
        desktop = fresh(pyatspi.Registry.getDesktop(0))
        for app in desktop:
            try:
                if app is not None and app.name == "Quindral" and app.get_process_id() == self.program.pid:
                    return app
            except Exception:
                continue
        return None

    def wait_for(self, root, name, role, what=None):
        return EVENTS.wait(lambda: find(root, name, role), what or "%s %r" % (role, name))

    def wait_gone(self, root, name, role):
        EVENTS.wait(lambda: find(root, name, role) is None, "%r to go" % name)

    def wait_exit(self):
        code = self.program.wait(timeout=DEADLINE_S)
        self.assertEqual(code, 0)

    def slow_compressor(self, then='echo complete >> "$1"'):
        """Settings words for a compressor that writes a partial archive, waits for a line on
        the pipe it returns, then runs then (the archive is "$1")."""
        go = os.path.join(self.home, "go")
        words = slow_compressor(go, then)
        self.pipes.append(go)
        return words, go


class SettingsTest(ProgramTest):

    def test_plain_start_shows_the_settings_as_named_controls_with_bounds(self):
        app, frame = self.start()
        self.assertEqual(app.getRole(), pyatspi.ROLE_APPLICATION)
        switch = self.wait_for(frame, "Hide settings", pyatspi.ROLE_TOGGLE_BUTTON)
        self.assertTrue(has_state(switch, pyatspi.STATE_EXPANDED))
        panel = self.wait_for(frame, "Quindral Settings", pyatspi.ROLE_PANEL)
        self.assertIsNotNone(find(panel, "Quindral Settings", pyatspi.ROLE_LABEL))
        box = find(panel, "Select default compression format", pyatspi.ROLE_PANEL)
        self.assertIsNotNone(box)
        radio = find(box, "ZIP compressed file [maximum compression]", pyatspi.ROLE_RADIO_BUTTON)
        self.assertIsNotNone(radio)
        self.assertTrue(has_state(radio, pyatspi.STATE_CHECKED))
        members = [r for r in radio.getRelationSet()
                   if r.getRelationType() == pyatspi.RELATION_MEMBER_OF]
        self.assertEqual(len(members), 1)
        self.assertIn(radio, [members[0].getTarget(i) for i in range(members[0].getNTargets())])
        accept = find(panel, "Accept", pyatspi.ROLE_PUSH_BUTTON)
        self.assertFalse(has_state(accept, pyatspi.STATE_SENSITIVE))

        # The frame's content area is where the settings put it; the controls lie in it.
        fx, fy, fw, fh = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertEqual((fx, fy), (200, 200))
        ax, ay, aw, ah = accept.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertTrue(fx <= ax and ax + aw <= fx + fw and fy <= ay and ay + ah <= fy + fh,
                        ((fx, fy, fw, fh), (ax, ay, aw, ah)))
        wx, wy, _, _ = accept.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.assertEqual((wx + fx, wy + fy), (ax, ay))

    def test_check_box_and_accept_through_their_actions(self):
        app, frame = self.start()
        box = self.wait_for(frame, "Close window after compresssion", pyatspi.ROLE_CHECK_BOX)
        self.assertTrue(has_state(box, pyatspi.STATE_CHECKED))
        mark = EVENTS.mark()
        click(box)
        EVENTS.wait(lambda: [e for e in EVENTS.since(mark, "object:state-changed:checked", box.name)
                             if e.detail1 == 0], "the box's change told")
        self.assertFalse(has_state(box, pyatspi.STATE_CHECKED))
        accept = find(frame, "Accept", pyatspi.ROLE_PUSH_BUTTON)
        EVENTS.wait(lambda: has_state(accept, pyatspi.STATE_SENSITIVE), "Accept enabled")
        click(accept)
        # With no job shown, accepting hides the settings and so ends the program.
        self.wait_exit()
        with open(os.path.join(self.config, "quindral.settings"), "rb") as saved:
            data = saved.read()
        at = data.index(b"closeWindow")
        self.assertEqual(data[at + len(b"closeWindow") + 4 + 4], 0, "closeWindow saved as false")


class JobTest(ProgramTest):

    def test_running_job_its_texts_the_settings_and_the_question(self):
        words, go = self.slow_compressor()
        app, frame = self.start("a.txt", settings=words, close_window=False)
        job = self.wait_for(frame, "Compressing files", pyatspi.ROLE_PANEL)
        self.assertIsNotNone(find(job, "Compressing files", pyatspi.ROLE_LABEL))
        self.assertIsNotNone(find(job, "Creating archive: a.txt.zip", pyatspi.ROLE_LABEL))
        stop = find(job, "Stop", pyatspi.ROLE_PUSH_BUTTON)
        self.assertIsNotNone(stop)
        bar = find(job, None, pyatspi.ROLE_PROGRESS_BAR)
        self.assertIsNotNone(bar)
        value = bar.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue), (0, 100))
        self.assertTrue(0 <= value.currentValue <= 100)

        # The settings open through the switch, which says so.
        switch = find(frame, "Show settings", pyatspi.ROLE_TOGGLE_BUTTON)
        self.assertFalse(has_state(switch, pyatspi.STATE_EXPANDED))
        click(switch)
        self.wait_for(frame, "Quindral Settings", pyatspi.ROLE_PANEL)
        switch = self.wait_for(frame, "Hide settings", pyatspi.ROLE_TOGGLE_BUTTON)
        self.assertTrue(has_state(switch, pyatspi.STATE_EXPANDED))

        # The question is an alert named by its text; "Keep going" keeps the job.
        click(stop)
        alert = self.wait_for(app, QUESTION, pyatspi.ROLE_ALERT)
        self.assertIsNotNone(find(alert, "Stop", pyatspi.ROLE_PUSH_BUTTON))
        click(find(alert, "Keep going", pyatspi.ROLE_PUSH_BUTTON))
        self.wait_gone(app, QUESTION, pyatspi.ROLE_ALERT)

        # The job ends well: its title says so, and the change is announced.
        mark = EVENTS.mark()
        with open(go, "w") as release:
            release.write("go\n")
        self.wait_for(job, "Compression finished", pyatspi.ROLE_LABEL)
        EVENTS.wait(lambda: EVENTS.since(mark, "object:announcement"), "the announcement")
        self.assertIn("Compression finished",
                      [e.any_data for e in EVENTS.since(mark, "object:announcement")])
        ok = self.wait_for(job, "OK", pyatspi.ROLE_PUSH_BUTTON)
        click(ok)
        self.wait_gone(frame, "Compression finished", pyatspi.ROLE_PANEL)
        self.assertTrue(os.path.exists(os.path.join(self.files, "a.txt.zip")))

    def test_stop_answered_through_the_tree(self):
        words, _ = self.slow_compressor()
        app, frame = self.start("b.txt", settings=words)
        job = self.wait_for(frame, "Compressing files", pyatspi.ROLE_PANEL)
        click(find(job, "Stop", pyatspi.ROLE_PUSH_BUTTON))
        alert = self.wait_for(app, QUESTION, pyatspi.ROLE_ALERT)
        click(find(alert, "Stop", pyatspi.ROLE_PUSH_BUTTON))
        # The last job gone with the settings hidden: the program ends, the partial
        # archive removed.
        self.wait_exit()
        self.assertFalse(os.path.exists(os.path.join(self.files, "b.txt.zip")))

    def test_failed_job_shows_its_reason(self):
        words, go = self.slow_compressor(then='echo "no room for $1" >&2; exit 3')
        app, frame = self.start("c.txt", settings=words)
        self.wait_for(frame, "Compressing files", pyatspi.ROLE_PANEL)
        mark = EVENTS.mark()
        with open(go, "w") as release:
            release.write("go\n")
        job = self.wait_for(frame, "Compression failed", pyatspi.ROLE_PANEL)
        self.assertIsNotNone(find(job, "Compression failed", pyatspi.ROLE_LABEL))
        reasons = [each.name for each in descendants(job)
                   if each.getRole() == pyatspi.ROLE_LABEL and "no room for c.txt.zip" in each.name]
        self.assertEqual(len(reasons), 1, [e.name for e in descendants(job)])
        self.assertIsNotNone(find(job, "OK", pyatspi.ROLE_PUSH_BUTTON))
        # Both texts are told as they change, the failure first.
        told = EVENTS.wait(lambda: [e.any_data for e in EVENTS.since(mark, "object:announcement")
                                    if "no room" in e.any_data] and
                           [e.any_data for e in EVENTS.since(mark, "object:announcement")],
                           "the failure announced")
        self.assertEqual(told[0], "Compression failed")
        self.assertIn("no room for c.txt.zip", told[1])


class KeyboardTest(ProgramTest):
    """The same reached through the keys alone, the focus read from the tree."""

    def key(self, *keys):
        DESKTOP.run(["xdotool", "key", "--delay", "20"] + list(keys))

    def focused(self, root):
        return [each for each in descendants(root) if has_state(each, pyatspi.STATE_FOCUSED)]

    def tab_to(self, frame, name, role):
        """Tabs until the control named name has the focus, checking on the way that the
        focus is always on one control and that each move is told."""
        for _ in range(12):
            now = self.focused(frame)
            self.assertLessEqual(len(now), 1, [e.name for e in now])
            if now and now[0].name == name and now[0].getRole() == role:
                return now[0]
            mark = EVENTS.mark()
            self.key("Tab")
            EVENTS.wait(lambda: [e for e in EVENTS.since(mark, "object:state-changed:focused")
                                 if e.detail1 == 1], "a focus move told")
        self.fail("Tab never reached %r" % name)

    def activate(self, frame):
        """Gives the window the keyboard, as a window manager gives it to a new one."""
        mark = EVENTS.mark()
        DESKTOP.run(["xdotool", "search", "--sync", "--name", "Quindral$", "windowfocus", "--sync"])
        EVENTS.wait(lambda: [e for e in EVENTS.since(mark, "window:activate")
                             if safe_name(e.source) == frame.name], "the frame active")
        self.assertTrue(has_state(frame, pyatspi.STATE_ACTIVE))

    def test_settings_by_keyboard(self):
        app, frame = self.start()
        self.wait_for(frame, "Accept", pyatspi.ROLE_PUSH_BUTTON)
        self.activate(frame)
        box = self.tab_to(frame, "Close window after compresssion", pyatspi.ROLE_CHECK_BOX)
        self.assertTrue(has_state(box, pyatspi.STATE_CHECKED))
        mark = EVENTS.mark()
        self.key("space")
        EVENTS.wait(lambda: [e for e in EVENTS.since(mark, "object:state-changed:checked")
                             if e.detail1 == 0], "the box unchecked")
        accept = self.tab_to(frame, "Accept", pyatspi.ROLE_PUSH_BUTTON)
        self.assertTrue(has_state(accept, pyatspi.STATE_SENSITIVE))
        self.key("space")
        self.wait_exit()


    def test_job_and_question_by_keyboard(self):
        words, _ = self.slow_compressor()
        app, frame = self.start("d.txt", settings=words)
        job = self.wait_for(frame, "Compressing files", pyatspi.ROLE_PANEL)
        self.activate(frame)
        self.tab_to(frame, "Show settings", pyatspi.ROLE_TOGGLE_BUTTON)
        self.key("space")
        switch = self.wait_for(frame, "Hide settings", pyatspi.ROLE_TOGGLE_BUTTON)
        self.assertTrue(has_state(switch, pyatspi.STATE_EXPANDED))
        self.wait_for(frame, "Quindral Settings", pyatspi.ROLE_PANEL)

        stop = self.tab_to(frame, "Stop", pyatspi.ROLE_PUSH_BUTTON)
        self.assertIn(stop, descendants(job))
        self.key("space")
        alert = self.wait_for(app, QUESTION, pyatspi.ROLE_ALERT)
        # Escape keeps the job going.
        EVENTS.wait(lambda: self.focused(alert), "a focused answer")
        self.key("Escape")
        self.wait_gone(app, QUESTION, pyatspi.ROLE_ALERT)
        self.assertIsNotNone(find(job, "Compressing files", pyatspi.ROLE_LABEL))

        # The keyboard goes back to the window, as a window manager gives it, still on Stop.
        if not has_state(frame, pyatspi.STATE_ACTIVE):
            self.activate(frame)
        EVENTS.wait(lambda: [e for e in self.focused(frame) if e.name == "Stop"], "Stop focused again")
        self.key("space")
        alert = self.wait_for(app, QUESTION, pyatspi.ROLE_ALERT)
        # The question has the keyboard, on its default answer.
        EVENTS.wait(lambda: self.focused(alert), "a focused answer")
        self.assertEqual(self.focused(alert)[0].name, "Keep going")
        mark = EVENTS.mark()
        self.key("shift+Tab")
        EVENTS.wait(lambda: [e for e in EVENTS.since(mark, "object:state-changed:focused", "Stop")
                             if e.detail1 == 1], "Stop focused")
        self.key("Return")
        self.wait_gone(app, QUESTION, pyatspi.ROLE_ALERT)
        self.wait_gone(frame, "Compressing files", pyatspi.ROLE_PANEL)
        self.assertFalse(os.path.exists(os.path.join(self.files, "d.txt.zip")))


def german_locale_env():
    """LANG=de_DE.UTF-8, with LOCPATH naming a locale made by localedef when the system
    lacks it."""
    env = {"LANG": "de_DE.UTF-8"}
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "de_DE.utf8" not in have and "de_DE.UTF-8" not in have:
        folder = os.path.join(DESKTOP.home, "locales")
        if not os.path.isdir(os.path.join(folder, "de_DE.UTF-8")):
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                            os.path.join(folder, "de_DE.UTF-8")], check=True)
        env["LOCPATH"] = folder
    return env


class GermanTest(ProgramTest):
    """The program under a German locale, read as a German user's screen reader reads it."""

    def setUp(self):
        super().setUp()
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            self.env.pop(name, None)
        self.env.update(german_locale_env())

    def test_settings_are_named_in_german(self):
        app, frame = self.start()
        switch = self.wait_for(frame, "Einstellungen ausblenden", pyatspi.ROLE_TOGGLE_BUTTON)
        self.assertTrue(has_state(switch, pyatspi.STATE_EXPANDED))
        panel = self.wait_for(frame, "Quindral-Einstellungen", pyatspi.ROLE_PANEL)
        box = find(panel, "Standardformat für die Komprimierung wählen", pyatspi.ROLE_PANEL)
        self.assertIsNotNone(box)
        # A rule's name comes from the rules file and is read as it is written there.
        self.assertIsNotNone(find(box, "ZIP compressed file [maximum compression]",
                                  pyatspi.ROLE_RADIO_BUTTON))
        self.assertIsNotNone(find(panel, "Fenster nach der Komprimierung schließen",
                                  pyatspi.ROLE_CHECK_BOX))
        accept = find(panel, "Übernehmen", pyatspi.ROLE_PUSH_BUTTON)
        self.assertIsNotNone(accept)
        fx, fy, fw, fh = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        ax, ay, aw, ah = accept.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertTrue(fx <= ax and ax + aw <= fx + fw and fy <= ay and ay + ah <= fy + fh)

    def test_a_running_job_and_its_question_are_read_in_german(self):
        words, _ = self.slow_compressor()
        app, frame = self.start("notes.txt", settings=words)
        self.wait_for(frame, "Dateien werden komprimiert", pyatspi.ROLE_LABEL)
        self.wait_for(frame, "Archiv wird erstellt: notes.txt.zip", pyatspi.ROLE_LABEL)
        job = self.wait_for(frame, "Dateien werden komprimiert", pyatspi.ROLE_PANEL)
        click(find(job, "Abbrechen", pyatspi.ROLE_PUSH_BUTTON))
        # The question and its answers, in German.
        alert = self.wait_for(app, "Möchten Sie das Erstellen dieses Archivs wirklich abbrechen?",
                              pyatspi.ROLE_ALERT)
        self.assertIsNotNone(find(alert, "Fortfahren", pyatspi.ROLE_PUSH_BUTTON))
        click(find(alert, "Abbrechen", pyatspi.ROLE_PUSH_BUTTON))
        self.wait_exit()
        self.assertFalse(os.path.exists(os.path.join(self.files, "notes.txt.zip")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
