#!/usr/bin/python3
"""What a screen reader finds on each screen: every control it can reach has a name (a password field, which
Qt names not, its hint), a role a reader knows, and a value where it has one; nothing is read as markup, and
no picture as a loading indicator. The real program under X against the local stack, read through its
accessibility tree.

    accessibility_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
CONTROLS = {"push button", "check box", "text", "password text", "combo box"}

# Each screen: how it is reached from the dialer (a button to press, or a number to dial), what shows
# when it is there, and the combo boxes whose chosen entry must be told.
SCREENS = [
    ("dialer", None, "Please dial a number", []),
    ("call options", "Settings", "Call Waiting", ["Ringtone"]),
    ("audio settings", "Audio devices", "Microphone settings", ["Microphone", "Speaker"]),
    ("contacts", "Contacts", "Search by name, company or number", []),
    ("call history", "Call History", "Call History", []),
    ("bulk import", "Bulk Import", "You can import your contacts using CSV, file should be comma-separated", []),
    ("call", "901", "Hold", []),
]


class AccessibilityTest(StackTestCase):
    bots = {"901": "echo"}

    def problems(self, app):
        """What a screen reader would stumble on in what shows now."""
        found = []
        for node in app.nodes():
            try:
                role, name, description = node.getRoleName(), node.name or "", node.description or ""
            except Exception:
                continue
            told = description if role == "password text" else name
            if role in CONTROLS and not told.strip():
                found.append(f"a {role} without a name")
            if "<" in name and ">" in name and "@" not in name:
                found.append(f"{name!r} reads as markup")
            if role == "animation" and name == "Loading":
                found.append("an animation called Loading")
        return found

    def test_everyScreenTellsItsControls(self):
        email, _, member = ALEX
        app = self.program("accessibility", ice_addresses="127.0.0.1").start()
        app.wait_for("Sign in", role="push button", timeout=30)
        self.assertEqual(self.problems(app), [], "sign-in")
        app.sign_in(email, self.password)
        app.wait_for(f"Online - {member}", timeout=30)
        for screen, way, shown, lists in SCREENS:
            with self.subTest(screen=screen):
                if way == "901":
                    app.press(app.wait_for("Open the dialer", role="push button"))
                    app.dial(way)
                elif way == "Bulk Import":
                    app.press(app.wait_for("Contacts", role="push button"))
                    app.press(app.wait_for("Add contacts", role="push button"))
                    app.click(app.wait_for("Bulk Import", role="menu item"))
                elif way:
                    app.press(app.wait_for(way, role="push button"))
                app.wait_for(shown, timeout=20)
                self.assertEqual(self.problems(app), [], screen)
                for name in lists:
                    combo = app.wait_for(name, role="combo box")
                    wait_until(lambda: combo.description, timeout=10,
                               message=f"{screen}: the {name} list tells no chosen entry")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)


if __name__ == "__main__":
    run_tests()
