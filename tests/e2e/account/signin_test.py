#!/usr/bin/python3
"""Signing in and staying connected, as a new user meets it: the real program under X against the local stack
(account service, primary and failover PBX), driven through its accessibility tree. Screenshots of every
screen and dialog go to --out.

    signin_test.py --program PATH --stack PATH --out DIR
"""
import socket
import subprocess
import time
import urllib.parse

from merovox_e2e import StackTestCase, run_tests, wait_until

NBSP = "\u00a0"
ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
SAM = ("sam@demo.merovox.test", "202", "Sam Rivera")
KIM = ("kim@demo.merovox.test", "203", "Kim Lee")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SignInTest(StackTestCase):
    def sign_in(self, app, email, password, remember=False):
        app.wait_for("Sign in", role="push button")
        app.fill("Email Address", email)
        app.fill("Password", password, role="password text")
        if remember:
            app.press(app.wait_for("Remember me", role="check box"))
        app.press(app.find("Sign in", role="push button"))

    def test_signInShowsTheMemberOnline(self):
        # The version request is held for a moment so that the splash screen can be seen.
        self.stack.fault(path="/public/api/mobile/get_softphone_updates", delay_ms=2000)
        app = self.program("signin").start()
        app.wait_for("Connecting you to the world!")
        app.screenshot("splash")
        app.wait_for("Sign in", role="push button", timeout=20)
        app.screenshot("signin")
        email, user, name = ALEX
        self.sign_in(app, email, self.password)
        app.wait_for(f"Online - {name}", timeout=20)
        self.assertTrue(self.stack.registered(user))
        app.screenshot("home-online")

        # Sign-out asks first; "Yes" returns to the sign-in screen with the agent un-registered.
        app.press(app.wait_for("Sign out", role="push button"))
        app.wait_for("Are you sure you want to log out?")
        app.screenshot("signout-question")
        app.press(app.wait_for("Yes", role="push button"))
        app.wait_for("Sign in", role="push button")
        wait_until(lambda: not self.stack.registered(user), timeout=10, message="still registered")
        app.screenshot("signed-out")

    def test_signInRegistersOnceAndTakesACallAtOnce(self):
        # The home screen that follows a sign-in keeps the registration the sign-in made: no un-REGISTER and
        # no second connection after the first 200, the sign-in and the contact list asked for once, and a call
        # that comes as soon as the member is registered rings.
        self.stack.command("start-bot 901 echo", timeout=60)
        email, user, name = ALEX
        app = self.program("registers-once").start()
        self.stack.command("clear-requests")
        self.sign_in(app, email, self.password)
        wait_until(lambda: self.stack.registered(user), timeout=20, interval=0.05, message="never registered")
        first = self.connections_of(app)
        self.stack.command(f"bot 901 call {user}")
        app.wait_for("Incoming Call", timeout=15)
        wait_until(lambda: self.stack.requests("/public/api/mobile/contacts"), message="no contact list asked for")
        # The connection that carried the first registration still carries everything: none closed, none added.
        self.assertEqual(len(first), 1, f"connections to the PBX at registration: {first}")
        self.assertEqual(self.connections_of(app), first)
        self.assertEqual(len(self.stack.requests("/public/api/mobile/login_mobile")), 1)
        self.assertEqual(len(self.stack.requests("/public/api/mobile/contacts")), 1)
        self.assertTrue(self.stack.registered(user))
        self.stack.hang_up("901")
        app.wait_for(f"Online - {name}", timeout=20)

    def connections_of(self, app):
        """The local ports of the program's own established connections to the primary PBX."""
        port = urllib.parse.urlparse(self.stack.addresses["primary"]).port
        listing = subprocess.run(["ss", "-tnpH", "state", "established", f"( dport = :{port} )"],
                                 capture_output=True, text=True, check=True).stdout
        return {line.split()[2].rsplit(":", 1)[1] for line in listing.splitlines()
                if f"pid={app.process.pid}," in line}

    def test_wrongCredentialsThenLockout(self):
        app = self.program("lockout").start()
        email, _, _ = SAM
        self.sign_in(app, email, "not-the-password")
        app.wait_for("Wrong Credentials")
        app.screenshot("wrong-credentials")
        self.stack.command("clear-requests")
        button = app.find("Sign in", role="push button")
        for _ in range(2):
            app.press(button)
            wait_until(lambda: app.find("Sign in", role="push button") is not None, timeout=10)
            time.sleep(0.5)
        answered = len(self.stack.requests("/public/api/mobile/login_mobile"))
        self.assertEqual(answered, 2)
        # The fourth press sends nothing; the fifth shows the countdown a second later.
        app.press(button)
        time.sleep(1.0)
        self.assertEqual(len(self.stack.requests("/public/api/mobile/login_mobile")), answered)
        app.press(button)
        countdown = app.wait_for("Too many failed attempts, try again in 01:5", exact=False, timeout=5)
        first = countdown.name
        wait_until(lambda: (app.find("Too many failed attempts", exact=False) or countdown).name != first,
                   timeout=5, message="the countdown does not run")
        self.assertEqual(len(self.stack.requests("/public/api/mobile/login_mobile")), answered)
        app.screenshot("lockout")

    def test_refusedSipPasswordShowsTheAccountText(self):
        email, user, _ = KIM
        self.stack.command(f"refuse-sip-password {user}")
        app = self.program("refused").start()
        self.sign_in(app, email, self.password)
        app.wait_for(f"Login failed, please check your account{NBSP}status", timeout=20)
        app.screenshot("registration-refused")

    def test_rememberedMemberStartsOnTheHomeShell(self):
        email, user, name = ALEX
        first = self.program("remember").start()
        self.sign_in(first, email, self.password, remember=True)
        first.wait_for(f"Online - {name}", timeout=20)
        first.stop()
        wait_until(lambda: not self.stack.registered(user), timeout=10, message="the stopped program is registered")
        again = self.program("remember-again", home=first.home).start()
        again.wait_for(f"Online - {name}", timeout=20)
        self.assertIsNone(again.find("Sign in", role="push button"))
        wait_until(lambda: self.stack.registered(user), timeout=10, message="not registered after the restart")
        again.screenshot("remembered-start")

    def test_primaryDownAtStartRegistersOnTheFailover(self):
        email, user, name = ALEX
        self.stack.command("stop-pbx primary")
        try:
            first = self.program("primary-down").start()
            self.sign_in(first, email, self.password, remember=True)
            first.wait_for(f"Online - {name}", timeout=30)
            self.assertTrue(self.stack.registered(user, "failover"))
            first.screenshot("primary-down-failover-online")
            first.stop()
            wait_until(lambda: not self.stack.registered(user, "failover"), timeout=10,
                       message="the stopped program is registered")
            # The remembered member starts on the home shell, with the primary still down.
            again = self.program("primary-down-remembered", home=first.home).start()
            again.wait_for(f"Online - {name}", timeout=30)
            self.assertTrue(self.stack.registered(user, "failover"))
            self.assertIsNone(again.find("Reconnecting"))
        finally:
            self.stack.command("start-pbx primary")

    def test_deviceRefusedAtRestartShowsOffline(self):
        # Kim's SIP password is refused from here on; the test of the refused sign-in needs that too.
        email, user, name = KIM
        first = self.program("refused-later").start()
        self.sign_in(first, email, self.password, remember=True)
        first.wait_for(f"Online - {name}", timeout=20)
        first.stop()
        wait_until(lambda: not self.stack.registered(user), timeout=10, message="the stopped program is registered")
        self.stack.command(f"refuse-sip-password {user}")
        again = self.program("refused-remembered", home=first.home).start()
        wait_until(lambda: any("refused the registration: 401" in line for line in again.output_lines()),
                   timeout=30, message="the PBX did not refuse the remembered device")
        again.wait_for(f"Offline - {name}", timeout=20)
        again.wait_for("Reconnecting")
        self.assertIsNone(again.find(f"Online - {name}"))
        self.assertFalse(self.stack.registered(user))
        again.screenshot("remembered-refused-offline")

    def test_secondDeviceTakesOver(self):
        email, user, name = SAM
        first = self.program("first-device").start()
        self.sign_in(first, email, self.password)
        first.wait_for(f"Online - {name}", timeout=20)
        first.move_window(640, 0)

        second = self.program("second-device").start()
        self.sign_in(second, email, self.password)
        second.wait_for(f"You are already logged in from another{NBSP}device", timeout=20)
        second.wait_for("Do you want to login from this device?")
        second.screenshot("take-over-question")
        second.press(second.wait_for("Force Login", role="push button"))
        second.wait_for("Signing you in...")
        second.screenshot("signing-in")

        first.wait_for("You have signed-in from another device!", timeout=20)
        countdown = first.wait_for("Try again after 1:5", exact=False)
        shown = countdown.name
        wait_until(lambda: (first.find("Try again after", exact=False) or countdown).name != shown, timeout=5,
                   message="the countdown does not run")
        first.screenshot("forced-logout")

        second.wait_for(f"Online - {name}", timeout=20)
        self.assertTrue(self.stack.registered(user))
        second.screenshot("taken-over")

    def test_accountServiceDownAtStart(self):
        app = self.program("service-down", api_origin=f"http://127.0.0.1:{free_port()}").start()
        app.wait_for("No internet connection", timeout=20)
        app.screenshot("no-internet")
        attempts = lambda: sum("get_softphone_updates" in line and "failed" in line for line in app.output_lines())
        wait_until(lambda: attempts() == 1, timeout=10, message="the failed version request is not in the log")
        app.press(app.wait_for("Ok", role="push button"))
        # "Ok" runs the whole start again: a second request, and the same notice.
        wait_until(lambda: attempts() == 2, timeout=20, message="\"Ok\" did not start again")
        app.wait_for("No internet connection", timeout=20)

    def test_accountServiceErrorAtStartThenOk(self):
        self.stack.fault(path="/public/api/mobile/get_softphone_updates", status=500)
        app = self.program("service-500").start()
        app.wait_for("something wrong", timeout=20)
        app.wait_for("Please try again later")
        app.screenshot("something-wrong")
        app.press(app.wait_for("Ok", role="push button"))
        app.wait_for("Sign in", role="push button", timeout=20)

    def test_zzPrimaryStopsThenFailover(self):
        email, user, name = ALEX
        app = self.program("failover").start()
        self.sign_in(app, email, self.password)
        app.wait_for(f"Online - {name}", timeout=20)
        # The failover is down too at first, so that the offline strip stays while the agent retries it.
        self.stack.command("stop-pbx failover")
        self.stack.command("stop-pbx primary")
        try:
            app.wait_for(f"Offline - {name}", timeout=20)
            app.wait_for("Reconnecting")
            app.screenshot("offline")
            self.stack.command("start-pbx failover")
            wait_until(lambda: self.stack.registered(user, "failover"), timeout=40,
                       message="not registered on the failover")
            app.wait_for(f"Online - {name}", timeout=20)
            app.screenshot("failover-online")
        finally:
            self.stack.command("start-pbx primary")
            self.stack.command("start-pbx failover")

if __name__ == "__main__":
    run_tests()
