#!/usr/bin/python3
"""Every dialog, sheet and menu from the keyboard: Escape closes it and gives the focus back to the control
that opened it; Enter (Return) activates the focused control inside it. The real program against the local
stack on the X server, each key followed by a look at the focus through the accessibility tree.

    dialogs_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "Alex Morgan")


class DialogsTest(StackTestCase):
    bots = {"901": "echo"}

    def opens_and_escapes(self, app, opener, role, shown, focus, focus_role="push button"):
        """With the focus on `opener`, Return opens what it opens (`shown` appears, the focus lands on `focus`);
        Escape closes it again and the focus is back on `opener`."""
        app.wait_focus(opener, role)
        app.key("Return")
        app.wait_for(shown, timeout=10)
        app.wait_focus(focus, focus_role)
        app.key("Escape")
        app.wait_gone(shown, timeout=10)
        app.wait_focus(opener, role)

    def test_escapeClosesAndReturnActivates(self):
        email, member = ALEX
        app = self.program("dialogs").start()
        app.wait_for("Sign in", role="push button", timeout=30)
        app.give_keyboard()
        app.sign_in(email, self.password)
        app.wait_for(f"Online - {member}", timeout=30)
        app.wait_focus("Please dial a number", "text")

        # The sign-out question.
        app.step("shift+Tab", "Sign out", "push button")
        self.opens_and_escapes(app, "Sign out", "push button", "Are you sure you want to log out?", "Close")

        # The call screen's dialogs and its keypad sheet.
        app.step("Tab", "Please dial a number", "text")
        app.type_text("901")
        app.key("Return")
        app.wait_for("Hold", role="push button", timeout=20)
        app.step("Tab", "Audio devices", "push button")
        self.opens_and_escapes(app, "Audio devices", "push button", "Microphone settings", "Microphone settings",
                               focus_role="combo box")
        for name in ("Hold", "Transfer call"):
            app.step("Tab", name, "push button")
        self.opens_and_escapes(app, "Transfer call", "push button", "Type a name or number", "Type a name or number",
                               focus_role="text")
        app.step("Tab", "Keypad", "push button")
        self.opens_and_escapes(app, "Keypad", "push button", "Backspace", "Please dial a number", focus_role="text")
        # Return on a key of the sheet plays it.
        app.key("Return")
        field = app.wait_focus("Please dial a number", "text")
        self.tab_to(app, "1", "push button")
        app.key("Return")
        wait_until(lambda: app.text_of(field) == "1", timeout=5, message=f"the sheet shows {app.text_of(field)!r}")
        app.screenshot("dialogs-keypad")
        app.key("Escape")
        app.wait_gone("Backspace", timeout=10)
        app.wait_focus("Keypad", "push button")
        for name in ("Mute", "Hang up"):
            app.step("Tab", name, "push button")
        app.key("Return")
        app.wait_gone("Call screen", timeout=10)

        # The contacts page's plus menu: Escape closes it, Return takes the focused entry.
        app.wait_focus("Please dial a number", "text")
        self.tab_to(app, "Contacts", "push button", key="shift+Tab")
        app.key("Return")
        app.wait_for("Contacts", role="heading", timeout=10)
        self.tab_to(app, "Add contacts", "push button", key="shift+Tab")
        self.opens_and_escapes(app, "Add contacts", "push button", "Bulk Import", "Add new", focus_role="menu item")
        app.key("Return")
        app.wait_focus("Add new", "menu item")
        app.step("Down", "Bulk Import", "menu item")
        app.key("Return")
        app.wait_for("Drag and Drop your files here", timeout=10)

        # Signing out: Return on the question's close cross keeps the member in; Tab and Return on "Yes" signs
        # out.
        self.tab_to(app, "Sign out", "push button", key="shift+Tab")
        self.opens_and_escapes(app, "Sign out", "push button", "Are you sure you want to log out?", "Close")
        app.key("Return")
        app.wait_focus("Close", "push button")
        app.key("Return")
        app.wait_gone("Are you sure you want to log out?", timeout=10)
        app.wait_focus("Sign out", "push button")
        app.key("Return")
        app.wait_focus("Close", "push button")
        app.step("Tab", "Yes", "push button")
        app.screenshot("dialogs-sign-out")
        app.key("Return")
        app.wait_for("Sign in", role="push button", timeout=15)
        app.wait_focus("Email Address", "text")

    @staticmethod
    def tab_to(app, name, role, key="Tab", presses=20):
        """Presses `key` until the focus is on `name` (of `role`), at most `presses` times."""
        for _ in range(presses):
            node = app.focused()
            if node is not None and node.name == name and node.getRoleName() == role:
                return node
            app.key(key)
        return app.wait_focus(name, role, timeout=2)


if __name__ == "__main__":
    run_tests()
