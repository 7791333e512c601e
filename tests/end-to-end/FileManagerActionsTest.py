#!/usr/bin/python3
"""Each file manager's action, its command line expanded as that file manager documents it,
hands the add-on host a selection of hostile names exactly.

The file managers themselves are not run: GLib (the library Thunar, Nemo, Caja and
Nautilus build their command lines with) makes the URIs and parses the command lines as
they do. The program in each action is swapped for a recording add-on, so what reaches
process_refs is compared byte for byte.

usage: FileManagerActionsTest.py BUILD-DIR FAKE-ADD-ON
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from gi.repository import GLib

BUILD = os.fsencode(sys.argv[1])
FAKE_ADDON = os.fsencode(sys.argv[2])
PROGRAM = BUILD + b"/quindral"
DESKTOP = BUILD + b"/desktop"

# Names a file manager, a shell or an option parser would take apart.
NAMES = [
    b"%", b"100% done.txt", b"%25", b"a%20b", b"new\nline", b"tab\there", b"it's \"quoted\"",
    b"back\\slash", b"$(touch pwned)", b"`touch pwned`", b"-dash", b"--", b"\xff\xfe not utf-8",
    b" leading blank", b"*?[a]", b"semi;colon & amp", b"#hash", b"~tilde", b"\\s",
]


def uri(path):
    return GLib.filename_to_uri(path, None)


def read_key(path, group, key):
    keys = GLib.KeyFile()
    keys.load_from_file(os.fsdecode(path), GLib.KeyFileFlags.NONE)
    return keys.get_string(group, key)


class ActionsTest(unittest.TestCase):
    def setUp(self):
        self.root = os.fsencode(tempfile.mkdtemp(prefix="fm-actions-"))
        self.folder = self.root + b"/the \"files\" 100%"
        os.mkdir(self.folder)
        for name in NAMES:
            with open(self.folder + b"/" + name, "wb") as out:
                out.write(b"x")
        self.log = self.root + b"/log"
        self.paths = [self.folder + b"/" + name for name in NAMES]

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_action(self, argv, environment=None, cwd=None):
        """Runs argv with the program swapped for the recording add-on; the records."""
        argv = [os.fsencode(word).replace(PROGRAM, FAKE_ADDON) for word in argv]
        env = dict(os.environb)
        env.update(environment or {})
        env[b"FAKE_ADDON_LOG"] = self.log
        done = subprocess.run(argv, env=env, cwd=cwd, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.lexists(self.folder + b"/pwned"))
        with open(self.log, "rb") as log:
            fields = log.read().split(b"\0")
        records, record = [], []
        for field in fields[:-1]:
            if field:
                record.append(field)
            else:
                records.append(record)
                record = []
        return records

    def swapped_script(self, leaf):
        """A copy of a generated script with the program swapped for the add-on."""
        with open(DESKTOP + b"/" + leaf, "rb") as source:
            text = source.read().replace(PROGRAM + b"'", FAKE_ADDON + b"'")
        copy = self.root + b"/" + leaf
        with open(copy, "wb") as out:
            out.write(text)
        os.chmod(copy, 0o755)
        return copy

    def expect_selection(self, records):
        self.assertEqual(records, [[self.folder] + self.paths])

    def test_thunar_expands_each_uri_shell_quoted(self):
        action = ElementTree.parse(os.fsdecode(DESKTOP + b"/quindral-thunar-uca.xml")).getroot()
        command = action.find("command").text
        # Thunar replaces %U by each URI, shell-quoted and blank-separated, then parses
        # the line as a shell would, without running one.
        expanded = command.replace("%U", " ".join(GLib.shell_quote(uri(p)) for p in self.paths))
        ok, argv = GLib.shell_parse_argv(expanded)
        self.expect_selection(self.run_action(argv))

    def test_nemo_expands_each_uri_in_double_quotes(self):
        path = DESKTOP + b"/quindral.nemo_action"
        command = read_key(path, "Nemo Action", "Exec")
        self.assertEqual(read_key(path, "Nemo Action", "Quote"), "double")
        # Quote=double: each URI in double quotes, with what those quotes treat specially
        # escaped, blank-separated; the line parsed as Thunar's is.
        def quoted(text):
            for special in "\\\"$`":
                text = text.replace(special, "\\" + special)
            return '"' + text + '"'
        expanded = command.replace("%U", " ".join(quoted(uri(p)) for p in self.paths))
        ok, argv = GLib.shell_parse_argv(expanded)
        self.expect_selection(self.run_action(argv))

    def test_dolphin_gives_one_argument_per_url(self):
        command = read_key(DESKTOP + b"/dolphin/quindral.desktop", "Desktop Action quindralArchive",
                           "Exec")
        selection = DESKTOP + b"/quindral-archive-selection"
        self.assertEqual(command.split()[0], os.fsdecode(selection))
        command = command.replace(os.fsdecode(selection),
                                  os.fsdecode(self.swapped_script(b"quindral-archive-selection")))
        # The desktop entry rules: the line split into words, %U replaced by one word per URL.
        ok, words = GLib.shell_parse_argv(command)
        argv = []
        for word in words:
            argv += [uri(p) for p in self.paths] if word == "%U" else [word]
        self.expect_selection(self.run_action(argv))

    def test_scripts_read_the_uris_of_their_environment(self):
        # Nautilus, Caja and Nemo run the script in the folder shown, with the names as
        # arguments (altered: "%" dropped) and the exact URIs one a line in the environment.
        script = self.swapped_script(b"Quindral")
        altered = [name.replace(b"%", b"") for name in NAMES]
        uris = "".join(uri(p) + "\n" for p in self.paths).encode()
        for manager in (b"NAUTILUS", b"CAJA", b"NEMO"):
            with self.subTest(manager=manager):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                environment = {manager + b"_SCRIPT_SELECTED_URIS": uris,
                               manager + b"_SCRIPT_CURRENT_URI": uri(self.folder).encode()}
                for other in (b"NAUTILUS", b"CAJA", b"NEMO"):
                    if other != manager:
                        for suffix in (b"_SCRIPT_SELECTED_URIS", b"_SCRIPT_CURRENT_URI"):
                            os.environb.pop(other + suffix, None)
                self.expect_selection(self.run_action([script] + altered, environment,
                                                      cwd=self.folder))

    def test_a_search_view_gives_the_folder_of_the_first_file(self):
        script = self.swapped_script(b"Quindral")
        environment = {b"NAUTILUS_SCRIPT_SELECTED_URIS": (uri(self.paths[0]) + "\n").encode(),
                       b"NAUTILUS_SCRIPT_CURRENT_URI": b"x-nautilus-search:///"}
        self.assertEqual(self.run_action([script, NAMES[0]], environment, cwd=self.root),
                         [[self.folder, self.paths[0]]])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
