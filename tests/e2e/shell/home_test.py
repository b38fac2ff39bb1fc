#!/usr/bin/python3
"""The home shell as a signed-in member meets it: the real program under X against the local stack (account
service, PBX, the Echo member 901), driven through its accessibility tree. Screenshots of each page go to --out.

    home_test.py --program PATH --stack PATH --out DIR
"""
import subprocess

from bot import Bot
from merovox_e2e import StackTestCase, capturing_sources, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SAM = ("sam@demo.merovox.test", "202", "Sam Rivera")
KIM = ("kim@demo.merovox.test", "203", "Kim Lee")


class HomeShellTest(StackTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.echo = Bot(cls.stack, "901", "echo")

    def signed_in(self, name, member, remember=False, **options):
        email, _, full_name = member
        app = self.program(name, **options).start()
        app.sign_in(email, self.password, remember)
        app.wait_for(f"Online - {full_name}", timeout=20)
        return app

    def test_dialerDialsAndTheBarReachesEveryPage(self):
        app = self.signed_in("pages", ALEX)
        # The shell opens on the dialer.
        app.wait_for("Dialer", role="heading")
        app.wait_for("Please dial a number", role="text")
        app.screenshot("dialer")

        self.echo.clear()
        app.dial("901")
        self.echo.wait_for_event("initiation")
        self.echo.wait_for_event("confirmed")
        app.screenshot("dialer-calling-echo")
        self.echo.hang_up()
        self.echo.wait_for_event("ended")

        app.press(app.find("Contacts", role="push button"))
        app.wait_for("Contacts", role="heading")
        app.wait_for("Echo", exact=False, timeout=20)
        app.screenshot("contacts")
        app.press(app.find("Add contacts", role="push button"))
        app.click(app.wait_for("Bulk Import"))
        app.wait_for("Bulk Import", role="heading")
        app.screenshot("bulk-import")
        app.press(app.find("Call History", role="push button"))
        app.wait_for("Call History", role="heading")
        app.screenshot("history")

        # The round button opens the dialer from any other page, afresh.
        app.press(app.find("Open the dialer", role="push button"))
        app.wait_for("Dialer", role="heading")
        app.click(app.wait_for("Please dial a number", role="text"))
        app.type_text("5550")
        app.press(app.wait_for("+ Add to contacts", role="push button"))
        app.wait_for("Create a Contact", role="heading")
        phone = app.wait_for("Phone number", role="text")
        wait_until(lambda: phone.queryText().getText(0, -1) == "5550", timeout=5,
                   message="the contact creator does not take the dialer's number")
        app.screenshot("create-contact")
        app.click(app.find("Cancel", role="push button"))
        app.wait_for("Contacts", role="heading")

        app.press(app.find("Settings", role="push button"))
        app.wait_for("Call options", role="heading")
        app.screenshot("call-options")
        app.press(app.find("Audio devices", role="push button"))
        app.wait_for("Audio Settings", role="heading")
        app.wait_for("Microphone", role="combo box")
        app.screenshot("audio-settings")

    def test_doNotDisturbShowsInTheStripAndSurvivesARestart(self):
        app = self.signed_in("dnd", SAM, remember=True)
        app.press(app.wait_for("Settings", role="push button"))
        dnd = app.wait_for("DND", role="check box")
        app.press(dnd)
        app.wait_for("Do not Disturb", exact=False)
        app.screenshot("dnd-on")
        app.stop()

        again = self.program("dnd-again", home=app.home).start()
        again.wait_for("Do not Disturb", exact=False, timeout=20)
        again.wait_for("Dialer", role="heading")
        again.screenshot("dnd-after-restart")

    def test_chosenMicrophoneReachesTheCall(self):
        # Media candidates on loopback, where the Echo member listens, so that the call's audio flows.
        app = self.signed_in("microphone", KIM, ice_addresses="127.0.0.1")
        app.press(app.wait_for("Audio devices", role="push button"))
        app.wait_for("Audio Settings", role="heading")
        # A drop-down list opens with a click, and so is an entry chosen.
        app.click(app.wait_for("Microphone", role="combo box"))
        app.click(app.wait_for("Test-Microphone-High"))
        app.wait_gone("Test-Microphone-High")
        app.screenshot("audio-microphone-chosen")

        try:
            self.echo.clear()
            app.press(app.find("Open the dialer", role="push button"))
            app.dial("901")
            self.echo.wait_for_event("confirmed")
            # The call captures from the chosen microphone, and from no other.
            wait_until(lambda: capturing_sources() == {"merovox_mic_high"}, timeout=10,
                       message=f"the call captures from {capturing_sources()!r}")
            # Echo sends back the chosen microphone's 880 Hz, and the default one's 440 Hz is not heard.
            self.assertEqual(self.stack.command("tone merovox_speaker.monitor 880 8000"), "yes",
                             "the chosen microphone's tone never came back from Echo")
            self.assertEqual(self.stack.command("silent merovox_speaker.monitor 440 3000"), "yes")
        finally:
            self.echo.hang_up()
            self.echo.wait_for_event("ended")

    def test_speakerPluggedInWhileTheAudioPageIsOpen(self):
        app = self.signed_in("hotplug", ALEX)
        app.press(app.wait_for("Audio devices", role="push button"))
        app.wait_for("Audio Settings", role="heading")
        module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=merovox_e2e_plugged",
                                 "sink_properties=device.description=Plugged-Speaker"],
                                capture_output=True, text=True, check=True).stdout.strip()
        try:
            app.click(app.wait_for("Speaker", role="combo box"))
            app.wait_for("Plugged-Speaker", timeout=10)
            app.screenshot("audio-speaker-plugged")
        finally:
            subprocess.run(["pactl", "unload-module", module], check=False)


if __name__ == "__main__":
    run_tests()
