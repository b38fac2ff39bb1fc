#!/usr/bin/python3
"""The local stack of devstack/up and scripts/run, as a user starts and stops them.

- devstack/up brings both bots and both desk phones up and registered whether or not a sound server runs:
  they get a private one, and the session's own sound server never sees a device of theirs.
- A signal to scripts/run (SIGTERM, SIGHUP, or Ctrl-C at the terminal) stops the program and the whole stack,
  and so does the program quitting: nothing of theirs is left running and no port of the stack answers.

    run_scripts_test.py --source DIR --build DIR
"""
import argparse
import json
import os
import pathlib
import queue
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

ARGS = None
# The test's own folder (state, runtime and temporary folders of the stack).
TEST_ROOT = None
API_PORT = 8780
PRIMARY = (5066, 5067, 5070)  # ws, wss, JSON-RPC
FAILOVER = (5076, 5077, 5080)
REALM = "demo.merovox.test"
BOTS = {"901": "Echo", "902": "Tone"}
DESK_PHONES = {"903": "Desk", "904": "Wideband"}
RELAY_COMMAND_PORT = 2224
DESK_PHONE_CONTROL_PORTS = (5090, 5091)
READY = "devstack: call 901"
# Generous: under the debug build on a busy machine a cold stack takes tens of seconds.
START_TIMEOUT = 180
STOP_TIMEOUT = 60


def answers(port):
    with socket.socket() as probe:
        probe.settimeout(0.5)
        return probe.connect_ex(("127.0.0.1", port)) == 0


def stack_ports():
    return [API_PORT, *PRIMARY, *FAILOVER, RELAY_COMMAND_PORT, *DESK_PHONE_CONTROL_PORTS]


def registered(user):
    call = {"jsonrpc": "2.0", "method": "ul.lookup", "params": ["location", f"{user}@{REALM}"], "id": 1}
    request = urllib.request.Request(f"http://127.0.0.1:{PRIMARY[2]}/RPC", data=json.dumps(call).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=5) as answer:
        result = json.load(answer).get("result")
    return bool(result and result.get("Contacts"))


def session_sound_server_modules():
    """The modules of the test session's own sound server."""
    return subprocess.run(["pactl", "list", "short", "modules"], capture_output=True, text=True,
                          check=True).stdout


