#!/usr/bin/python3
"""Dialling as a member meets it on the real program, against the local stack, through the accessibility
tree: the dial button dials only what the dialer shows, a dial link during a call waits in the dialer (the
far end it names never hears of it), and a dialled call that is refused says why on its screen before it
closes. Screenshots go to --out.

    dialling_test.py --program PATH --stack PATH --out DIR
"""
import subprocess

from merovox_e2e import StackTestCase, run_tests, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"


class DiallingTest(StackTestCase):
    bots = {"901": "echo", "902": "tone 1000"}

    def signed_in(self, name, preferences=""):
        app = self.program(name, ice_addresses="127.0.0.1")
        if preferences:
            app.write_preferences(preferences)
        app.start()
        app.sign_in(EMAIL, self.password)
        wait_until(lambda: app.find(f"Online - {NAME}") or app.find("Do not Disturb"), timeout=30,
                   message=f"{name}: not signed in: {app.names()!r}")
        return app

    def dialler_field(self, app):
        return app.wait_for("Please dial a number", role="text")

    def new_contact_number(self, app):
        """The phone number "Add new" on the contacts page starts the contact creator with."""
        app.press(app.find("Contacts", role="push button"))
        app.click(app.wait_for("Add contacts", role="push button"))
        app.click(app.wait_for("Add new", role="menu item"))
        app.wait_for("Create a Contact", role="heading")
        return app.text_of(app.wait_for("Phone number", role="text"))

    def test_theDialButtonDialsOnlyWhatTheDialerShows(self):
        app = self.signed_in("stale-number")
        field = self.dialler_field(app)
        app.click(field)
        app.type_text("901")
        wait_until(lambda: app.text_of(field) == "901", timeout=5)
        # The creator takes the number being dialled while no new dialer has replaced it.
        self.assertEqual(self.new_contact_number(app), "901")
        app.press(app.find("Open the dialer", role="push button"))
        wait_until(lambda: app.text_of(self.dialler_field(app)) == "", timeout=5,
                   message="a new dialer does not start empty")
        # Dial with the empty dialer: no call, so the contacts page is still reachable, and its creator is
        # not given the old number.
        app.press(app.find("Dial", role="push button"))
        self.assertEqual(self.new_contact_number(app), "")
        app.screenshot("dialler-number-replaced")
        self.assertIsNone(app.find("Call screen"))
        self.assertEqual(app.call_history(), [])
        self.assertFalse([e for e in self.stack.bot_events("901") if e.startswith("initiation")])

    def test_aDialLinkDuringACallWaitsInTheDialer(self):
        app = self.signed_in("link-in-call")
        self.stack.command("bot 902 call 201")
        app.press(app.wait_for("Answer", role="push button", timeout=15))
        app.wait_for("Hold", role="push button", timeout=15)
        later = subprocess.run([self.args.program, "tel:901"], env=app.environment(), capture_output=True,
                               timeout=30)
        self.assertEqual(later.returncode, 0, later.stderr)
        wait_until(lambda: any("Dial link from a later start" in line for line in app.output_lines()),
                   timeout=10, message="the running program never had the link")
        app.screenshot("link-during-call")
        app.wait_for("Hold", role="push button")
        app.press(app.find("Hang up", role="push button"))
        self.stack.wait_bot_event("902", "ended")
        app.wait_gone("Call screen", timeout=10)
        # The link's number waits in the dialer; 901 never heard of a call.
        wait_until(lambda: app.text_of(self.dialler_field(app)) == "901", timeout=5,
                   message="the link's number is not in the dialer")
        app.screenshot("link-waits-in-dialer")
        self.assertFalse([e for e in self.stack.bot_events("901") if e.startswith("initiation")])
        self.assertEqual(app.call_history(), [("902", 3)])

    def test_aRefusedCallSaysWhy(self):
        cases = (("not-found", "", "999", "Not found", 2),
                 ("do-not-disturb", "DND=true\n", "901", "Do not Disturb", 5))
        for name, preferences, number, reason, status in cases:
            with self.subTest(name):
                app = self.signed_in(f"refused-{name}", preferences)
                app.dial(number)
                # The shell beneath (whose strip may say "Do not Disturb" too) is hidden by the call screen.
                wait_until(lambda: app.find("Call screen") and app.find(reason), timeout=15,
                           message=f"the call screen never said {reason!r}: {app.names()!r}")
                app.screenshot(f"refused-{name}")
                app.wait_gone("Call screen", timeout=10)
                self.assertEqual(app.call_history(), [(number, status)])
                app.remove()


if __name__ == "__main__":
    run_tests()
