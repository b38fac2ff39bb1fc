"""Drives the real program through its accessibility tree (AT-SPI) against the local stack.

Used by the screens' end-to-end tests inside scripts/test-env:

    stack = Stack(tool_path)                  # merovox-e2e-stack: account service, primary and failover PBX
    app = Program(program_path, stack, out_dir, "first")
    app.click(app.wait_for("Email Address", role="text"))
    app.type_text("alex@demo.merovox.test")
    app.press(app.wait_for("Sign in", role="push button"))
    app.wait_for("Online - Alex Morgan")
    app.screenshot("home")

Qt 6.4 facts it relies on: the tree is filled only with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; a button's press
action runs `Accessible.onPressAction`; text fields take focus from a click (there is no window manager under
Xvfb), so typing goes to the field last clicked; a password field is a "password text" whose hint is its
description.

A test file's classes derive from StackTestCase and the file ends with `run_tests()`.
"""
import argparse
import glob
import json
import os
import pathlib
import queue
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyatspi

APPLICATION_NAME = "Merovox"


def wait_until(predicate, timeout=10, interval=0.1, message="the condition never held"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(message)
        time.sleep(interval)


def capturing_sources():
    """The names of the test session's microphones that a program records from (the bots record from devices
    of their own, and the session's tone readers from the generators' monitors)."""
    names = {}
    for line in subprocess.run(["pactl", "list", "sources", "short"], capture_output=True, text=True).stdout.splitlines():
        index, name = line.split("\t")[:2]
        names[index] = name
    recorded = set()
    for line in subprocess.run(["pactl", "list", "source-outputs", "short"], capture_output=True,
                               text=True).stdout.splitlines():
        name = names.get(line.split("\t")[1], "")
        if name in ("merovox_mic", "merovox_mic_high"):
            recorded.add(name)
    return recorded


class _Lines:
    """The lines a child process prints, read on a thread of their own."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.queue.put(line.rstrip("\n"))

    def next(self, timeout):
        line = self.queue.get(timeout=timeout)
        self.seen.append(line)
        return line


class Stack:
    """The local stack of merovox-e2e-stack; see its source for the commands."""

    def __init__(self, tool):
        self.process = subprocess.Popen([tool], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = _Lines(self.process.stdout)
        self.seen_events = {}
        self.unread_events = {}
        while True:
            line = self.lines.next(timeout=60)
            if line.startswith("ready "):
                self.addresses = json.loads(line[len("ready "):])
                break

    def command(self, line, timeout=30):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        reply = self.lines.next(timeout=timeout)
        if reply.startswith("error"):
            raise AssertionError(f"stack: {line!r} failed: {reply}")
        return reply

    def _read_bot_events(self, bot):
        """The bot's events not yet handed to the test, with those that came since the last read."""
        events = json.loads(self.command(f"bot-events {bot}"))
        unread = self.unread_events.setdefault(bot, [])
        unread.extend(events[self.seen_events.get(bot, 0):])
        self.seen_events[bot] = len(events)
        return unread

    def bot_events(self, bot):
        """The events of a bot started here since the last look (e.g. "confirmed local", "ended remote")."""
        unread = self._read_bot_events(bot)
        events = list(unread)
        unread.clear()
        return events

    def wait_bot_event(self, bot, prefix, timeout=10):
        """The bot's events up to the first that starts with `prefix`; later ones stay for the next look."""
        wait_until(lambda: any(event.startswith(prefix) for event in self._read_bot_events(bot)), timeout=timeout,
                   message=f"bot {bot} never reported {prefix!r}")
        unread = self.unread_events[bot]
        end = next(index for index, event in enumerate(unread) if event.startswith(prefix)) + 1
        events = unread[:end]
        del unread[:end]
        return events

    def hang_up(self, bot):
        """Ends whatever the bot has going, until it is idle (a bot that is gone counts as idle)."""
        try:
            while self.command(f"bot {bot} status") != "ok idle":
                self.command(f"bot {bot} hangup")
        except AssertionError:
            pass

    def registered(self, user, pbx="primary"):
        return self.command(f"registered {user} {pbx}") == "yes"

    def invite_arrivals(self, pbx="primary"):
        """When each new INVITE reached the PBX, as (wall-clock seconds, called user), oldest first."""
        with open(self.command(f"pbx-log {pbx}"), encoding="utf-8", errors="replace") as log:
            return [(float(match.group(2)), match.group(1))
                    for match in re.finditer(r"new INVITE for (\S*) arrived at (\d+\.\d+)", log.read())]

    def fault(self, **fault):
        self.command("fault " + json.dumps(fault))

    def requests(self, path=None):
        received = json.loads(self.command("requests"))
        return [request for request in received if path is None or request.get("path") == path]

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Program:
    """One instance of the program with folders of its own (home, settings, data, runtime)."""

    def __init__(self, program, stack, out_dir, name, home=None, api_origin=None, env=None,
                 ice_addresses=None, compositor=None):
        self.program = program
        self.extra_env = env or {}
        self.out_dir = pathlib.Path(out_dir)
        self.out_dir.mkdir(parents=True, exist_ok=True)
        self.name = name
        self.own_home = home is None
        self.home = pathlib.Path(home or tempfile.mkdtemp(prefix=f"merovox-{name}-"))
        self.api_origin = api_origin or stack.addresses["accounts"]
        self.ice_addresses = ice_addresses
        # A Wayland compositor (weston.Weston) to show the program on instead of the X server.
        self.compositor = compositor
        self.process = None
        self.application = None

    def environment(self):
        runtime = self.home / "run"
        runtime.mkdir(mode=0o700, exist_ok=True)
        env = dict(os.environ)
        # The sound server stays the session's; its socket is found in the session's runtime folder.
        if "PULSE_SERVER" not in env and "XDG_RUNTIME_DIR" in env:
            env["PULSE_SERVER"] = "unix:" + os.path.join(env["XDG_RUNTIME_DIR"], "pulse", "native")
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "XDG_STATE_HOME": str(self.home / "state"),
            "XDG_RUNTIME_DIR": str(runtime),
            "MEROVOX_ACCOUNT_API_ORIGIN": self.api_origin,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        # The bots gather media candidates on loopback only; a program that calls them must too.
        if self.ice_addresses:
            env["MEROVOX_ICE_ADDRESSES"] = self.ice_addresses
        if self.compositor:
            env.update(self.compositor.environment())
        env.update(self.extra_env)
        return env

    def write_preferences(self, lines):
        """Preferences the program finds at its start ("DND=true\n", ...)."""
        folder = self.home / "config" / "Merovox" / "Merovox"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "preferences.ini").write_text("[General]\n" + lines)

    def start(self):
        self.process = subprocess.Popen([self.program], env=self.environment(), stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.output = _Lines(self.process.stdout)
        self.application = wait_until(self._find_application, timeout=30,
                                      message=f"{self.name}: the program is not in the accessibility tree")
        return self

    def _find_application(self):
        if self.process.poll() is not None:
            time.sleep(0.2)  # the last lines are still on their way through the pipe
            last = "\n".join(self.output_lines()[-40:])
            raise AssertionError(f"{self.name}: the program ended with {self.process.returncode}; its last "
                                 f"lines:\n{last}")
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                if application is not None and application.name == APPLICATION_NAME \
                        and application.get_process_id() == self.process.pid:
                    return application
            except Exception:
                continue
        return None

    def call_history(self):
        """The call history in the program's store, oldest first, as (number, status) pairs."""
        files = glob.glob(str(self.home / "data" / "**" / "boxes.sqlite"), recursive=True)
        if not files:
            return []
        with sqlite3.connect(files[0]) as db:
            return [(row[0], row[1]) for row in db.execute(
                "SELECT phone_number, call_status FROM call_history ORDER BY entry_key")]

    def output_lines(self):
        """What the program has printed so far (its debug lines and errors)."""
        while True:
            try:
                self.output.next(timeout=0)
            except queue.Empty:
                return list(self.output.seen)

    def save_log(self):
        """Writes what the program printed next to its screenshots (if it was started)."""
        if self.process:
            (self.out_dir / f"{self.name}.log").write_text("\n".join(self.output_lines()) + "\n")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.application = None

    def remove(self):
        self.stop()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    # The tree.
    def nodes(self):
        def walk(node):
            if node is None:
                return
            try:
                if not node.getState().contains(pyatspi.STATE_SHOWING):
                    return
            except Exception:
                return
            yield node
            for index in range(node.childCount):
                yield from walk(node.getChildAtIndex(index))
        desktop_children = [self.application] if self.application is not None else []
        for root in desktop_children:
            for index in range(root.childCount):
                yield from walk(root.getChildAtIndex(index))

    def find(self, name, role=None, exact=True):
        for node in self.nodes():
            try:
                node_name = node.name or node.description
                if (node_name == name if exact else name in (node.name or "")) and \
                        (role is None or node.getRoleName() == role):
                    return node
            except Exception:
                continue
        return None

    def names(self):
        return [node.name for node in self.nodes() if node.name]

    def wait_for(self, name, role=None, exact=True, timeout=15):
        return wait_until(lambda: self.find(name, role, exact), timeout=timeout,
                          message=f"{self.name}: {name!r} never showed; showing: {self.names()!r}")

    def wait_gone(self, name, timeout=15):
        wait_until(lambda: self.find(name) is None, timeout=timeout,
                   message=f"{self.name}: {name!r} is still showing")

    # Input.
    def click(self, node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, pyatspi.MOUSE_B1C)
        time.sleep(0.15)

    def press(self, node):
        node.queryAction().doAction(0)
        time.sleep(0.1)

    def type_text(self, text):
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
        time.sleep(0.2)

    def press_enter(self):
        pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)
        time.sleep(0.1)

    def key(self, name):
        """One key by its X keysym name ("Tab", "shift+Tab", "Return", "space", "Escape"), as a user presses it."""
        subprocess.run(["xdotool", "key", "--delay", "30", name], check=True, timeout=30)
        time.sleep(0.1)

    def focused(self):
        """The showing node that holds the keyboard focus, or None. Qt marks the focus scopes that lead to it
        (the screen stack, a page) focused too: the control is the deepest, the last in the walk."""
        holder = None
        for node in self.nodes():
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    holder = node
            except Exception:
                continue
        return holder

    def describe(self, node):
        if node is None:
            return "nothing"
        try:
            return f"{node.name or node.description!r} ({node.getRoleName()})"
        except Exception:
            return "a node that went away"

    def wait_focus(self, name, role=None, timeout=10):
        """Waits until the focus is on the control named `name` (and of `role`), and returns it."""
        def on_it():
            node = self.focused()
            try:
                if node is not None and (node.name or node.description) == name and \
                        (role is None or node.getRoleName() == role):
                    return node
            except Exception:
                return None
            return None
        return wait_until(on_it, timeout=timeout,
                          message=f"{self.name}: the focus is on {self.describe(self.focused())}, not on {name!r}")

    def step(self, key, name, role=None):
        """Presses `key` and checks that the focus lands on `name` (of `role`)."""
        self.key(key)
        return self.wait_focus(name, role)

    def fill(self, hint, text, role="text"):
        field = self.wait_for(hint, role=role)
        self.click(field)
        self.type_text(text)

    def text_of(self, node):
        """The text a field shows, or None when the node has no text."""
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except Exception:
            return None

    # What a member does.
    def sign_in(self, email, password, remember=False):
        """Fills the sign-in screen and presses "Sign in"; the caller waits for what should follow. On a
        Wayland compositor, where the tree knows no window positions to click at, with the keyboard."""
        self.wait_for("Sign in", role="push button", timeout=30)
        if self.compositor:
            self.give_keyboard()
            self.wait_focus("Email Address", "text")
            self.type_text(email)
            self.step("Tab", "Password", "password text")
            self.type_text(password)
            if remember:
                self.press(self.wait_for("Remember me", role="check box"))
            self.press(self.find("Sign in", role="push button"))
            return
        self.fill("Email Address", email)
        self.fill("Password", password, role="password text")
        if remember:
            self.press(self.wait_for("Remember me", role="check box"))
        self.press(self.find("Sign in", role="push button"))

    def dial(self, number):
        """The number typed into the dialer and the dial button pressed."""
        field = self.wait_for("Please dial a number", role="text")
        if self.compositor:
            self.give_keyboard()
            self.wait_focus("Please dial a number", "text")
            self.type_text(number)
            wait_until(lambda: self.text_of(field) == number, timeout=5,
                       message=f"{self.name}: the dialer does not show {number}")
            self.press(self.find("Dial", role="push button"))
            return
        self.click(field)
        if self.text_of(field):
            subprocess.run(["xdotool", "key", "--delay", "20", "ctrl+a", "BackSpace"], check=True, timeout=30)
        self.type_text(number)
        wait_until(lambda: self.text_of(field) == number, timeout=5,
                   message=f"{self.name}: the dialer does not show {number}")
        self.press(self.find("Dial", role="push button"))

    # The window.
    def window_id(self):
        """The program's painted top-level window (Qt also makes small unmapped helper windows)."""
        listed = subprocess.run(["xdotool", "search", "--name", "^Merovox$"], capture_output=True,
                                text=True).stdout.split()
        for window in listed:
            pid = subprocess.run(["xdotool", "getwindowpid", window], capture_output=True, text=True).stdout
            state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
            if pid.strip() == str(self.process.pid) and "IsViewable" in state:
                return window
        return None

    def move_window(self, x, y):
        window = wait_until(self.window_id, message=f"{self.name}: no window")
        subprocess.run(["xdotool", "windowmove", "--sync", window, str(x), str(y)], check=False, timeout=10)
        time.sleep(0.3)

    def window_shown(self):
        """Whether the program's window is on screen: mapped on the X server, or on a Wayland compositor (which
        tells no client about others' windows) as the tree shows its frame."""
        if not self.compositor:
            return self.window_id() is not None
        try:
            for index in range(self.application.childCount):
                frame = self.application.getChildAtIndex(index)
                if frame is not None and frame.getState().contains(pyatspi.STATE_VISIBLE):
                    return True
        except Exception:
            return False
        return False

    def give_keyboard(self):
        """Sends the session's keyboard to the program's window (there is no window manager to do it)."""
        if self.compositor:
            self.compositor.give_keyboard()
            return
        window = wait_until(self.window_id, message=f"{self.name}: no window")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False, timeout=10)

    def screenshot(self, label):
        target = self.out_dir / f"{label}.png"
        if self.compositor:
            time.sleep(0.3)
            return self.compositor.screenshot(target)
        window = wait_until(self.window_id, message=f"{self.name}: no window")
        time.sleep(0.3)
        subprocess.run(["import", "-window", window, str(target)], check=True, timeout=30)
        return target


