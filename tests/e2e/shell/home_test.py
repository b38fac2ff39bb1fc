#!/usr/bin/python3
"""The home shell as a signed-in member meets it: the real program under X against the local stack (account
service, PBX, the Echo member 901), driven through its accessibility tree. Screenshots of each page go to --out.

    home_test.py --program PATH --stack PATH --out DIR
"""
import argparse
import socket
import subprocess
import sys
import time
import unittest

from merovox_e2e import Program, Stack, wait_until
from tone import ToneListener

ARGS = None
ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SAM = ("sam@demo.merovox.test", "202", "Sam Rivera")
KIM = ("kim@demo.merovox.test", "203", "Kim Lee")


class Bot:
    """A member of the stack that answers every call; its call events are read from its control port."""

    def __init__(self, stack, user, mode):
        port = int(stack.command(f"start-bot {user} {mode}", timeout=60).split()[1])
        self.connection = socket.create_connection(("127.0.0.1", port))
        self.connection.settimeout(0.2)
        self.pending = b""
        self.events = []

    def read(self):
        try:
            while True:
                chunk = self.connection.recv(4096)
                if not chunk:
                    break
                self.pending += chunk
        except (socket.timeout, BlockingIOError):
            pass
        *lines, self.pending = self.pending.split(b"\n")
        self.events += [line.decode()[len("event "):] for line in lines if line.startswith(b"event ")]
        return self.events

    def wait_for_event(self, prefix, timeout=15):
        return wait_until(lambda: any(event.startswith(prefix) for event in self.read()), timeout=timeout,
                          message=f"the bot never saw {prefix!r}: {self.events!r}")

    def hang_up(self):
        self.connection.sendall(b"hangup\n")


class HomeShellTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = Stack(ARGS.stack)
        cls.password = cls.stack.addresses["password"]
        cls.echo = Bot(cls.stack, "901", "echo")

    @classmethod
    def tearDownClass(cls):
        cls.stack.stop()

    def setUp(self):
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.remove()

    def program(self, name, **options):
        program = Program(ARGS.program, self.stack, ARGS.out, name, **options)
        self.programs.append(program)
        return program

    def signed_in(self, name, member, remember=False):
        email, _, full_name = member
        app = self.program(name).start()
        app.wait_for("Sign in", role="push button", timeout=20)
        app.fill("Email Address", email)
        app.fill("Password", self.password, role="password text")
        if remember:
            app.press(app.wait_for("Remember me", role="check box"))
        app.press(app.find("Sign in", role="push button"))
        app.wait_for(f"Online - {full_name}", timeout=20)
        return app

    def dial(self, app, number):
        app.click(app.wait_for("Please dial a number", role="text"))
        app.type_text(number)
        wait_until(lambda: app.find(number, role="text") is not None, timeout=5,
                   message=f"the dialer does not show {number}")
        app.press(app.find("Dial", role="push button"))

    def test_dialerDialsAndTheBarReachesEveryPage(self):
        app = self.signed_in("pages", ALEX)
        # The shell opens on the dialer.
        app.wait_for("Dialer", role="heading")
        app.wait_for("Please dial a number", role="text")
        app.screenshot("dialer")

        self.echo.events.clear()
        self.dial(app, "901")
        self.echo.wait_for_event("initiation")
        self.echo.wait_for_event("confirmed")
        app.screenshot("dialer-calling-echo")
        self.echo.hang_up()
        self.echo.wait_for_event("ended")

        app.press(app.find("Contacts", role="push button"))
        app.wait_for("Contacts", role="heading")
        app.wait_for("Echo", exact=False, timeout=20)
        app.screenshot("contacts")
        app.press(app.find("Call History", role="push button"))
        app.wait_for("Call History", role="heading")
        app.screenshot("history")

        # The round button opens the dialer from any other page, afresh.
        app.press(app.find("Open the dialer", role="push button"))
        app.wait_for("Dialer", role="heading")
        app.click(app.wait_for("Please dial a number", role="text"))
        app.type_text("5550")
        app.press(app.wait_for("+ Add to contacts", role="push button"))
        app.wait_for("Create a Contact", role="heading")
        app.wait_for("5550", exact=False)
        app.screenshot("create-contact")
        app.press(app.find("Cancel", role="push button"))
        app.wait_for("Contacts", role="heading")

        app.press(app.find("Settings", role="push button"))
        app.wait_for("Call options", role="heading")
        app.screenshot("call-options")
        app.press(app.find("Audio devices", role="push button"))
        app.wait_for("Audio Settings", role="heading")
        app.wait_for("Microphone settings")
        app.screenshot("audio-settings")

    def test_doNotDisturbShowsInTheStripAndSurvivesARestart(self):
        app = self.signed_in("dnd", SAM, remember=True)
        app.press(app.wait_for("Settings", role="push button"))
        dnd = app.wait_for("DND", role="check box")
        app.press(dnd)
        app.wait_for("Do not Disturb", exact=False)
        app.screenshot("dnd-on")
        app.stop()

        again = self.program("dnd-again", home=app.home).start()
        again.wait_for("Do not Disturb", exact=False, timeout=20)
        again.wait_for("Dialer", role="heading")
        again.screenshot("dnd-after-restart")

    def test_chosenMicrophoneReachesTheCall(self):
        app = self.signed_in("microphone", KIM)
        app.press(app.wait_for("Audio devices", role="push button"))
        app.wait_for("Audio Settings", role="heading")
        app.press(app.wait_for("Microphone", role="combo box"))
        app.press(app.wait_for("Test-Microphone-High", role="menu item"))
        wait_until(lambda: app.find("Test-Microphone-High", exact=False) is not None, timeout=5)
        app.screenshot("audio-microphone-chosen")

        speaker = ToneListener("merovox_speaker.monitor")
        try:
            self.echo.events.clear()
            app.press(app.find("Open the dialer", role="push button"))
            self.dial(app, "901")
            self.echo.wait_for_event("confirmed")
            self.assertTrue(speaker.wait_for(880, timeout=15), "the echo of the 880 Hz microphone never came back")
            self.assertLess(speaker.share(440), 0.2)
        finally:
            speaker.close()
            self.echo.hang_up()
            self.echo.wait_for_event("ended")

    def test_speakerPluggedInWhileTheAudioPageIsOpen(self):
        app = self.signed_in("hotplug", ALEX)
        app.press(app.wait_for("Audio devices", role="push button"))
        app.wait_for("Audio Settings", role="heading")
        module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=merovox_e2e_plugged",
                                 "sink_properties=device.description=Plugged-Speaker"],
                                capture_output=True, text=True, check=True).stdout.strip()
        try:
            app.press(app.wait_for("Speaker", role="combo box"))
            app.wait_for("Plugged-Speaker", role="menu item", timeout=10)
            app.screenshot("audio-speaker-plugged")
        finally:
            subprocess.run(["pactl", "unload-module", module], check=False)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
