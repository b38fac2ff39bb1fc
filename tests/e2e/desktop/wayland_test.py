#!/usr/bin/python3
"""The program on a Wayland desktop: Weston with Qt's Wayland platform, against the local stack, driven through
the accessibility tree and the keyboard, with a test panel hosting its tray entry (StatusNotifierItem on the
session bus; Wayland has no XEmbed tray). Screenshots come from Weston's screenshooter.

    wayland_test.py --program PATH --stack PATH --tray PATH --out DIR
"""
import subprocess

from merovox_e2e import StackTestCase, run_tests, wait_until
from tray import Tray
from weston import Weston

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone


class WaylandTest(StackTestCase):
    bots = {"901": "echo"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray = Tray(cls.args.tray)

    @classmethod
    def tearDownClass(cls):
        cls.tray.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.compositors = []

    def tearDown(self):
        super().tearDown()
        for compositor in self.compositors:
            compositor.stop()

    def compositor(self, backend="x11"):
        weston = Weston(backend)
        self.compositors.append(weston)
        return weston

    def signed_in(self, name):
        app = self.program(name, compositor=self.compositor(), ice_addresses="127.0.0.1").start()
        app.sign_in(EMAIL, self.password)
        app.wait_for(f"Online - {NAME}", timeout=30)
        return app

    def test_startsOnACompositorWithoutASeat(self):
        # Weston's headless backend announces a text-input manager but no seat.
        app = self.program("no-seat", compositor=self.compositor("headless")).start()
        app.wait_for("Sign in", role="push button", timeout=30)
        frame = app.application.getChildAtIndex(0)
        box = frame.queryComponent().getExtents(0)
        self.assertEqual((frame.name, box.width, box.height), ("Merovox", 400, 662))
        app.wait_for("Email Address", role="text")
        app.screenshot("wayland-no-seat-signin")
        self.assertIsNone(app.process.poll())

    def test_signInAndCallEcho(self):
        app = self.signed_in("call")
        app.screenshot("wayland-home")
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=20)
        self.assertEqual(self.stack.command(f"tone {SPEAKER} {OWN_TONE} 5000"), "yes",
                         "our own tone never came back from Echo")
        app.press(app.find("Hold", role="push button"))
        app.wait_for("On-Hold", timeout=10)
        app.screenshot("wayland-on-hold")
        app.press(app.wait_for("Resume", role="push button"))
        app.wait_gone("On-Hold", timeout=10)
        # The keypad sheet covers the call screen's Hang up and has one of its own.
        app.press(app.find("Keypad", role="push button"))
        wait_until(lambda: len([node for node in app.nodes() if node.name == "Hang up"]) == 2, timeout=10,
                   message="the keypad sheet has no Hang up")
        app.screenshot("wayland-keypad")
        app.press([node for node in app.nodes() if node.name == "Hang up"][-1])
        app.wait_gone("Call screen", timeout=10)
        wait_until(lambda: app.call_history() == [("901", 2)], timeout=10,
                   message=f"history {app.call_history()!r}")

    def test_closeHidesTheTrayShowsAndALinkIsDialledByTheRunningProgram(self):
        app = self.signed_in("desktop")
        self.tray.wait_for_entry(app)
        app.press(app.wait_for("Minimize", role="push button"))
        self.assertIsNone(app.process.poll())
        app.press(app.wait_for("Close", role="push button"))
        wait_until(lambda: not app.window_shown(), timeout=10, message="the window is still shown")
        self.assertTrue(self.stack.registered("201"))
        self.tray.pick(app, "Show")
        wait_until(app.window_shown, timeout=10, message="Show did not bring the window back")

        # A second start hands its link to the running program, which dials it.
        app.press(app.wait_for("Close", role="push button"))
        wait_until(lambda: not app.window_shown(), timeout=10, message="the window is still shown")
        later = subprocess.run([self.args.program, "tel:901"], env=app.environment(), capture_output=True,
                               timeout=30)
        self.assertEqual(later.returncode, 0, later.stderr)
        self.stack.wait_bot_event("901", "confirmed")
        wait_until(app.window_shown, timeout=10, message="the running program did not come to the front")
        app.wait_for("Hold", role="push button", timeout=15)
        app.screenshot("wayland-link-call")
        app.press(app.find("Hang up", role="push button"))
        self.stack.wait_bot_event("901", "ended")


if __name__ == "__main__":
    run_tests(options=("--tray",))
