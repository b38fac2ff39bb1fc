#!/usr/bin/python3
"""The program from the keyboard alone, as a member who uses no pointer meets it: the real program against the
local stack, on the X server and on a Wayland compositor (Weston), each key followed by a look at which control
holds the focus through the accessibility tree. Screenshots go to --out.

    keyboard_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests, wait_until
from weston import Weston

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")


class KeyboardTest(StackTestCase):
    bots = {"901": "echo"}

    def journey(self, app, shots):
        """Signs in, dials Echo, holds, resumes and hangs up, then opens the pages, with keys only."""
        email, user, member = ALEX
        app.start()
        app.wait_for("Sign in", role="push button", timeout=30)
        app.give_keyboard()
        app.wait_focus("Email Address", "text")
        app.type_text(email)
        app.step("Tab", "Password", "password text")
        app.type_text(self.password)
        app.step("Tab", "Show password", "push button")
        app.key("space")
        app.wait_focus("Hide password", "push button")
        app.screenshot(f"{shots}-signin-focus")
        app.step("Tab", "Remember me", "check box")
        app.step("Tab", "Sign in", "push button")
        app.step("shift+Tab", "Remember me", "check box")
        app.step("Tab", "Sign in", "push button")
        app.key("Return")
        app.wait_for(f"Online - {member}", timeout=30)
        wait_until(lambda: self.stack.registered(user), timeout=10, message="not registered")

        # The dialer shows with its number field focused.
        field = app.wait_focus("Please dial a number", "text")
        app.type_text("90#1")
        wait_until(lambda: app.text_of(field) == "90#1", timeout=5,
                   message=f"the dialer shows {app.text_of(field)!r}")
        app.step("Tab", "Delete", "push button")
        app.key("space")
        app.key("space")
        wait_until(lambda: app.text_of(field) == "90", timeout=5, message=f"Delete left {app.text_of(field)!r}")
        app.step("Tab", "+ Add to contacts", "push button")
        app.step("Tab", "1", "push button")
        app.key("space")
        app.wait_focus("1", "push button")
        wait_until(lambda: app.text_of(field) == "901", timeout=5, message=f"the keypad left {app.text_of(field)!r}")
        app.screenshot(f"{shots}-dialer-focus")
        # With Echo's number the line under it names the contact, which is no control.
        app.step("shift+Tab", "Delete", "push button")
        app.step("shift+Tab", "Please dial a number", "text")
        app.key("Return")

        # The call screen: its controls in reading order, hold and resume, hang up.
        app.wait_for("Hold", role="push button", timeout=20)
        app.step("Tab", "Audio devices", "push button")
        app.step("Tab", "Hold", "push button")
        app.key("space")
        app.wait_for("On-Hold", timeout=10)
        app.wait_focus("Resume", "push button")
        app.screenshot(f"{shots}-call-hold-focus")
        app.key("Return")
        app.wait_gone("On-Hold", timeout=10)
        app.wait_focus("Hold", "push button")
        app.step("Tab", "Transfer call", "push button")
        app.step("Tab", "Keypad", "push button")
        app.step("Tab", "Mute", "push button")
        app.step("Tab", "Hang up", "push button")
        app.key("Return")
        app.wait_gone("Call screen", timeout=10)
        app.wait_focus("Please dial a number", "text")

        # Each page from the app bar and the bottom bar.
        app.step("shift+Tab", "Sign out", "push button")
        app.step("shift+Tab", "Audio devices", "push button")
        app.key("Return")
        app.wait_for("Audio Settings", timeout=10)
        # A new page starts the order again at the window's strip.
        app.step("Tab", "Minimize", "push button")
        app.step("Tab", "Close", "push button")
        app.step("Tab", "Settings", "push button")
        app.key("Return")
        app.wait_for("Call Waiting", exact=False, timeout=10)
        app.screenshot(f"{shots}-settings")
        # From the strip backwards, the order wraps to the bottom bar.
        app.step("Tab", "Minimize", "push button")
        app.step("shift+Tab", "Open the dialer", "push button")
        app.step("shift+Tab", "Call History", "push button")
        app.key("Return")
        app.wait_for("Call History", role="heading", timeout=10)
        app.step("Tab", "Minimize", "push button")
        app.step("shift+Tab", "Open the dialer", "push button")
        app.step("shift+Tab", "Call History", "push button")
        app.step("shift+Tab", "Contacts", "push button")
        app.key("space")
        app.wait_for("Contacts", role="heading", timeout=10)
        app.screenshot(f"{shots}-contacts")
        app.step("Tab", "Minimize", "push button")
        app.step("shift+Tab", "Open the dialer", "push button")
        app.key("Return")
        app.wait_focus("Please dial a number", "text")

    def test_keyboardOnlyOnX11(self):
        self.journey(self.program("keyboard-x11"), "x11")

    def test_keyboardOnlyOnWayland(self):
        weston = Weston()
        try:
            self.journey(self.program("keyboard-wayland", compositor=weston), "wayland")
        finally:
            for program in self.programs:
                program.stop()
            weston.stop()


if __name__ == "__main__":
    run_tests()
