#!/usr/bin/python3
"""Call quality on the call screen: the real program under X against the local stack. A call to the Echo member
on loopback is rated good; when Echo drops 30 % of the packets it sends (its "loss" control command, a lossy
path without touching the machine's network), the rating turns poor. The rating and its figures are read from
the indicator's accessible name, the figures again from its tooltip.

    quality_test.py --program PATH --stack PATH --out DIR
"""
import re

import pyatspi

from merovox_e2e import StackTestCase, run_tests, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
RATED = re.compile(r"^Call quality (good|fair|poor): (\d+) ms round trip, (\d+) % loss$")
DETAILS = re.compile(r"^\d+ ms round trip, \d+ ms jitter, \d+ % loss$")


class CallQualityTest(StackTestCase):
    bots = {"901": "echo"}

    def tearDown(self):
        self.stack.command("bot 901 loss 0")
        super().tearDown()

    def in_call_with_echo(self, name):
        app = self.program(name, ice_addresses="127.0.0.1").start()
        app.sign_in(EMAIL, self.password)
        app.wait_for(f"Online - {NAME}", timeout=30)
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.stack.wait_bot_event("901", "confirmed")
        return app

    def rating(self, app, level, timeout=30):
        """The indicator once it shows `level`, with its figures."""
        def rated():
            node = app.find("Call quality ", exact=False)
            match = RATED.match(node.name) if node else None
            return (node, match) if match and match.group(1) == level else None
        current = lambda: [name for name in app.names() if name.startswith("Call quality")]
        try:
            return wait_until(rated, timeout=timeout, interval=0.5)
        except AssertionError:
            raise AssertionError(f"the call never rated {level}: {current()!r}") from None

    # Cases.
    def test_echoOnLoopbackIsGood(self):
        app = self.in_call_with_echo("quality-good")
        node, match = self.rating(app, "good")
        self.assertEqual(match.group(3), "0")
        self.assertLess(int(match.group(2)), 50)
        app.screenshot("call-quality-good")

        # Hovering shows the figures.
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "abs")
        tip = wait_until(lambda: next((name for name in app.names() if DETAILS.match(name)), None), timeout=5,
                         message=f"no figures on hover: {app.names()!r}")
        self.assertTrue(tip.endswith("0 % loss"), tip)

    def test_aLossyPathIsPoor(self):
        self.stack.command("bot 901 loss 30")
        app = self.in_call_with_echo("quality-poor")
        _, match = self.rating(app, "poor")
        self.assertGreaterEqual(int(match.group(3)), 15)
        app.screenshot("call-quality-poor")


if __name__ == "__main__":
    run_tests()
