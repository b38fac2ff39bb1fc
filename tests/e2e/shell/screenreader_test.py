#!/usr/bin/python3
"""The program read aloud by Orca: a member signs in and dials Echo with the keyboard alone, and Orca says
the name and the role of every control the focus lands on. The real program under X against the local stack;
what Orca says is read back from its debug log. Screenshots go to --out.

    screenreader_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests, wait_until
from screenreader import ScreenReader

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")


class ScreenReaderTest(StackTestCase):
    bots = {"901": "echo"}

    def setUp(self):
        super().setUp()
        self.reader = ScreenReader()

    def tearDown(self):
        super().tearDown()
        self.reader.stop()

    def step(self, app, key, name, role, spoken):
        """Presses `key`; the focus lands on `name` (of `role`) and Orca says `spoken`."""
        app.step(key, name, role)
        self.reader.wait_said(spoken)

    def test_signInAndDialEchoReadAloud(self):
        email, _, member = ALEX
        app = self.program("orca").start()
        app.wait_for("Sign in", role="push button", timeout=30)
        app.give_keyboard()
        app.wait_focus("Email Address", "text")
        self.reader.wait_said("Email Address text")
        app.type_text(email)
        # Qt 6.4 names no password field on the bus; Orca says its role, then its hint (the description).
        self.step(app, "Tab", "Password", "password text", "password text")
        self.reader.wait_said("Password")
        app.type_text(self.password)
        self.step(app, "Tab", "Show password", "push button", "Show password push button")
        self.step(app, "Tab", "Remember me", "check box", "Remember me check box")
        self.step(app, "Tab", "Sign in", "push button", "Sign in push button")
        app.key("Return")
        app.wait_for(f"Online - {member}", timeout=30)
        app.wait_focus("Please dial a number", "text")
        self.reader.wait_said("Please dial a number text")
        app.type_text("901")
        self.step(app, "Tab", "Delete", "push button", "Delete push button")
        self.step(app, "shift+Tab", "Please dial a number", "text", "Please dial a number text")
        app.key("Return")
        app.wait_for("Hold", role="push button", timeout=20)
        self.step(app, "Tab", "Audio devices", "push button", "Audio devices push button")
        self.step(app, "Tab", "Hold", "push button", "Hold push button")
        app.screenshot("orca-call")
        self.step(app, "Tab", "Transfer call", "push button", "Transfer call push button")
        self.step(app, "Tab", "Keypad", "push button", "Keypad push button")
        self.step(app, "Tab", "Mute", "push button", "Mute push button")
        self.step(app, "Tab", "Hang up", "push button", "Hang up push button")
        app.key("Return")
        app.wait_gone("Call screen", timeout=10)
        app.wait_focus("Please dial a number", "text")
        self.reader.wait_said("Please dial a number text")


if __name__ == "__main__":
    run_tests()
