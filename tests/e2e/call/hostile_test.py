#!/usr/bin/python3
"""The real program against offers an attacker behind the PBX could send (the hostile offers of tests/support,
placed by member 202 through the local PBX): each call rings, is answered as a member would answer it, gets
488 and is recorded as a failed incoming call; afterwards the program still places a call to Echo (901) and
hears its own tone back.

    hostile_test.py --program PATH --stack PATH --out DIR
"""
import argparse
import sys
import unittest

from merovox_e2e import Program, Stack, wait_until

ARGS = None
OFFERS = ("g722", "telephone-event", "pt99999", "video", "no-media", "port0")
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone


class HostileOffersTest(unittest.TestCase):
    def setUp(self):
        self.stack = Stack(ARGS.stack)
        self.stack.command("start-bot 901 echo", timeout=60)
        self.app = Program(ARGS.program, self.stack, ARGS.out, "hostile", ice_addresses="127.0.0.1").start()
        self.app.sign_in("alex@demo.merovox.test", self.stack.addresses["password"])
        self.app.wait_for("Online - Alex Morgan", timeout=30)

    def tearDown(self):
        (self.app.out_dir / "hostile.log").write_text("\n".join(self.app.output_lines()) + "\n")
        self.app.remove()
        self.stack.stop()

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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
