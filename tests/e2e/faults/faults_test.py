#!/usr/bin/python3
"""Faults with the program running, against the local stack, driven through the accessibility tree: the
primary PBX killed while the program is idle and during a call, the account service failing during sign-in,
and the network reported gone and back (through the test build's network control). Screenshots go to --out.

    faults_test.py --program PATH --stack PATH --out DIR [--network-control]
"""
import sys
import time
import unittest

from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SAM = ("sam@demo.merovox.test", "202", "Sam Rivera")
LOGIN = "/public/api/mobile/login_mobile"
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone
TIMEOUT_MS = 2000


class FaultsTest(StackTestCase):
    def sign_in(self, app, email, password):
        app.wait_for("Sign in", role="push button", timeout=20)
        app.fill("Email Address", email)
        app.fill("Password", password, role="password text")
        app.press(app.find("Sign in", role="push button"))

    def assert_running(self, app):
        self.assertIsNone(app.process.poll(), f"the program ended with {app.process.returncode}")

    def hears(self, frequency, timeout_ms=5000):
        return self.stack.command(f"tone {SPEAKER} {frequency} {timeout_ms}") == "yes"

    def test_primaryKilledWhileIdle(self):
        email, user, name = ALEX
        app = self.program("primary-killed").start()
        self.sign_in(app, email, self.password)
        app.wait_for(f"Online - {name}", timeout=20)
        self.assertTrue(self.stack.registered(user))
        try:
            killed = time.monotonic()
            self.stack.command("kill-pbx primary")
            wait_until(lambda: self.stack.registered(user, "failover"), timeout=30, interval=0.02,
                       message="not registered on the failover")
            print(f"primary killed -> registered on the failover: {(time.monotonic() - killed) * 1000:.0f} ms")
            app.wait_for(f"Online - {name}", timeout=20)
            self.assert_running(app)
            app.screenshot("primary-killed-failover-online")
        finally:
            self.stack.command("start-pbx primary")

    def test_primaryKilledDuringCall(self):
        email, user, name = ALEX
        self.stack.command("start-bot 901 echo primary", timeout=60)
        app = self.program("primary-killed-in-call", ice_addresses="127.0.0.1").start()
        self.sign_in(app, email, self.password)
        app.wait_for(f"Online - {name}", timeout=20)
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertTrue(self.hears(OWN_TONE), "our own tone never came back from Echo")
        try:
            killed = time.monotonic()
            self.stack.command("kill-pbx primary")
            wait_until(lambda: self.stack.registered(user, "failover"), timeout=30, interval=0.02,
                       message="not registered on the failover")
            print(f"primary killed in a call -> registered on the failover: "
                  f"{(time.monotonic() - killed) * 1000:.0f} ms")
            self.assert_running(app)
            app.screenshot("primary-killed-in-call")
            # The call's dialog went with the PBX that carried it; the member ends what is left of it.
            hang_up = app.find("Hang up", role="push button")
            if hang_up:
                app.press(hang_up)
            app.wait_gone("Call screen", timeout=10)
            app.wait_for(f"Online - {name}", timeout=20)

            # The next call goes through the failover, to a member registered there.
            self.stack.command("start-bot 902 echo failover", timeout=60)
            app.dial("902")
            app.wait_for("Hold", role="push button", timeout=15)
            self.assertTrue(self.hears(OWN_TONE), "the call through the failover carried no audio")
            app.press(app.find("Hang up", role="push button"))
            app.wait_gone("Call screen", timeout=10)
            self.assert_running(app)
        finally:
            self.stack.command("start-pbx primary")

    def test_accountServiceFailsDuringSignIn(self):
        email, user, name = SAM
        app = self.program("signin-faults", env={"MEROVOX_HTTP_TIMEOUT_MS": str(TIMEOUT_MS)}).start()

        # A 500 with an HTML page: the refusal the screen shows, the button back.
        self.stack.fault(path=LOGIN, status=500, content_type="text/html", body="<html>Server Error</html>")
        self.sign_in(app, email, self.password)
        app.wait_for("Wrong Credentials", timeout=20)
        app.wait_for("Sign in", role="push button")
        app.screenshot("signin-500")

        # No answer within the time-out: the button shows it is busy, then is back, and nothing is claimed.
        self.stack.fault(path=LOGIN, delay_ms=TIMEOUT_MS * 3)
        app.press(app.find("Sign in", role="push button"))
        app.wait_for("Loading", role="push button", timeout=5)
        app.wait_for("Sign in", role="push button", timeout=TIMEOUT_MS / 1000 + 10)
        self.assertIsNone(app.find(f"Online - {name}", exact=False))
        self.assertFalse(self.stack.registered(user))
        app.screenshot("signin-no-answer")

        # The service answers again: the same form signs in.
        app.press(app.find("Sign in", role="push button"))
        app.wait_for(f"Online - {name}", timeout=20)
        self.assert_running(app)

    @unittest.skipUnless("--network-control" in sys.argv, "the program is built without test controls")
    def test_networkGoneAndBack(self):
        email, user, name = ALEX
        app = self.program("network")
        state = app.home / "network-state"
        app.extra_env["MEROVOX_TEST_NETWORK"] = str(state)
        app.start()
        self.sign_in(app, email, self.password)
        app.wait_for(f"Online - {name}", timeout=20)

        state.write_text("down")
        app.wait_for(f"Offline - {name}", timeout=3)
        app.wait_for("Reconnecting")
        app.screenshot("network-gone")

        state.write_text("up")
        app.wait_for(f"Online - {name}", timeout=20)
        wait_until(lambda: self.stack.registered(user), timeout=10, message="not registered after the restart")
        self.assert_running(app)
        app.screenshot("network-back")


if __name__ == "__main__":
    run_tests(flags=("--network-control",))
