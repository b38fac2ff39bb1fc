#!/usr/bin/python3
"""Desktop notifications of calls: the real program under X against the local stack, with a notification
service of the test on the session bus (notifications.py) that records what the program shows and picks
actions as the user would. A call while the window is hidden is announced once with the caller; "Answer"
answers it (the caller's tone is heard), "Decline" refuses it; a call the caller gives up leaves a missed-call
notification that opens the call history; without a service calls go on with one warning.

    notifications_test.py --program PATH --stack PATH --out DIR
"""
import argparse
import sys
import unittest

from merovox_e2e import Program, Stack, wait_until
from notifications import NotificationService

ARGS = None
EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SPEAKER = "merovox_speaker.monitor"
WARNING = "Desktop notifications are left out"


class NotificationsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = Stack(ARGS.stack)
        cls.stack.command("start-bot 902 tone 1000", timeout=60)
        cls.service = None

    @classmethod
    def tearDownClass(cls):
        cls.stack.stop()

    def setUp(self):
        self.programs = []
        self.stack.bot_events("902")
        self.service = NotificationService()
        self.addCleanup(self.service.stop)

    def tearDown(self):
        while self.stack.command("bot 902 status") != "ok idle":
            self.stack.command("bot 902 hangup")
        for program in self.programs:
            (program.out_dir / f"{program.name}.log").write_text("\n".join(program.output_lines()) + "\n")
            program.remove()

    def signed_in_and_hidden(self, name):
        app = Program(ARGS.program, self.stack, ARGS.out, name, ice_addresses="127.0.0.1")
        self.programs.append(app)
        app.start()
        app.sign_in(EMAIL, self.stack.addresses["password"])
        app.wait_for(f"Online - {NAME}", timeout=30)
        app.press(app.wait_for("Close", role="push button"))
        wait_until(lambda: app.window_id() is None, timeout=10, message="the window is still shown")
        return app

    def incoming_notification(self):
        self.stack.command("bot 902 call 201")
        shown = self.service.wait_for(lambda n: n["summary"] == "Incoming call", timeout=15,
                                      message="no incoming-call notification")
        self.assertEqual(shown["body"], "Tone\n902")
        self.assertEqual(shown["actions"], ["default", "Show", "answer", "Answer", "decline", "Decline"])
        self.assertEqual((shown["category"], shown["urgency"], shown["app"]), ("call.incoming", 2, "Merovox"))
        return shown

    # Cases.
    def test_answerFromTheNotification(self):
        app = self.signed_in_and_hidden("notified-answer")
        shown = self.incoming_notification()
        self.service.invoke(shown["id"], "answer")
        self.stack.wait_bot_event("902", "confirmed", timeout=15)
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertEqual(self.stack.command(f"tone {SPEAKER} 1000 5000"), "yes", "the caller is not heard")
        self.assertEqual(len(self.service.notifications()), 1, "the call was announced more than once")
        app.press(app.find("Hang up", role="push button"))
        self.stack.wait_bot_event("902", "ended")
        self.assertEqual([n["summary"] for n in self.service.notifications()], ["Incoming call"])

    def test_declineFromTheNotification(self):
        self.signed_in_and_hidden("notified-decline")
        shown = self.incoming_notification()
        self.service.invoke(shown["id"], "decline")
        self.stack.wait_bot_event("902", "failed", timeout=15)
        self.assertEqual([n["summary"] for n in self.service.notifications()], ["Incoming call"])

    def test_aCallGivenUpIsAMissedCallThatOpensTheHistory(self):
        app = self.signed_in_and_hidden("notified-missed")
        shown = self.incoming_notification()
        app.wait_for("Incoming Call", timeout=10)
        self.stack.command("bot 902 hangup")
        self.stack.wait_bot_event("902", "failed", timeout=15)
        missed = self.service.wait_for(lambda n: n["summary"] == "Missed call", message="no missed call")
        self.assertEqual((missed["body"], missed["category"]), ("Tone\n902", "call.unanswered"))
        self.assertEqual(self.service.wait_for(lambda n: n["id"] == shown["id"] and n["closed"])["closed"],
                         "program", "the incoming-call notification was left open")
        self.assertEqual(len(self.service.notifications()), 2)

        app.press(app.wait_for("Close", role="push button"))
        wait_until(lambda: app.window_id() is None, timeout=10, message="the window is still shown")
        self.service.invoke(missed["id"], "default")
        wait_until(app.window_id, timeout=10, message="the missed call did not bring the window back")
        app.wait_for("Call History", timeout=10)
        app.screenshot("missed-call-history")

    def test_withoutAServiceCallsGoOnWithOneWarning(self):
        self.service.stop()
        app = self.signed_in_and_hidden("no-service")
        for _ in range(2):
            self.stack.command("bot 902 call 201")
            app.wait_for("Incoming Call", timeout=15)
            self.stack.command("bot 902 hangup")
            self.stack.wait_bot_event("902", "failed", timeout=15)
            app.wait_gone("Call screen", timeout=10)
            app.press(app.wait_for("Close", role="push button"))
        warnings = [line for line in app.output_lines() if WARNING in line]
        self.assertEqual(len(warnings), 1, warnings)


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
