#!/usr/bin/python3
"""What the call screen and the page beneath it show around a call, on the real program against the local
stack, through the accessibility tree: the in-call audio dialog's choices, and a ringtone preview that a call
interrupts. Screenshots go to --out.

    screens_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, capturing_sources, run_tests, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"


class CallScreensTest(StackTestCase):
    bots = {"901": "echo", "902": "tone 1000"}

    def signed_in(self, name):
        app = self.program(name, ice_addresses="127.0.0.1")
        app.start()
        app.sign_in(EMAIL, self.password)
        app.wait_for(f"Online - {NAME}", timeout=30)
        return app

    def shown_choice(self, app, list_name):
        return app.wait_for(list_name, role="combo box").description

    def test_theAudioDialogShowsAndSwitchesTheDevices(self):
        # A fresh profile: the shell has stored the first devices it found, and the dialog shows them.
        app = self.signed_in("audio-dialog")
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        app.press(app.find("Audio devices", role="push button"))
        wait_until(lambda: self.shown_choice(app, "Microphone settings") == "Test-Microphone", timeout=10,
                   message=f"microphone shown: {self.shown_choice(app, 'Microphone settings')!r}")
        self.assertEqual(self.shown_choice(app, "Speaker settings"), "Test-Speaker")
        app.screenshot("audio-dialog-stored")
        # Another microphone: the running call records from it, and the dialog shows it when opened again.
        app.click(app.find("Microphone settings", role="combo box"))
        app.click(app.wait_for("Test-Microphone-High"))
        wait_until(lambda: capturing_sources() == {"merovox_mic_high"}, timeout=10,
                   message=f"the call records from {capturing_sources()!r}")
        self.assertEqual(self.stack.command("tone merovox_speaker.monitor 880 8000"), "yes",
                         "the chosen microphone's tone never came back from Echo")
        app.click(app.find("Hold", role="push button"))  # a tap outside closes the dialog
        app.wait_gone("Microphone settings")
        app.press(app.find("Audio devices", role="push button"))
        wait_until(lambda: self.shown_choice(app, "Microphone settings") == "Test-Microphone-High", timeout=10,
                   message=f"microphone shown: {self.shown_choice(app, 'Microphone settings')!r}")
        app.screenshot("audio-dialog-chosen")

    def test_aCallInterruptsTheRingtonePreview(self):
        app = self.signed_in("preview")
        app.press(app.wait_for("Settings", role="push button"))
        app.press(app.wait_for("Play the ringtone", role="push button"))
        app.wait_for("Stop the ringtone", role="push button")
        self.stack.command("bot 902 call 201")
        app.press(app.wait_for("Decline", role="push button", timeout=15))
        self.stack.wait_bot_event("902", "failed")
        app.wait_gone("Call screen", timeout=10)
        # The call's ringtone took the player over: the page offers to play the preview again.
        app.wait_for("Play the ringtone", role="push button", timeout=5)
        app.screenshot("preview-after-call")


if __name__ == "__main__":
    run_tests()
