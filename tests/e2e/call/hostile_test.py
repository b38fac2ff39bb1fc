#!/usr/bin/python3
"""The real program against offers an attacker behind the PBX could send (the hostile offers of tests/support,
placed by member 202 through the local PBX): each call rings, is answered as a member would answer it, gets
488 and is recorded as a failed incoming call; afterwards the program still places a call to Echo (901) and
hears its own tone back.

    hostile_test.py --program PATH --stack PATH --out DIR
"""

from merovox_e2e import StackTestCase, run_tests, wait_until

OFFERS = ("g722", "telephone-event", "pt99999", "video", "no-media", "port0")
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone


class HostileOffersTest(StackTestCase):
    bots = {"901": "echo"}

    def setUp(self):
        super().setUp()
        self.app = self.program("hostile", ice_addresses="127.0.0.1").start()
        self.app.sign_in("alex@demo.merovox.test", self.password)
        self.app.wait_for("Online - Alex Morgan", timeout=30)

    def test_unservableOffersAreRefusedAndTheProgramGoesOn(self):
        app = self.app
        for offer in OFFERS:
            with self.subTest(offer=offer):
                self.stack.command(f"hostile-call 202 201 {offer}")
                app.press(app.wait_for("Answer", role="push button", timeout=15))
                self.assertEqual(self.stack.command("hostile-status 202", timeout=30), "ok 488")
                app.wait_gone("Call screen", timeout=10)
        wait_until(lambda: app.call_history() == [("202", 1)] * len(OFFERS), timeout=10,
                   message=f"history {app.call_history()!r}")

        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertEqual(self.stack.command(f"tone {SPEAKER} {OWN_TONE} 5000"), "yes",
                         "no call audio after the hostile offers")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)


if __name__ == "__main__":
    run_tests()
