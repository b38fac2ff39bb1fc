#!/usr/bin/python3
"""Attended transfer as a signed-in member meets it: the real program under X against the local stack, with
bot members that carry a REFER with Replaces out (they call the target with the Replaces header) and report
who they talk to. The consultation is a call placed to the target, or a waiting call answered. 901 echoes what it hears, 902 plays 1000 Hz, 202 plays 1300 Hz. Screenshots go to --out.

    attended_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone


class AttendedTransferTest(StackTestCase):
    bots = {"901": "echo", "902": "tone 1000", "202": "tone 1300"}

    def signed_in(self, name):
        app = self.program(name, ice_addresses="127.0.0.1")
        app.start()
        email, _, member = ALEX
        app.sign_in(email, self.password)
        app.wait_for(f"Online - {member}", timeout=30)
        return app

    def hears(self, frequency, timeout_ms=5000):
        return self.stack.command(f"tone {SPEAKER} {frequency} {timeout_ms}") == "yes"

    def peers(self, bot):
        return self.stack.command(f"bot {bot} peers").split()[1:]

    def wait_history(self, app, expected):
        wait_until(lambda: app.call_history() == expected, timeout=10,
                   message=f"history {app.call_history()!r}, expected {expected!r}")

    def consult_tone(self, app):
        """Consult extension 902 through the transfer search: the call on screen goes on hold."""
        app.press(app.wait_for("Transfer call", role="push button", timeout=10))
        app.click(app.wait_for("Type a name or number", role="text", timeout=10))
        app.type_text("902")
        app.press(app.wait_for("Tone  Extension 902", exact=False, timeout=10))
        consult = app.wait_for("Consult", role="push button", timeout=5)
        app.screenshot("consult-or-transfer")
        app.press(consult)
        app.wait_for("Consultation with Tone", exact=False, timeout=10)
        app.wait_for("On-Hold", timeout=10)
        wait_until(lambda: app.find(", Consulting", exact=False), timeout=15,
                   message=f"the consultation never connected: {app.names()!r}")
        self.assertTrue(self.hears(1000), "Tone is not heard in the consultation")

    def test_consultToneThenHandEchoOverToIt(self):
        self.stack.command("bot 901 transfers accept")
        try:
            app = self.signed_in("attended")
            self.stack.command("bot 901 call 201")
            app.press(app.wait_for("Answer", role="push button", timeout=15))
            app.wait_for("Hold", role="push button", timeout=10)
            self.assertTrue(self.hears(OWN_TONE), "Echo does not send our tone back")
            self.consult_tone(app)
            app.screenshot("consulting")
            app.press(app.find("Complete transfer", role="push button"))
            events = self.stack.wait_bot_event("901", "refer", timeout=15)
            self.assertTrue(any("sip:902@" in event and "Replaces=" in event for event in events), events)
            app.wait_gone("Call screen", timeout=20)
            # Echo called Tone in our place and took our consultation over: they talk to each other.
            wait_until(lambda: self.peers("902") == ["901"] and self.peers("901") == ["902"], timeout=15,
                       message=f"902 talks to {self.peers('902')}, 901 to {self.peers('901')}")
            self.stack.wait_bot_event("902", "replaced", timeout=5)
            self.wait_history(app, [("901", 3), ("902", 2)])
        finally:
            self.stack.command("bot 901 transfers decline")
            self.stack.hang_up("901")
            self.stack.hang_up("902")

    def test_backFromTheConsultationToTheFirstCall(self):
        app = self.signed_in("consult-back")
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertTrue(self.hears(OWN_TONE))
        self.consult_tone(app)
        # By keyboard: the focus comes to "Back to ..." as the consultation starts, Tab walks the panel.
        app.give_keyboard()
        app.wait_focus("Back to Echo ", role="push button")
        app.step("Tab", "Hang up consultation", role="push button")
        app.step("shift+Tab", "Back to Echo ", role="push button")
        app.step("shift+Tab", "Complete transfer", role="push button")
        app.step("Tab", "Back to Echo ", role="push button")
        app.key("Return")
        self.stack.wait_bot_event("902", "ended remote", timeout=10)
        app.wait_gone("On-Hold", timeout=10)
        app.wait_for("Hold", role="push button", timeout=10)
        self.assertTrue(self.hears(OWN_TONE), "the first call's audio did not come back")
        self.assertEqual(self.peers("901"), ["201"])
        app.screenshot("back-to-first")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        self.wait_history(app, [("901", 2), ("902", 2)])

    def test_aConsultationToNobodyBringsTheFirstCallBack(self):
        app = self.signed_in("consult-nobody")
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        app.press(app.wait_for("Transfer call", role="push button", timeout=10))
        app.click(app.wait_for("Type a name or number", role="text", timeout=10))
        app.type_text("0044")
        app.wait_for("Can’t find any contact with this number!", timeout=5)
        app.press(app.find("Consult", role="push button"))
        # Nobody answers to 0044: the consultation fails and the first call comes off hold.
        app.wait_for("Hold", role="push button", timeout=20)
        app.wait_gone("On-Hold", timeout=10)
        self.assertTrue(self.hears(OWN_TONE), "the first call's audio did not come back")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        self.wait_history(app, [("901", 2), ("0044", 2)])

    def test_aWaitingCallIsTheConsultation(self):
        self.stack.command("bot 902 transfers accept")
        try:
            app = self.signed_in("consult-waiting")
            self.stack.command("bot 902 call 201")
            app.press(app.wait_for("Answer", role="push button", timeout=15))
            app.wait_for("Hold", role="push button", timeout=10)
            self.stack.command("bot 202 call 201")
            consult = app.wait_for("Consult call 202", role="push button", timeout=10)
            app.screenshot("waiting-call-to-consult")
            app.press(consult)
            app.wait_for("On-Hold", timeout=10)
            wait_until(lambda: app.find(", Consulting", exact=False), timeout=15,
                       message=f"the waiting call was not taken as the consultation: {app.names()!r}")
            self.assertIsNone(app.find("Take call 202", role="push button"))
            self.assertTrue(self.hears(1300), "the waiting caller is not heard")
            app.screenshot("consulting-waiting-call")
            app.press(app.find("Complete transfer", role="push button"))
            app.wait_gone("Call screen", timeout=20)
            wait_until(lambda: self.peers("902") == ["202"] and self.peers("202") == ["902"], timeout=15,
                       message=f"902 talks to {self.peers('902')}, 202 to {self.peers('202')}")
            self.stack.wait_bot_event("202", "replaced", timeout=5)
            self.wait_history(app, [("902", 3), ("202", 3)])
        finally:
            self.stack.command("bot 902 transfers decline")
            self.stack.hang_up("902")
            self.stack.hang_up("202")

    def test_aForgedReplacesIsRefused(self):
        app = self.signed_in("forged")
        self.stack.command("bot 902 call 201")
        app.press(app.wait_for("Answer", role="push button", timeout=15))
        app.wait_for("Hold", role="push button", timeout=10)
        call_id = self.stack.command("bot 902 status").split()[1]
        # The right Call-ID with tags nobody has: no dialog of ours matches.
        self.stack.command(f"bot 202 call-replacing 201 {call_id};to-tag=forged;from-tag=forged")
        events = self.stack.wait_bot_event("202", "failed", timeout=15)
        self.assertTrue(any("failed remote" in event for event in events), events)
        self.assertIsNone(app.find("Take call 202", role="push button"))
        self.assertEqual(self.peers("902"), ["201"])
        self.assertTrue(self.hears(1000), "the call with Tone was disturbed")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        self.wait_history(app, [("902", 3)])


if __name__ == "__main__":
    run_tests()
