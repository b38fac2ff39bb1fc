#!/usr/bin/python3
"""The program on the desktop with calls: a hidden window still rings, a second start's link is dialled by the
running program, and leaving the program during a call ends the call and the registration. The real program
under X against the local stack, a test panel hosting its tray entry (merovox-e2e-tray), driven through the
accessibility tree.

    calls_test.py --program PATH --stack PATH --tray PATH --out DIR
"""
import signal
import subprocess

from merovox_e2e import StackTestCase, run_tests, wait_until
from tray import Tray

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SPEAKER = "merovox_speaker.monitor"


class DesktopCallsTest(StackTestCase):
    bots = {"901": "echo", "902": "tone 1000"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray = Tray(cls.args.tray)

    @classmethod
    def tearDownClass(cls):
        cls.tray.stop()
        super().tearDownClass()

    def signed_in(self, name):
        app = self.program(name, ice_addresses="127.0.0.1").start()
        app.sign_in(EMAIL, self.password)
        app.wait_for(f"Online - {NAME}", timeout=30)
        self.tray.wait_for_entry(app)
        return app

    def close_window(self, app):
        app.press(app.wait_for("Close", role="push button"))
        wait_until(lambda: app.window_id() is None, timeout=10, message="the window is still shown")

    def in_call_with_echo(self, app):
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.stack.wait_bot_event("901", "confirmed")

    def assert_left_cleanly(self, app):
        """The call ended at the bot with a BYE, the PBX holds no registration, and the program ended with 0."""
        self.assertEqual(app.process.wait(timeout=15), 0)
        self.stack.wait_bot_event("901", "ended remote")
        self.assertFalse(self.stack.registered("201"), "the registration outlived the program")

    # Cases.
    def test_aHiddenWindowStillRingsAndShowBringsItBack(self):
        app = self.signed_in("hidden")
        self.close_window(app)
        self.assertTrue(self.stack.registered("201"))
        self.tray.pick(app, "Show")
        wait_until(app.window_id, timeout=10, message="Show did not bring the window back")

        self.close_window(app)
        self.stack.command("bot 902 call 201")
        wait_until(app.window_id, timeout=15, message="a call did not bring the window back")
        app.wait_for("Incoming Call", timeout=10)
        wait_until(lambda: float(self.stack.command(f"level {SPEAKER}")) > 0.01, timeout=5,
                   message="no ringtone on the speaker")
        app.screenshot("hidden-window-rings")
        app.press(app.find("Decline", role="push button"))
        self.stack.wait_bot_event("902", "failed")

    def test_aSecondStartsLinkIsDialledByTheRunningProgram(self):
        app = self.signed_in("links")
        self.close_window(app)
        later = subprocess.run([self.args.program, "tel:+9 (0) 1"], env=app.environment(), capture_output=True,
                               timeout=30)
        self.assertEqual(later.returncode, 0, later.stderr)
        self.stack.wait_bot_event("901", "confirmed")
        wait_until(app.window_id, timeout=10, message="the running program did not come to the front")
        app.wait_for("Hold", role="push button", timeout=15)
        app.screenshot("second-start-call")
        app.press(app.find("Hang up", role="push button"))
        self.stack.wait_bot_event("901", "ended")

    def test_leavingDuringACallHangsUpAndUnregisters(self):
        for way in ("tray", "SIGTERM"):
            with self.subTest(way=way):
                app = self.signed_in(f"leave-{way}")
                self.in_call_with_echo(app)
                if way == "tray":
                    self.tray.pick(app, "Exit ")
                else:
                    app.process.send_signal(signal.SIGTERM)
                self.assert_left_cleanly(app)


if __name__ == "__main__":
    run_tests(options=("--tray",))
