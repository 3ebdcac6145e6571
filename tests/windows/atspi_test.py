#!/usr/bin/python3
"""What a screen reader hears through AT-SPI: the level and score displays carry their values in their
names, and each raises one change event when its value changes and none while it stays.

Runs the real program under the private Xvfb of tests/with_xvfb.sh, a private D-Bus session bus and its own
AT-SPI bus, and ends every process it starts however the test ends.

usage: with_xvfb.sh atspi_test.py PROGRAM
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.abspath(sys.argv[1])
DEADLINE_S = 90

# The session bus has no service directories, so nothing is started behind the test's back.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # A test killed outright still takes its children down with it.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Failure(Exception):
    pass


class Processes:
    """Every process the test starts, ended in reverse order, with whatever each one started."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, preexec_fn=_die_with_parent, **kwargs)
        self.started.append(process)
        return process

    @staticmethod
    def _descendants(pid):
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        found, todo = [], [pid]
        while todo:
            for child in children.get(todo.pop(), []):
                found.append(child)
                todo.append(child)
        return found

    @staticmethod
    def _gone(pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            return True
        return stat[stat.rindex(")") + 2] == "Z"

    def _end_pid(self, pid):
        for signum in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(pid, signum)
            except ProcessLookupError:
                return
            for _ in range(40):
                if self._gone(pid):
                    return
                time.sleep(0.05)

    def end_all(self):
        for process in reversed(self.started):
            # Deepest first, so that each parent reaps its own: the bus launcher's bus, the registry on it.
            for pid in reversed(self._descendants(process.pid)):
                self._end_pid(pid)
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.started.clear()


def read_line(fd):
    data = b""
    while not data.endswith(b"\n"):
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    os.close(fd)
    return data.decode().strip()


def start_environment(procs, workdir):
    """A private session bus and AT-SPI bus, on the X server of tests/with_xvfb.sh; sets this process's
    environment to use them."""
    if not os.environ.get("DISPLAY"):
        raise Failure("no X server of its own: run this under tests/with_xvfb.sh")

    config = os.path.join(workdir, "session.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(socket=os.path.join(workdir, "session-bus")))
    read_fd, write_fd = os.pipe()
    procs.start(["dbus-daemon", "--nofork", "--config-file=" + config, f"--print-address={write_fd}"],
                pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    address = read_line(read_fd)
    if not address:
        raise Failure("the session bus did not start")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address

    # The AT-SPI bus lives in XDG_RUNTIME_DIR: a private one keeps parallel runs apart.
    runtime = os.path.join(workdir, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ["GSETTINGS_BACKEND"] = "memory"
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    procs.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    a11y_address = None
    for _ in range(200):
        try:
            a11y_address = session.call_sync(
                "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, GLib.VariantType("(s)"),
                Gio.DBusCallFlags.NO_AUTO_START, 1000, None).unpack()[0]
            break
        except GLib.Error:
            time.sleep(0.05)
    if not a11y_address:
        raise Failure("the AT-SPI bus did not start")

    # The registry is started here rather than by the bus, which would leave it outside this process's tree.
    procs.start(["/usr/libexec/at-spi2-registryd"], env=dict(os.environ, AT_SPI_BUS_ADDRESS=a11y_address),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    a11y = Gio.DBusConnection.new_for_address_sync(
        a11y_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        for _ in range(200):
            owned = a11y.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                                   GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 1000, None).unpack()[0]
            if owned:
                return
            time.sleep(0.05)
    finally:
        a11y.close_sync(None)
    raise Failure("the AT-SPI registry did not start")


class Reader:
    """Looks at the program as a screen reader does, and counts the change events it is sent."""

    WATCHED = ("object:property-change:accessible-name", "object:property-change:accessible-description",
               "object:property-change:accessible-value", "object:value-changed", "object:text-changed",
               "object:state-changed")

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.GLib = GLib
        self.app = None
        self.events = []

    def wait_for_app(self, timeout_s=20):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            for app in self.pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "thumpaloo":
                    self.app = app
                    return
            time.sleep(0.1)
        raise Failure("the program never reached the AT-SPI registry")

    def walk(self, node=None):
        node = node or self.app
        yield node
        for child in node:
            if child is not None:
                yield from self.walk(child)

    def find(self, role, name, root=None):
        """The node of that role (a pyatspi.ROLE_* constant: role names differ between AT-SPI releases)."""
        for node in self.walk(root):
            if node.getRole() == role and node.name == name:
                return node
        raise Failure(f"no {role} named {name!r}")

    def label(self, prefix):
        """The display whose name starts with `prefix`."""
        for node in self.walk(self.game):
            if node.getRole() == self.pyatspi.ROLE_LABEL and re.fullmatch(prefix + r"( \d+)?", node.name or ""):
                return node
        raise Failure(f"no label named {prefix!r} with or without a value")

    def has(self, node, state):
        return node.getState().contains(state)

    def listen(self):
        for kind in self.WATCHED:
            self.pyatspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            source = event.source.name  # as the screen reader reads it on the event
        except Exception:  # an object gone before the event was read
            source = None
        self.events.append((event.type, source))

    def pump(self, seconds):
        loop = self.GLib.MainLoop()
        self.GLib.timeout_add(int(seconds * 1000), loop.quit)
        loop.run()

    def pump_until(self, done, timeout_s):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end and not done():
            self.pump(0.05)

    def press(self, node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                action.doAction(i)
                return
        raise Failure(f"{node.name!r} has no Press action")

    def menu_item(self, *path):
        node = next(n for n in self.walk(self.game) if n.getRole() == self.pyatspi.ROLE_MENU_BAR)
        for name in path:
            node = next((n for n in self.walk(node) if n is not node and n.name == name), None)
            if node is None:
                raise Failure(f"no menu item {name!r}")
        return node

    def changes(self, display_prefix):
        """What one display sent, other than state changes: the name it read on each name change."""
        return [name if kind == "object:property-change:accessible-name" else f"{kind} {name}"
                for kind, name in self.events
                if not kind.startswith("object:state-changed") and name is not None
                and re.fullmatch(display_prefix + r"( \d+)?", name)]


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def centre(node):
    extents = node.queryComponent().getExtents(0)  # screen coordinates
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def run(reader, checks):
    pyatspi = reader.pyatspi
    reader.wait_for_app()

    # The splash keeps the hint that tells a screen reader user how to go on.
    splash = reader.find(pyatspi.ROLE_FILLER, "Thumpaloo", reader.app)
    checks.expect(splash.description == "빈 곳을 누르거나 아무 키나 누르면 게임 창이 열립니다.",
                  f"the splash's description is {splash.description!r}")
    reader.pump_until(lambda: reader.has(splash, pyatspi.STATE_SHOWING), 10)
    client = next(n for n in reader.walk(splash) if n is not splash and n.getRole() == pyatspi.ROLE_FILLER
                  and n.name == "")
    extents = client.queryComponent().getExtents(0)
    click(extents.x + extents.width - 10, extents.y + 10)  # the bare surface, clear of the labels

    reader.game = reader.find(pyatspi.ROLE_FRAME, "Thumpaloo", reader.app)
    reader.pump_until(lambda: reader.has(reader.game, pyatspi.STATE_SHOWING), 10)
    if not reader.has(reader.game, pyatspi.STATE_SHOWING):
        raise Failure("a click on the splash did not bring the game window")

    level, score = reader.label("레벨"), reader.label("점수")
    checks.expect((level.name, score.name) == ("레벨 1", "점수 0"),
                  f"the displays read {level.name!r} and {score.name!r}")
    checks.expect((level.description, score.description) == ("", ""),
                  f"the displays' descriptions are {level.description!r} and {score.description!r}")

    # No control leaks its object name, and only the three buttons take the keyboard focus.
    object_name = re.compile(r"(frm|cmd|mnu|lbl|Label|Picture|pic|tmr)\w*(\(\d\))?")
    leaked = [n.name for n in reader.walk() if n.name and object_name.fullmatch(n.name)]
    checks.expect(not leaked, f"object names reach the screen reader: {leaked}")
    field = next(n for n in reader.walk(reader.game) if n.getRole() == pyatspi.ROLE_FILLER and n.name == ""
                 and any(c.name == "구멍 1" for c in n))
    focusable = [n.name for n in reader.walk(field) if reader.has(n, pyatspi.STATE_FOCUSABLE)]
    checks.expect(focusable == ["시작", "정지", "종료"], f"the focusable controls are {focusable}")

    reader.listen()
    reader.pump(0.5)  # the program learns that someone listens

    def step(what, act, level_names, score_names, settle_s=0.6):
        reader.events.clear()
        act()
        want = len(level_names) + len(score_names)
        reader.pump_until(lambda: len(reader.changes("레벨")) + len(reader.changes("점수")) >= want, 5)
        reader.pump(settle_s)
        got_level, got_score = reader.changes("레벨"), reader.changes("점수")
        checks.expect(got_level == level_names, f"{what}: the level display sent {got_level}, not {level_names}")
        checks.expect(got_score == score_names, f"{what}: the score display sent {got_score}, not {score_names}")

    start, stop = reader.find(pyatspi.ROLE_PUSH_BUTTON, "시작"), reader.find(pyatspi.ROLE_PUSH_BUTTON, "정지")

    step("level 2", lambda: reader.press(reader.menu_item("Option", "Level", "level 2")), ["레벨 2"], [])

    # A run of ticks that leave the level as it is says nothing; the holes' changes show they ran.
    def play():
        reader.press(start)
        reader.pump(2.5)
        reader.press(stop)
    step("ticks at level 2", play, [], [])
    ticks = sum(1 for e in reader.events if e[0].startswith("object:state-changed:sensitive"))
    checks.expect(ticks >= 10, f"the game hardly ran: {ticks} hole changes")

    # A hit: the stopped game leaves the mole's hole open; a press there scores unless the mole only
    # just moved, so a few rounds make sure of one.
    hit = False
    for _ in range(10):
        reader.pump(0.4)
        hole = next((n for n in reader.walk(field) if (n.name or "").startswith("구멍")
                     and reader.has(n, pyatspi.STATE_SENSITIVE)), None)
        if hole is None:
            raise Failure("no hole is open after the game stopped")
        reader.events.clear()
        click(*centre(hole))
        reader.pump_until(lambda: reader.changes("점수"), 1.0)
        if reader.changes("점수"):
            hit = True
            reader.press(stop)  # a hit starts the timer again
            reader.pump(0.6)
            break
        reader.press(start)
        reader.pump(0.5)
        reader.press(stop)
    if not hit:
        raise Failure("ten presses on the open hole scored nothing")
    got = reader.changes("점수")
    checks.expect(got == ["점수 10"], f"a hit: the score display sent {got}")
    checks.expect(not reader.changes("레벨"), f"a hit: the level display sent {reader.changes('레벨')}")
    checks.expect(score.name == "점수 10", f"after a hit the score display reads {score.name!r}")

    step("New Game", lambda: reader.press(reader.menu_item("File", "New Game")), ["레벨 1"], ["점수 0"])
    step("New Game again", lambda: reader.press(reader.menu_item("File", "New Game")), [], [])
    checks.expect((level.name, score.name) == ("레벨 1", "점수 0"),
                  f"after New Game the displays read {level.name!r} and {score.name!r}")

    # The question on 종료 reads in Korean too, and its 예 ends the program cleanly.
    reader.press(reader.find(pyatspi.ROLE_PUSH_BUTTON, "종료"))
    box = None
    end = time.monotonic() + 10
    while box is None and time.monotonic() < end:
        box = next((n for n in reader.app if n is not None and n.name == "마침"
                    and reader.has(n, pyatspi.STATE_SHOWING)), None)
        reader.pump(0.1)
    if box is None:
        raise Failure("종료 showed no box titled 마침")
    checks.expect(any(n.name == "마치시겠습니까?" for n in reader.walk(box)), "the box does not read its question")
    reader.press(reader.find(pyatspi.ROLE_PUSH_BUTTON, "예", box))


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, ok, message):
        if not ok:
            self.failed.append(message)
            print("FAIL:", message, flush=True)


def main():
    workdir = tempfile.mkdtemp(prefix="thumpaloo-atspi-")
    procs = Processes()
    checks = Checks()

    def clean_up():
        signal.alarm(0)
        procs.end_all()
        shutil.rmtree(workdir, ignore_errors=True)

    # A signal can land inside a GLib callback, where an exception would be swallowed: end here and now.
    def on_signal(signum, _frame):
        print(f"FAIL: stopped by signal {signum}", flush=True)
        clean_up()
        os._exit(1)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM):
        signal.signal(signum, on_signal)
    signal.alarm(DEADLINE_S)

    try:
        start_environment(procs, workdir)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        game = procs.start([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run(Reader(), checks)
        try:
            status = game.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on 예")
        checks.expect(status == 0, f"the program ended with status {status}")
    except Failure as failure:
        checks.expect(False, str(failure))
    finally:
        clean_up()
    if checks.failed:
        print(f"{len(checks.failed)} failed")
        return 1
    print("ok: the displays read their values and speak only when they change")
    return 0


if __name__ == "__main__":
    sys.exit(main())
