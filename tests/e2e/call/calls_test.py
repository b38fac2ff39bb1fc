#!/usr/bin/python3
"""Calls on screen, as a signed-in member meets them: the real program under X against the local stack
(account service, PBX, bot members), driven through its accessibility tree, with the audio of every call
proven by a tone heard on the program's speaker (the session's merovox_speaker sink). Bots: 901 echoes what
it hears, 902 plays 1000 Hz, 202 and 203 play other tones. Screenshots of each layout and dialog go to --out.

    calls_test.py --program PATH --stack PATH --out DIR
"""
import time

from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone


class CallsTest(StackTestCase):
    bots = {"901": "echo", "902": "tone 1000", "202": "tone 1300", "203": "tone 1700"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.stack.command("add-extension Zero 0201")

    # Helpers.
    def signed_in(self, name, preferences=""):
        app = self.program(name, ice_addresses="127.0.0.1")
        if preferences:
            app.write_preferences(preferences)
        app.start()
        email, _, member = ALEX
        app.sign_in(email, self.password)
        # The strip shows the member online, or that do-not-disturb is on.
        wait_until(lambda: app.find(f"Online - {member}") or app.find("Do not Disturb"), timeout=30,
                   message=f"{name}: not signed in: {app.names()!r}")
        return app

    def wait_history(self, app, expected):
        wait_until(lambda: app.call_history() == expected, timeout=10,
                   message=f"history {app.call_history()!r}, expected {expected!r}")

    def hears(self, frequency, timeout_ms=5000, source=SPEAKER):
        return self.stack.command(f"tone {source} {frequency} {timeout_ms}") == "yes"

    def silent(self, frequency, timeout_ms=5000, source=SPEAKER):
        return self.stack.command(f"silent {source} {frequency} {timeout_ms}") == "yes"

    def call_in(self, app, bot, name):
        self.stack.command(f"bot {bot} call 201")
        app.wait_for("Incoming Call", timeout=15)
        app.wait_for(name)

    # Cases.
    def test_dialEchoHearsItsOwnToneBack(self):
        app = self.signed_in("echo")
        app.dial("901")
        app.wait_for("Call screen", timeout=15)
        app.wait_for("Echo ", timeout=10)
        app.wait_for("Hold", role="push button", timeout=15)
        app.wait_for("Duration 00:00:0", exact=False, timeout=5)
        self.assertTrue(self.hears(OWN_TONE), "our own tone never came back from Echo")
        app.screenshot("outgoing-connected")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        self.wait_history(app, [("901", 2)])

    def test_toneBotCallsInRingsAndIsAnswered(self):
        app = self.signed_in("incoming")
        self.call_in(app, "902", "Tone ")
        wait_until(lambda: float(self.stack.command(f"level {SPEAKER}")) > 0.01, timeout=5,
                   message="no ringtone on the speaker")
        app.screenshot("incoming-ringing")
        app.press(app.find("Answer", role="push button"))
        app.wait_for("Hold", role="push button", timeout=10)
        self.assertTrue(self.hears(1000), "the Tone bot is not heard")
        app.screenshot("incoming-connected")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        self.wait_history(app, [("902", 3)])

    def test_callerGivesUpThenADeclinedCall(self):
        app = self.signed_in("missed")
        self.call_in(app, "902", "Tone ")
        self.stack.command("bot 902 hangup")
        app.wait_gone("Call screen", timeout=10)
        self.assertTrue(self.silent(1000, 3000))
        self.wait_history(app, [("902", 6)])
        # The red dot on the history icon until the history page is seen.
        app.wait_for("Missed calls", timeout=5)
        app.screenshot("missed-call-dot")
        app.press(app.find("Call History", role="push button"))
        app.wait_gone("Missed calls", timeout=5)
        app.press(app.find("Open the dialer", role="push button"))

        self.call_in(app, "202", "Sam Rivera")
        app.press(app.find("Decline", role="push button"))
        # 480 Temporarily Unavailable at the caller.
        events = self.stack.wait_bot_event("202", "failed")
        self.assertTrue(any("Unavailable" in event for event in events), events)
        app.wait_gone("Call screen", timeout=10)
        self.wait_history(app, [("902", 6), ("202", 1)])

    def test_doNotDisturbRefusesAtOnce(self):
        app = self.signed_in("dnd", preferences="DND=true\n")
        self.stack.command("bot 902 call 201")
        events = self.stack.wait_bot_event("902", "failed")
        self.assertTrue(any("Unavailable" in event for event in events), events)
        self.assertIsNone(app.find("Call screen"))
        self.wait_history(app, [("902", 5)])

    def test_callWaitingOffRefusesASecondCall(self):
        app = self.signed_in("no-waiting", preferences="callwaiting=false\n")
        self.call_in(app, "902", "Tone ")
        app.press(app.find("Answer", role="push button"))
        app.wait_for("Hold", role="push button", timeout=10)
        self.stack.command("bot 202 call 201")
        app.wait_for("Missed call", exact=False, timeout=10)
        app.screenshot("missed-call-bar")
        events = self.stack.wait_bot_event("202", "failed")
        self.assertTrue(any("Unavailable" in event for event in events), events)
        self.assertIsNone(app.find("Take call 202", role="push button"))
        self.assertTrue(self.hears(1000), "the first call was disturbed")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        app.wait_for("Missed calls", timeout=5)
        self.wait_history(app, [("902", 3), ("202", 1)])

    def test_holdMuteAndKeypad(self):
        app = self.signed_in("controls")
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertTrue(self.hears(OWN_TONE))
        app.press(app.find("Hold", role="push button"))
        app.wait_for("On-Hold", timeout=10)
        self.assertTrue(self.silent(OWN_TONE), "audio still flows on hold")
        app.screenshot("on-hold")
        app.press(app.wait_for("Resume", role="push button"))
        app.wait_gone("On-Hold", timeout=10)
        self.assertTrue(self.hears(OWN_TONE), "audio did not come back after resume")

        app.press(app.find("Mute", role="push button"))
        app.wait_for("Muted", timeout=10)
        self.assertTrue(self.silent(OWN_TONE), "the far end still hears us while muted")
        app.screenshot("muted")
        app.press(app.wait_for("Unmute", role="push button"))
        app.wait_gone("Muted", timeout=10)
        self.assertTrue(self.hears(OWN_TONE), "audio did not come back after unmute")
        # Un-muting tells the far end with the telephone event 8, after the hold's two renegotiations.
        self.stack.wait_bot_event("901", "tone 8")

        app.press(app.find("Keypad", role="push button"))
        app.press(app.wait_for("5", role="push button"))
        app.press(app.find("#", role="push button"))
        wait_until(lambda: app.find("5#") is not None or any(
            node.name == "Please dial a number" and app.text_of(node) == "5#" for node in app.nodes()),
            timeout=5, message="the keypad field does not show 5#")
        # Each key reached Echo as a dtmf-relay INFO.
        events = self.stack.wait_bot_event("901", "info Signal=#")
        self.assertEqual([event for event in events if event.startswith("info ")],
                         ["info Signal=5 Duration=10", "info Signal=# Duration=10"])
        app.screenshot("keypad")

    def test_waitingCallsAndTakingTheSecond(self):
        app = self.signed_in("waiting")
        self.call_in(app, "902", "Tone ")
        app.press(app.find("Answer", role="push button"))
        app.wait_for("Hold", role="push button", timeout=10)
        self.assertTrue(self.hears(1000))
        for bot in ("202", "203", "901"):
            self.stack.command(f"bot {bot} call 201")
            app.wait_for(f"Take call {bot}", role="push button", timeout=10)
        app.screenshot("waiting-calls")
        # A fifth call only sets the red dot: it is not listed.
        self.stack.command("bot 203 call 201")
        time.sleep(1.5)
        self.assertEqual(len([n for n in app.nodes() if (n.name or "").startswith("Take call")]), 3)
        self.stack.command("bot 203 hangup")
        # The take button of the second row ends the current call and answers that one (203, 1700 Hz).
        app.press(app.find("Take call 203", role="push button"))
        self.stack.wait_bot_event("902", "ended")
        wait_until(lambda: self.hears(1700, 3000), timeout=15, message="the taken call is not heard")
        app.screenshot("waiting-taken")
        self.assertIsNotNone(app.find("Take call 202", role="push button"))

    def open_transfer(self, app, typed):
        """The transfer dialog opened from the call screen with `typed` in its search field."""
        app.press(app.wait_for("Transfer call", role="push button", timeout=10))
        field = app.wait_for("Type a name or number", role="text", timeout=10)
        app.click(field)
        app.type_text(typed)

    def test_transferToExtensionsAndATypedNumber(self):
        app = self.signed_in("transfer")
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        # Extension 0201 through the search and the confirmation keeps its leading zero all the way to the
        # REFER; Echo declines to carry it out, so the call goes on.
        self.open_transfer(app, "020")
        app.wait_for("Zero  Extension 0201", exact=False, timeout=10)
        app.screenshot("transfer-results")
        app.press(app.find("Zero  Extension 0201", role="push button", exact=False))
        app.wait_for("Extension 0201 ", timeout=5)
        app.screenshot("transfer-confirm")
        app.press(app.wait_for("Transfer", role="push button"))
        events = self.stack.wait_bot_event("901", "refer")
        self.assertTrue(any("sip:0201@" in event for event in events), events)
        app.wait_gone("Extension 0201 ", timeout=5)

        # A typed number without a match: the no-match panel transfers to it as typed.
        self.open_transfer(app, "0044")
        app.wait_for("Can’t find any contact with this number!", timeout=5)
        app.screenshot("transfer-number")
        app.press(app.find("Transfer", role="push button"))
        events = self.stack.wait_bot_event("901", "refer")
        self.assertTrue(any("sip:0044@" in event for event in events), events)

        # Extension 902, with Echo now carrying transfers out: it calls Tone, tells us the call was answered,
        # and the call ends here.
        self.stack.command("bot 901 transfers accept")
        try:
            self.open_transfer(app, "902")
            app.press(app.wait_for("Tone  Extension 902", exact=False, timeout=10))
            app.wait_for("Extension 902 ", timeout=5)
            app.press(app.wait_for("Transfer", role="push button"))
            events = self.stack.wait_bot_event("901", "refer")
            self.assertTrue(any("sip:902@" in event for event in events), events)
            self.stack.wait_bot_event("902", "confirmed")
            app.wait_gone("Call screen", timeout=10)
            self.stack.wait_bot_event("901", "ended remote")
        finally:
            self.stack.command("bot 901 transfers decline")

if __name__ == "__main__":
    run_tests()
