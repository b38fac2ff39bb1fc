#!/usr/bin/python3
"""Colleagues' line states as a signed-in member sees them: the real program under X against the local stack,
read through its accessibility tree. Echo (901) is watched while Tone (902) calls it, after the call, and
once the Echo bot has stopped; the dialer's match shows the same. Screenshots of each state go to --out.

    lines_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests, wait_until


class LineStatesTest(StackTestCase):
    bots = {"901": "echo", "902": "tone 1000"}

    def signed_in(self, name):
        app = self.program(name, ice_addresses="127.0.0.1").start()
        app.sign_in("alex@demo.merovox.test", self.password)
        wait_until(lambda: app.find("Online - Alex Morgan"), timeout=30,
                   message=f"{name}: not signed in: {app.names()!r}")
        return app

    @staticmethod
    def shows(app, name, state):
        """Whether a card (or the dialer's match) of that name says that state in its accessible name."""
        return any(shown.startswith(name) and shown.endswith(f", {state}") for shown in app.names())

    def card_shows(self, app, state, timeout=15):
        """Echo's card, whose accessible name carries the state of its line."""
        wait_until(lambda: self.shows(app, "Echo", state), timeout=timeout,
                   message=f"Echo's card never said {state!r}: {[n for n in app.names() if 'Echo' in n]!r}")

    def test_echosCardFollowsItsCallsAndItsBot(self):
        app = self.signed_in("lines")
        app.click(app.wait_for("Contacts", role="push button"))
        app.wait_for("Contacts", role="heading", timeout=60)
        self.card_shows(app, "Idle", timeout=30)
        app.screenshot("echo-idle")

        self.stack.command("bot 902 call 901")
        self.stack.wait_bot_event("902", "confirmed", timeout=15)
        self.card_shows(app, "On a call")
        self.assertTrue(self.shows(app, "Tone", "On a call"), "the caller's own line is on a call too")
        app.screenshot("echo-on-a-call")

        self.stack.command("bot 902 hangup")
        self.card_shows(app, "Idle")

        self.stack.command("stop-bot 901")
        self.card_shows(app, "Offline")
        app.screenshot("echo-offline")

        app.press(app.find("Open the dialer", role="push button"))
        app.click(app.wait_for("Please dial a number", role="text"))
        app.type_text("901")
        wait_until(lambda: self.shows(app, "Echo", "Offline"), timeout=10,
                   message=f"the dialer's match never said Offline: {app.names()!r}")
        app.screenshot("dialer-offline")


if __name__ == "__main__":
    run_tests()