class StackTestCase(unittest.TestCase):
    """A test class on one local stack, with the bots its tests meet; each test's programs are removed after it,
    their output saved next to their screenshots, and every bot is left idle for the next test."""

    args = None  # the command line's options, which run_tests() reads
    bots = {}  # extension → the bot's mode ("echo", "tone 1000", ...)

    @classmethod
    def setUpClass(cls):
        cls.stack = Stack(cls.args.stack)
        cls.password = cls.stack.addresses["password"]
        for bot, mode in cls.bots.items():
            cls.stack.command(f"start-bot {bot} {mode}", timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.stack.stop()

    def setUp(self):
        self.programs = []
        for bot in self.bots:
            self.stack.bot_events(bot)

    def tearDown(self):
        for bot in self.bots:
            self.stack.hang_up(bot)
        for program in self.programs:
            program.save_log()
            program.remove()

    def program(self, name, **options):
        """A program of this test (not started yet)."""
        program = Program(self.args.program, self.stack, self.args.out, name, **options)
        self.programs.append(program)
        return program


def run_tests(options=(), flags=()):
    """Reads --program, --stack, --out, the test file's own required `options` and on/off `flags` from the
    command line, and runs the test file's tests with the rest of it."""
    parser = argparse.ArgumentParser()
    for option in ("--program", "--stack", "--out", *options):
        parser.add_argument(option, required=True)
    for flag in flags:
        parser.add_argument(flag, action="store_true")
    StackTestCase.args, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)
