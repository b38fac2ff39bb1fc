#!/usr/bin/python3
"""Calls with desk phones that speak plain SIP over UDP, as a company on a hosted phone service has them: the
real program under X against the local stack, driven through its accessibility tree, its calls going through
the PBX's media relay (rtpengine) to baresip. 903 "Desk" plays 600 Hz and speaks Opus, PCMU or PCMA; 904
"Wideband" plays 750 Hz and speaks G.722 only, so the relay transcodes. Audio is proven both ways: the phone's
tone on the program's speaker, the program's 440 Hz on the sink the phone plays into and in the phone's
recording of the call. The bot 902 plays 1000 Hz and carries transfers out when told to.

    deskphone_test.py --program PATH --stack PATH --out DIR
"""
import re
import unittest

from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone
PHONES = {"903": ("Desk", 600, "opus/48000/2,PCMU,PCMA"), "904": ("Wideband", 750, "G722/16000/1")}


class DeskPhoneTest(StackTestCase):
    bots = {"902": "tone 1000"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.heard_at = {}
        for user, (name, tone, codecs) in PHONES.items():
            reply = cls.stack.command(f"start-desk-phone {user} {name} {tone} {codecs}", timeout=60)
            cls.heard_at[user] = reply.split(" ", 1)[1]

    def tearDown(self):
        for user in PHONES:
            self.stack.command(f"desk-phone {user} hangup")
        super().tearDown()

    # Helpers.
    def signed_in(self, name):
        app = self.program(name, ice_addresses="127.0.0.1")
        app.start()
        email, _, member = ALEX
        app.sign_in(email, self.password)
        wait_until(lambda: app.find(f"Online - {member}"), timeout=30,
                   message=f"{name}: not signed in: {app.names()!r}")
        return app

    def hears(self, frequency, source=SPEAKER, timeout_ms=8000):
        return self.stack.command(f"tone {source} {frequency} {timeout_ms}") == "yes"

    def silent(self, frequency, source=SPEAKER, timeout_ms=8000):
        return self.stack.command(f"silent {source} {frequency} {timeout_ms}") == "yes"

    def phone_log(self, user):
        with open(self.stack.command(f"desk-phone-log {user}").split(" ", 1)[1], errors="replace") as log:
            return log.read()

    def received_digits(self, user):
        return re.findall(r"received DTMF: '(.)'", self.phone_log(user))

    def calls_phone(self, app, user):
        """The program dials the phone; once connected, each hears the other."""
        name, tone, _ = PHONES[user]
        self.assertTrue(self.silent(tone), "the phone's tone is still heard from an earlier call")
        app.dial(user)
        app.wait_for("Call screen", timeout=15)
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertTrue(self.hears(tone), f"{name}'s tone is not heard")
        self.assertTrue(self.hears(OWN_TONE, self.heard_at[user]), f"{name} does not hear the program")

    def hang_up(self, app, user):
        closed = self.phone_log(user).count("session closed")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)
        wait_until(lambda: self.phone_log(user).count("session closed") > closed, timeout=10,
                   message=f"the call did not end at {user}")

    # Cases.
    def test_callTheDeskPhoneHeardBothWaysWithDigits(self):
        app = self.signed_in("desk")
        self.calls_phone(app, "903")
        app.screenshot("desk-phone-connected")
        # The keypad's keys travel as dtmf-relay INFO requests; un-muting sends the telephone event 8 through
        # the relay as RFC 2833.
        before = len(self.received_digits("903"))
        app.press(app.find("Keypad", role="push button"))
        for key in ("1", "5", "#"):
            app.press(app.wait_for(key, role="push button"))
        wait_until(lambda: self.received_digits("903")[before:] == ["1", "5", "#"], timeout=10,
                   message=f"the phone received {self.received_digits('903')[before:]!r}")
        self.hang_up(app, "903")
        self.assertEqual(self.stack.command(f"desk-phone-heard 903 {OWN_TONE}"), "yes",
                         "the phone's recording does not hold the program's tone")

    def test_theDeskPhoneCallsAndIsAnswered(self):
        app = self.signed_in("desk-calls")
        self.assertTrue(self.silent(600))
        self.stack.command("desk-phone 903 dial sip:201@demo.merovox.test")
        app.wait_for("Incoming Call", timeout=15)
        app.wait_for("Desk", exact=False)
        app.screenshot("desk-phone-incoming")
        app.press(app.find("Answer", role="push button"))
        app.wait_for("Hold", role="push button", timeout=10)
        self.assertTrue(self.hears(600), "the calling phone's tone is not heard")
        self.assertTrue(self.hears(OWN_TONE, self.heard_at["903"]), "the calling phone does not hear the program")
        self.stack.command("desk-phone 903 hangup")
        app.wait_gone("Call screen", timeout=10)

    def test_holdAndResumeWithTheDeskPhone(self):
        app = self.signed_in("desk-hold")
        self.calls_phone(app, "903")
        app.press(app.find("Hold", role="push button"))
        app.wait_for("On-Hold", timeout=10)
        self.assertTrue(self.silent(600), "the phone is still heard on hold")
        app.press(app.wait_for("Resume", role="push button"))
        app.wait_gone("On-Hold", timeout=10)
        self.assertTrue(self.hears(600), "the phone is not heard after resume")
        self.assertTrue(self.hears(OWN_TONE, self.heard_at["903"]), "the phone does not hear us after resume")
        self.hang_up(app, "903")

    def test_blindTransferOfABotToTheDeskPhone(self):
        app = self.signed_in("desk-transfer")
        self.stack.command("bot 902 transfers accept")
        try:
            app.dial("902")
            app.wait_for("Hold", role="push button", timeout=15)
            self.assertTrue(self.hears(1000))
            app.press(app.wait_for("Transfer call", role="push button", timeout=10))
            field = app.wait_for("Type a name or number", role="text", timeout=10)
            app.click(field)
            app.type_text("903")
            app.press(app.wait_for("Desk  Extension 903", exact=False, timeout=10))
            app.wait_for("Extension 903 ", timeout=5)
            app.press(app.wait_for("Transfer", role="push button"))
            self.stack.wait_bot_event("902", "refer")
            app.wait_gone("Call screen", timeout=10)
            # The bot called the phone through the relay: the phone hears the bot's tone.
            self.stack.wait_bot_event("902", "confirmed", timeout=15)
            self.assertTrue(self.hears(1000, self.heard_at["903"]), "the transferred call carries no audio")
        finally:
            self.stack.command("bot 902 transfers decline")

    def test_attendedTransferOfTheDeskPhoneToABot(self):
        """The desk phone is handed over to Tone after we consulted Tone. baresip 1.0 carries the REFER out by
        dialling the Refer-To URI as it stands, without making its Replaces a header of the INVITE: Tone takes
        it as a new call, and our consultation with Tone ends with our BYE once the phone reports success."""
        app = self.signed_in("desk-attended")
        self.calls_phone(app, "903")
        app.press(app.wait_for("Transfer call", role="push button", timeout=10))
        app.click(app.wait_for("Type a name or number", role="text", timeout=10))
        app.type_text("902")
        app.press(app.wait_for("Tone  Extension 902", exact=False, timeout=10))
        app.press(app.wait_for("Consult", role="push button", timeout=5))
        wait_until(lambda: app.find(", Consulting", exact=False), timeout=15,
                   message=f"the consultation never connected: {app.names()!r}")
        self.assertTrue(self.hears(1000), "Tone is not heard in the consultation")
        app.press(app.find("Complete transfer", role="push button"))
        app.wait_gone("Call screen", timeout=20)
        wait_until(lambda: self.stack.command("bot 902 peers").split()[1:] == ["903"], timeout=15,
                   message=f"Tone talks to {self.stack.command('bot 902 peers')}")
        self.assertTrue(self.hears(1000, self.heard_at["903"]), "the phone does not hear Tone")

    def test_transcodedCallWithTheG722Phone(self):
        app = self.signed_in("wideband")
        self.calls_phone(app, "904")
        app.screenshot("g722-phone-connected")
        self.hang_up(app, "904")
        self.assertEqual(self.stack.command(f"desk-phone-heard 904 {OWN_TONE}"), "yes",
                         "the G.722 phone's recording does not hold the program's tone")


if __name__ == "__main__":
    run_tests()
