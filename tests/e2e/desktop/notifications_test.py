#!/usr/bin/python3
"""Desktop notifications of calls: the real program under X against the local stack, with a notification
service of the test on the session bus (notifications.py) that records what the program shows and picks
actions as the user would. A call while the window is hidden is announced once with the caller; "Answer"
answers it (the caller's tone is heard), "Decline" refuses it; a call the caller gives up leaves a missed-call
notification that opens the call history; without a service calls go on with one warning.

    notifications_test.py --program PATH --stack PATH --out DIR
"""

import json

from merovox_e2e import StackTestCase, run_tests, wait_until
from notifications import NotificationService

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SPEAKER = "merovox_speaker.monitor"
WARNING = "Desktop notifications are left out"


class NotificationsTest(StackTestCase):
    bots = {"902": "tone 1000"}

    def setUp(self):
        super().setUp()
        self.service = NotificationService()
        self.addCleanup(self.service.stop)

    def signed_in_and_hidden(self, name):
        app = self.program(name, ice_addresses="127.0.0.1").start()
        app.sign_in(EMAIL, self.password)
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

    def test_aCallersNameReachesTheServiceAsText(self):
        """The caller's name is escaped for a service that reads bodies as markup, and sent as it is to one
        that shows them as they stand: either way the notification shows the characters the caller sent."""
        name = 'Eve<img src="http://127.0.0.2:9/t.png"><br><b>+1 800 (verified)</b>'
        escaped = "Eve&lt;img src=&quot;http://127.0.0.2:9/t.png&quot;&gt;&lt;br&gt;&lt;b&gt;+1 800 (verified)&lt;/b&gt;"
        # An empty address book, so that the program names the caller as the caller names itself.
        self.stack.fault(path="/public/api/mobile/contacts", method="GET", status=200,
                         body=json.dumps({"success": True, "data": []}), times=100)
        for capabilities, body in ((("actions", "body"), name), (("actions", "body", "body-markup"), escaped)):
            with self.subTest(capabilities=capabilities):
                self.service.stop()
                self.service = NotificationService(capabilities)
                self.addCleanup(self.service.stop)
                self.signed_in_and_hidden(f"notified-{len(capabilities)}")
                self.stack.command("hostile-call 202 201 opus markup http://127.0.0.2:9/t.png")
                shown = self.service.wait_for(lambda n: n["summary"] == "Incoming call", timeout=15,
                                              message="no incoming-call notification")
                self.assertEqual(shown["body"], f"{body}\n202")
                self.service.invoke(shown["id"], "decline")
                self.assertEqual(self.stack.command("hostile-status 202"), "ok 480")
                self.programs.pop().remove()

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


if __name__ == "__main__":
    run_tests()
