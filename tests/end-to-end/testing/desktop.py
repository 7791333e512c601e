"""What the end-to-end tests written in Python share: where the built program is, private
desktops made of real servers (X, a session bus), settings files and test compressors.

Every wait is bounded by DEADLINE_S, generous for a loaded machine.
"""
import os
import pwd
import shutil
import struct
import subprocess
import tempfile
import time

SOURCE = os.environ.get("QUINDRAL_SOURCE_DIR",
                        os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.environ.get("QUINDRAL_BINARY_DIR", os.path.join(SOURCE, "build"))
PROGRAM = os.path.join(BUILD, "quindral")
DEADLINE_S = 60
SANITIZER_VARIABLES = ("LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")


def wait_until(condition, what):
    """condition() once it holds, for states the compositor or the program sends no event
    about (sizes, pixels), looked at again every few milliseconds up to the deadline."""
    deadline = time.monotonic() + DEADLINE_S
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("not in time: " + what)
        time.sleep(0.02)


def end_programs(programs):
    """Kills and reaps each program a test started that is still running."""
    for program in programs:
        if program.poll() is None:
            program.kill()
            program.wait()


def compositor_user():
    """The user a compositor and its clients run as, the way a desktop runs them: nobody
    when the tests run as root (sway refuses root), else the tests' own user. Gives its
    uid, its gid and the setpriv options that switch to it."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid(), []
    user = pwd.getpwnam("nobody")
    return (user.pw_uid, user.pw_gid,
            ["--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"])


def bound_to_test(words, setpriv_options=()):
    """words, run so that the process ends with the test's however that ends (a timeout
    kills it outright, with no time to close anything): the kernel sends it SIGTERM when
    the test dies. The signal is set by setpriv after any change of user it is asked
    for (setpriv_options), since that change would clear it."""
    return ["setpriv", "--pdeathsig", "TERM", *setpriv_options, "--", *words]


class Servers:
    """A home folder of its own and the programs started in it, which close() ends in the
    reverse order of their start, and which end with the test if it dies first.
    setpriv_options go with every command (to run it as another user)."""

    def __init__(self, name, env, setpriv_options=()):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="quindral-%s-" % name)
        self.env = env
        self.setpriv_options = list(setpriv_options)

    def start(self, words, env=None, **options):
        """Starts words, from the test's main thread: the signal of its end is sent when
        the thread that started a process ends."""
        options.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(bound_to_test(words, self.setpriv_options),
                                   env=env or self.env, **options)
        self.processes.append(process)
        return process

    def run(self, words):
        """Runs a command to its end; its standard output."""
        return subprocess.run(bound_to_test(words, self.setpriv_options), env=self.env,
                              check=True,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              timeout=DEADLINE_S).stdout

    def start_x_server(self):
        """An X server of our own, the way every test starts one; sets DISPLAY."""
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

    def start_session_bus(self):
        """A session bus of our own; sets DBUS_SESSION_BUS_ADDRESS."""
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=DEADLINE_S)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def write_settings(path, words, close_window):
    """A settings file with the default zip rule but the compressor words given (the
    layout of docs/message-format.md)."""

    def field(code, name, values):
        out = code.encode()[::-1] + struct.pack("<I", len(name)) + name.encode()
        out += struct.pack("<I", len(values))
        return out + b"".join(struct.pack("<I", len(v)) + v for v in values)

    def text(value):
        return value.encode() + b"\0"

    fields = [
        field("LONG", "compression thread priority", [struct.pack("<i", 5)]),
        field("BPNT", "windowPosition", [struct.pack("<ff", 200.0, 200.0)]),
        field("BOOL", "closeWindow", [bytes([1 if close_window else 0])]),
        field("CSTR", "file description", [text("ZIP compressed file")]),
        field("CSTR", "file variation", [text("maximum compression")]),
        field("CSTR", "file mime type", [text("application/x-zip-compressed")]),
        field("CSTR", "file extension", [text(".zip")]),
        field("CSTR", "arg_v", [text(w) for w in words]),
    ]
    body = b"".join(fields)
    with open(path, "wb") as out:
        out.write(b"QMSG" + struct.pack("<IIII", 1, 20 + len(body), 0, len(fields)) + body)


def write_files(folder, names):
    """Small text files of those names in folder; their paths."""
    paths = []
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            out.write("some text\n")
        paths.append(path)
    return paths


def slow_compressor(go, then='echo complete >> "$1"'):
    """Settings words for a compressor that writes a partial archive, waits for a line on
    the pipe go (made here), then runs then (the archive is "$1")."""
    os.mkfifo(go)
    script = 'echo partial > "$1"; read line < "%s"; %s' % (go, then)
    return ["/bin/sh", "-c", script, "slow", "FILENAME"]