class Process:
    """A script of the stack started in a session of its own; its output is read line by line."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, cwd=ARGS.source, env=env, start_new_session=True,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                if self.process.poll() is not None and self.lines.empty():
                    break
                continue
            self.seen.append(line)
            if text in line:
                return
        raise AssertionError(f"never printed {text!r}; printed:\n" + "\n".join(self.seen))

    def ended_within(self, timeout):
        try:
            self.process.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill_everything(self):
        """After a failure: nothing of this test may outlive it."""
        for pid in leftovers():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def processes():
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            exe = os.readlink(entry / "exe")
            cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        yield int(entry.name), exe, cmdline


def leftovers():
    """What of the program and the stack runs: the build's programs, and whatever names this test's folders
    (the PBXs' run folders, the bots' sound server)."""
    build_bin = str(pathlib.Path(ARGS.build, "bin").resolve())
    return [pid for pid, exe, cmdline in processes()
            if pid != os.getpid() and (exe.startswith(build_bin + "/") or TEST_ROOT in cmdline)]


class StackTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global TEST_ROOT
        busy = [port for port in stack_ports() if answers(port)]
        if busy:
            raise AssertionError(f"the stack's ports {busy} are in use: another devstack/up or scripts/run runs")
        cls.folder = tempfile.TemporaryDirectory(prefix="merovox-stack-test-")
        TEST_ROOT = cls.folder.name
        # One state folder for every case: Kamailio makes its certificates once.
        cls.state = pathlib.Path(cls.folder.name, "state")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def environment(self, sound_server):
        env = dict(os.environ, XDG_STATE_HOME=str(self.state), TMPDIR=self.folder.name,
                   MEROVOX_RUN_BUILD=str(pathlib.Path(ARGS.build).resolve()))
        if not sound_server:
            # As on a fresh headless machine: no server named, none in the runtime folder to find.
            runtime = pathlib.Path(tempfile.mkdtemp(dir=self.folder.name, prefix="run-"))
            runtime.chmod(0o700)
            env["XDG_RUNTIME_DIR"] = str(runtime)
            for name in ("PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH"):
                env.pop(name, None)
        return env

    def assert_all_stopped(self, run):
        """Once the script has ended, nothing of the program or the stack runs or listens (processes whose
        parent has died may take a moment to be reaped)."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and (leftovers() or any(answers(port) for port in stack_ports())):
            time.sleep(0.2)
        left = set(leftovers())
        self.assertEqual([cmdline for pid, _, cmdline in processes() if pid in left], [],
                         "left running; the script printed:\n" + "\n".join(run.seen))
        self.assertEqual([port for port in stack_ports() if answers(port)], [])

    def expect(self, process, text):
        """Waits for the script to print the text; on failure the message carries the stack's logs."""
        try:
            process.expect(text, START_TIMEOUT)
        except AssertionError as error:
            logs = sorted(pathlib.Path(self.state, "merovox-devstack").glob("*.log"))
            tails = ["\n".join([f"== {log.name}", *log.read_text(errors="replace").splitlines()[-15:]])
                     for log in logs]
            raise AssertionError("\n".join([str(error), *tails])) from None

    def assert_members_registered(self):
        for user in [*BOTS, *DESK_PHONES]:
            self.assertTrue(registered(user), f"{user} is not registered")

    def test_devstackBringsTheBotsUpOnAPrivateSoundServer(self):
        for sound_server in (False, True):
            with self.subTest(session_sound_server=sound_server):
                up = Process([os.path.join(ARGS.source, "devstack/up"), ARGS.build], self.environment(sound_server))
                try:
                    for user, name in BOTS.items():
                        self.expect(up, f'bot {user} "{name}" is ready')
                    for user, name in DESK_PHONES.items():
                        self.expect(up, f'desk phone {user} "{name}" is ready')
                    self.expect(up, READY)
                    self.assert_members_registered()
                    if sound_server:
                        self.assertNotIn("merovox_bot", session_sound_server_modules())
                        self.assertNotIn("devstack_phone", session_sound_server_modules())
                    up.process.send_signal(signal.SIGTERM)
                    self.assertTrue(up.ended_within(STOP_TIMEOUT), "devstack/up did not end on SIGTERM")
                    self.assert_all_stopped(up)
                finally:
                    up.kill_everything()

    def test_scriptsRunStopsTheProgramAndTheStackTogether(self):
        # What ends it: a signal to scripts/run, the terminal's Ctrl-C (to its whole foreground group), or the
        # program quitting (as the system asks it to).
        cases = (("SIGTERM", signal.SIGTERM, "script"), ("SIGHUP", signal.SIGHUP, "script"),
                 ("Ctrl-C", signal.SIGINT, "group"), ("the program quits", signal.SIGTERM, "program"))
        program = str(pathlib.Path(ARGS.build, "bin", "merovox").resolve())
        for name, number, target in cases:
            with self.subTest(end=name):
                run = Process([os.path.join(ARGS.source, "scripts/run")], self.environment(sound_server=False))
                try:
                    self.expect(run, READY)
                    self.assert_members_registered()
                    programs = [pid for pid, exe, _ in processes() if exe == program]
                    self.assertEqual(len(programs), 1, "the program does not run")
                    if target == "group":
                        os.killpg(run.process.pid, number)
                    elif target == "program":
                        os.kill(programs[0], number)
                    else:
                        run.process.send_signal(number)
                    self.assertTrue(run.ended_within(STOP_TIMEOUT), f"scripts/run did not end on {name}")
                    self.assert_all_stopped(run)
                finally:
                    run.kill_everything()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
