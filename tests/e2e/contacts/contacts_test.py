#!/usr/bin/python3
"""The address book and the call history as a signed-in member meets them: the real program under X against
the local stack (account service, PBX, bot members), driven through its accessibility tree. What the program
saves is checked in the account service itself, through its API; calls are checked at the bots. Bots: 901
echoes, 902 and 202 play tones. Screenshots of each page and dialog go to --out.

    contacts_test.py --program PATH --stack PATH --out DIR
"""
import json
import pathlib
import re
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

import pyatspi

from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "Alex Morgan")
KIM = ("kim@demo.merovox.test", "Kim Lee")
API = "/public/api/mobile"
IMPORTED = 500
# A colleague's card names the line's state after the name; the cases compare the names alone.
LINE_STATE = r", (Offline|Idle|Ringing|On a call)$"


def inside(node, area):
    box, outer = extents(node), extents(area)
    return outer.x <= box.x and box.x + box.width <= outer.x + outer.width and \
        outer.y <= box.y and box.y + box.height <= outer.y + outer.height


class AccountService:
    """The account service's own view, asked over its API as a member."""

    def __init__(self, origin, password):
        self.origin = origin.rstrip("/")
        self.password = password

    def contacts(self, email):
        form = urllib.parse.urlencode({"email": email, "password": self.password}).encode()
        with urllib.request.urlopen(f"{self.origin}{API}/login_mobile", data=form, timeout=10) as answer:
            token = json.load(answer)["data"]["token"]
        request = urllib.request.Request(f"{self.origin}{API}/contacts",
                                         headers={"Authorization": f"Bearer {token}"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)["data"]

    def contact_named(self, email, first_name):
        return [c for c in self.contacts(email) if c["first_name"] == first_name]


def until(predicate, describe, timeout=15):
    """wait_until, with the failure described by what is showing when time runs out."""
    try:
        return wait_until(predicate, timeout=timeout)
    except AssertionError:
        raise AssertionError(describe()) from None


def choose(menu_item):
    """A menu entry's Press action (its first action is SetFocus)."""
    action = menu_item.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    action.doAction(names.index("Press"))
    time.sleep(0.1)


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


class ContactsPagesTest(StackTestCase):
    """Controls are found in the tree and clicked where they sit, as a person does; the filter entry and the
    switch are pressed through their accessibility actions, as a screen reader does."""

    bots = {"901": "echo", "902": "tone 1000", "202": "tone 1300"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.service = AccountService(cls.stack.addresses["accounts"], cls.password)

    def setUp(self):
        super().setUp()
        self.files = pathlib.Path(tempfile.mkdtemp(prefix="merovox-contacts-files-"))

    def tearDown(self):
        super().tearDown()
        subprocess.run(["rm", "-rf", str(self.files)], check=False)

    # Helpers.
    def program(self, name, **options):
        return super().program(name, ice_addresses="127.0.0.1", **options)

    def signed_in(self, name, member, remember=False):
        email, full_name = member
        app = self.program(name).start()
        app.wait_for("Sign in", role="push button", timeout=30)
        self.replace_text(app, app.wait_for("Email Address", role="text"), email)
        self.replace_text(app, app.wait_for("Password", role="password text"), self.password, check=False)
        if remember:
            app.click(app.wait_for("Remember me", role="check box"))
        app.click(app.find("Sign in", role="push button"))
        app.wait_for(f"Online - {full_name}", timeout=30)
        return app

    def open_contacts(self, app):
        app.click(app.wait_for("Contacts", role="push button"))
        app.wait_for("Contacts", role="heading", timeout=60)
        return app.wait_for("Search by name, company or number", role="text")

    def search(self, app, text):
        field = app.wait_for("Search by name, company or number", role="text")
        self.replace_text(app, field, text)

    @staticmethod
    def keys(*arguments):
        """Keys through XTest, as a keyboard sends them."""
        subprocess.run(["xdotool", *arguments], check=True, timeout=30)

    def replace_text(self, app, field, text, check=True):
        """Selects all in the field and types over it."""
        app.click(field)
        self.keys("key", "--delay", "20", "ctrl+a", "BackSpace")
        if text:
            self.keys("type", "--delay", "20", text)
        if check:
            until(lambda: app.text_of(field) == text,
                  lambda: f"the field {field.name!r} shows {app.text_of(field)!r}, not {text!r}", timeout=10)

    @staticmethod
    def card_names(app):
        """The contact cards on screen, top to bottom: the name and what the card says besides (the only
        buttons with a description)."""
        cards = [node for node in app.nodes() if node.getRoleName() == "push button" and node.description]
        return [(re.sub(LINE_STATE, "", node.name), node.description)
                for node in sorted(cards, key=lambda n: extents(n).y)]

    def wait_cards(self, app, predicate, message):
        cards = until(lambda: (lambda shown: predicate(shown) and shown)(self.card_names(app)),
                      lambda: f"{message}: {self.card_names(app)!r}")
        return cards

    def history_cards(self, app):
        """The history cards on screen, top to bottom: the name without the time, and the picture's description
        with the outcome label. Every card shows its time as hh:mm AM/PM."""
        cards = [node for node in app.nodes() if node.getRoleName() == "push button" and
                 (node.description or "").split(",")[0] in ("Missed call", "Outgoing call", "Incoming call")]
        result = []
        for node in sorted(cards, key=lambda n: extents(n).y):
            match = re.fullmatch(r"(.*) (\d\d:\d\d [AP]M)", node.name)
            self.assertIsNotNone(match, f"{node.name!r} does not end with the time of day")
            result.append((match.group(1), node.description))
        return result

    def pick_file(self, app, path, screenshot=None):
        """Chooses a file in the picker as a person does who knows where it is: the path typed into the file
        name field, Enter. The test session has no file chooser portal, so the picker is Qt's own dialog: a
        window of its own, wider than the program's, starting in the home folder with the CSV filter chosen."""
        app.click(app.wait_for("Select a file", role="push button"))
        picker = app.wait_for("Select a file", role="dialog", timeout=10)
        app.wait_for("Open", role="push button")
        self.assertEqual(picker.parent.getRoleName(), "application", "the picker is not a window of its own")
        self.assertGreater(picker.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width, 400)
        self.assertIsNotNone(app.find(str(app.home), role="combo box"),
                             f"the picker does not start in the home folder: {app.names()!r}")
        self.assertIsNotNone(app.find("CSV files (*.csv)", role="combo box"),
                             f"the picker does not filter CSV files: {app.names()!r}")
        if screenshot:
            # The picker is a window of its own: the whole screen shows it beside the program.
            subprocess.run(["import", "-window", "root", str(app.out_dir / f"{screenshot}.png")], check=True,
                           timeout=30)
        name_field = app.wait_for("File name:", role="text")
        self.replace_text(app, name_field, str(path))
        self.keys("key", "Return")
        app.wait_gone("Open", timeout=10)

    # Cases.
    def test_addressBookIsListedAndNarrowedBySearch(self):
        app = self.signed_in("search", ALEX)
        self.open_contacts(app)
        # The company's members first, then the shared and own contacts (below them, found by the searches
        # further down); a private contact of another member (Leo Fischer, Sam's) is not listed.
        members = ["Alex Morgan", "Desk ", "Echo ", "Kim Lee", "Sam Rivera", "Tone ", "Wideband "]
        cards = self.wait_cards(app, lambda cards: [name for name, _ in cards][:7] == members,
                                "the demo company's members are not listed first")
        self.assertNotIn("Leo Fischer", [name for name, _ in cards])
        app.screenshot("contacts")
        self.search(app, "okafor")
        self.wait_cards(app, lambda cards: cards == [("Daniel Okafor", "+1 212 555 0187, Brightline Studio, Shared")],
                        "a shared contact")
        self.search(app, "fischer")
        app.wait_for("No suggested contacts to display")

        # Part of a name, in any case and with spaces around it.
        self.search(app, "  MOR ")
        self.wait_cards(app, lambda cards: [n for n, _ in cards] == ["Alex Morgan", "Emma Morgan"],
                        "typing part of a name does not narrow the list")
        app.screenshot("contacts-search")
        # Digits of a number, a company, and nothing at all.
        self.search(app, "0142")
        self.wait_cards(app, lambda cards: [n for n, _ in cards] == ["Priya Patel"], "a number's digits")
        self.search(app, "plumbing")
        self.wait_cards(app, lambda cards: cards == [("Chris Walker", "+1 646 555 0123, Walker Plumbing")], "a company")
        self.search(app, "nobody here")
        app.wait_for("No suggested contacts to display")
        self.assertEqual(self.card_names(app), [])
        app.screenshot("contacts-no-results")
        self.search(app, "")
        self.wait_cards(app, lambda shown: shown == cards, "clearing the search does not list everyone again")

        app.click(app.find("Add contacts", role="push button"))
        app.wait_for("Bulk Import", role="menu item")
        app.wait_for("Add new", role="menu item")
        app.screenshot("contacts-menu")

    def test_contactSavedEditedAndDeletedThroughTheService(self):
        email, _ = KIM
        app = self.signed_in("editor", KIM, remember=True)
        self.open_contacts(app)
        app.click(app.wait_for("Add contacts", role="push button"))
        app.click(app.wait_for("Add new", role="menu item"))
        app.wait_for("Create a Contact", role="heading")
        app.screenshot("create-contact")
        # Nothing typed: both required fields are marked and nothing is sent.
        self.stack.command("clear-requests")
        app.click(app.find("Save", role="push button"))
        until(lambda: len([n for n in app.nodes() if n.name == "Required"]) == 2,
              lambda: f"the required marks do not show: {app.names()!r}", timeout=5)
        app.screenshot("create-contact-required")
        self.assertEqual([r for r in self.stack.requests(f"{API}/contacts") if r["method"] == "POST"], [])

        for hint, text in (("First Name", "Bianca"), ("Last Name", "Quinn"), ("Company Name", "Quinn Tools"),
                           ("Phone number", "+44 161 555 0199")):
            self.replace_text(app, app.wait_for(hint, role="text"), text)
        app.screenshot("create-contact-filled")
        app.click(app.find("Save", role="push button"))
        app.wait_for("Contacts", role="heading")
        sent = self.stack.requests(f"{API}/contacts")
        posted = [urllib.parse.parse_qs(r["body"]) for r in sent if r["method"] == "POST"]
        self.assertEqual(len(posted), 1)
        self.assertEqual({key: value[0] for key, value in posted[0].items() if key != "token"},
                         {"first_name": "Bianca", "last_name": "Quinn", "company_name": "Quinn Tools",
                          "phone_number": "+44 161 555 0199", "shared": "0"})
        stored = self.service.contact_named(email, "Bianca")
        self.assertEqual([(c["last_name"], c["company_name"], c["phone_number"], c["shared"]) for c in stored],
                         [("Quinn", "Quinn Tools", "+44 161 555 0199", 0)])
        self.search(app, "quinn")
        self.wait_cards(app, lambda cards: cards == [("Bianca Quinn", "+44 161 555 0199, Quinn Tools")],
                        "the saved contact is not listed")
        app.screenshot("contacts-saved")

        # A new run of the program in the same home folder still lists it.
        app.stop()
        app = self.program("editor-again", home=app.home).start()
        app.wait_for("Online - Kim Lee", timeout=30)
        self.open_contacts(app)
        self.search(app, "bianca")
        self.wait_cards(app, lambda cards: [n for n, _ in cards] == ["Bianca Quinn"],
                        "the saved contact is not listed after a restart")

        # Edited: another last name, shared with the team.
        app.click(app.wait_for("Bianca Quinn", role="push button"))
        app.click(app.wait_for("Edit", role="push button"))
        app.wait_for("Edit Contact", role="heading")
        self.assertEqual(app.text_of(app.wait_for("First Name", role="text")), "Bianca")
        self.assertEqual(app.text_of(app.wait_for("Phone number", role="text")), "+44 161 555 0199")
        self.replace_text(app, app.wait_for("Last Name", role="text"), "Quinn-Hart")
        # A screen reader's first action on the switch is Toggle.
        app.press(app.wait_for("Shared with team", role="check box"))
        app.screenshot("edit-contact")
        self.stack.command("clear-requests")
        app.click(app.find("Save", role="push button"))
        app.wait_for("Contacts", role="heading")
        self.wait_cards(app, lambda cards: cards == [("Bianca Quinn-Hart",
                                                       "+44 161 555 0199, Quinn Tools, Shared")],
                        "the edited contact is not listed")
        contact_id = self.service.contact_named(email, "Bianca")[0]["id"]
        updates = self.stack.requests(f"{API}/contacts/{contact_id}")
        self.assertEqual([u["method"] for u in updates], ["POST"])
        self.assertEqual(urllib.parse.parse_qs(updates[0]["body"])["shared"], ["1"])
        stored = self.service.contact_named(email, "Bianca")
        self.assertEqual([(c["last_name"], c["shared"]) for c in stored], [("Quinn-Hart", 1)])

        # Deleted, after the question; closing the question first keeps it.
        app.click(app.wait_for("Bianca Quinn-Hart", role="push button"))
        app.click(app.wait_for("Edit", role="push button"))
        app.wait_for("Edit Contact", role="heading")
        app.click(app.wait_for("Delete", role="push button"))
        question = app.wait_for("Are you sure you want delete this contact?", role="dialog")
        app.screenshot("delete-contact-dialog")
        # The dialog's cross, not the window's own Close button.
        app.click(until(lambda: next((node for node in app.nodes() if node.name == "Close"
                                      and node.getRoleName() == "push button" and inside(node, question)), None),
                        lambda: f"the question has no close cross: {app.names()!r}"))
        app.wait_gone(question.name)
        app.wait_for("Edit Contact", role="heading")
        self.assertEqual(len(self.service.contact_named(email, "Bianca")), 1)
        app.click(app.wait_for("Delete", role="push button"))
        app.wait_for("Are you sure you want delete this contact?", role="dialog")
        app.click(app.wait_for("Yes", role="push button"))
        app.wait_for("Contacts", role="heading")
        app.wait_for("No suggested contacts to display")
        self.assertEqual(self.service.contact_named(email, "Bianca"), [])
        self.assertEqual([r["method"] for r in self.stack.requests(f"{API}/contacts/{contact_id}")],
                         ["POST", "DELETE"])
        app.screenshot("contacts-deleted")

    def test_csvImportedThroughThePickerAndAFileTooLarge(self):
        email, _ = KIM
        rows = ["first_name,last_name,company_name,phone_number,shared"]
        rows += [f"Bulk,Contact {n:03d},Imported Ltd,+1 555 3{n:03d},0" for n in range(1, IMPORTED + 1)]
        contacts_file = self.files / "contacts-500.csv"
        contacts_file.write_text("\r\n".join(rows) + "\r\n")
        large = self.files / "large.csv"
        large.write_bytes((rows[0] + "\n").encode().ljust(3 * 1024 * 1024, b"\n"))
        not_csv = self.files / "contacts.csv.txt"
        not_csv.write_text(rows[0] + "\n")
        before = len(self.service.contacts(email))

        app = self.signed_in("import", KIM)
        self.open_contacts(app)
        app.click(app.wait_for("Add contacts", role="push button"))
        app.click(app.wait_for("Bulk Import", role="menu item"))
        app.wait_for("Bulk Import", role="heading")
        app.wait_for("Drag and Drop your files here")
        app.screenshot("import-start")

        # A file that is not CSV, then a 3 MB one refused with its real size.
        self.pick_file(app, not_csv, screenshot="import-picker")
        app.wait_for("The file uploaded is not a CSV file")
        app.wait_for("this template", role="push button")
        app.screenshot("import-not-csv")
        self.pick_file(app, large)
        app.wait_for("Something wrong with your File!")
        app.wait_for("Your file size is 3.0 MB which is more than 2MB Limit")
        app.screenshot("import-too-large")

        self.pick_file(app, contacts_file)
        app.wait_for("Your file is ready to be uploaded, please click \u2028upload to proceed!")
        app.wait_for("contacts-500.csv")
        app.screenshot("import-ready")
        self.stack.command("clear-requests")
        self.stack.fault(path=f"{API}/contacts/bulks", delay_ms=2000)
        app.click(app.find("Upload", role="push button"))
        app.wait_for("Importing  your contacts", timeout=5)
        app.screenshot("import-importing")
        app.wait_for("operation accomplished successfully", exact=False, timeout=20)
        app.screenshot("import-done")
        app.wait_for("Drag and Drop your files here")
        uploads = self.stack.requests(f"{API}/contacts/bulks")
        self.assertEqual([(u["method"], [f["size"] for f in u["files"]]) for u in uploads],
                         [("POST", [contacts_file.stat().st_size])])
        imported = [c for c in self.service.contacts(email) if c["first_name"] == "Bulk"]
        self.assertEqual(len(imported), IMPORTED)
        self.assertEqual(len(self.service.contacts(email)), before + IMPORTED)

        # The message bar lies over the bottom bar until it goes.
        app.wait_gone("operation accomplished successfully", timeout=10)
        self.open_contacts(app)
        self.search(app, "contact 250")
        self.wait_cards(app, lambda cards: cards == [("Bulk Contact 250", "+1 555 3250, Imported Ltd")],
                        "an imported contact is not listed")
        self.search(app, "bulk")
        self.wait_cards(app, lambda cards: cards and all(n.startswith("Bulk Contact ") for n, _ in cards),
                        "the imported contacts are not listed")
        app.screenshot("contacts-imported")

    def test_callFromACardThenTodaysHistory(self):
        app = self.signed_in("history", ALEX)
        app.click(app.wait_for("Call History", role="push button"))
        app.wait_for("Call History", role="heading", timeout=60)
        app.wait_for("No calls to display")
        app.screenshot("history-empty")

        # Echo called from its card: the bot is reached and answers.
        self.open_contacts(app)
        self.search(app, "echo")
        app.click(app.wait_for("Echo , Idle", role="push button"))
        app.wait_for("Call", role="push button")
        self.assertIsNone(app.find("Edit", role="push button"), "a company member's card offers Edit")
        app.screenshot("contacts-card-expanded")
        self.stack.bot_events("901")
        app.click(app.find("Call", role="push button"))
        self.stack.wait_bot_event("901", "initiation", timeout=15)
        self.stack.wait_bot_event("901", "confirmed", timeout=15)
        app.click(app.wait_for("Hang up", role="push button", timeout=10))
        app.wait_gone("Call screen", timeout=10)

        # Tone calls and is answered; Sam calls and is declined; Tone calls and gives up.
        self.stack.command("bot 902 call 201")
        app.click(app.wait_for("Answer", role="push button", timeout=15))
        app.wait_for("Hold", role="push button", timeout=10)
        app.click(app.wait_for("Hang up", role="push button", timeout=10))
        app.wait_gone("Call screen", timeout=10)
        self.stack.command("bot 202 call 201")
        app.wait_for("Incoming Call", timeout=15)
        app.click(app.wait_for("Decline", role="push button", timeout=15))
        app.wait_gone("Call screen", timeout=10)
        self.stack.command("bot 902 call 201")
        app.wait_for("Incoming Call", timeout=15)
        self.stack.command("bot 902 hangup")
        app.wait_gone("Call screen", timeout=10)

        app.click(app.wait_for("Call History", role="push button"))
        app.wait_for("Call History", role="heading", timeout=60)
        app.wait_for("Today", role="heading")
        expected = [("Tone ", "Missed call"), ("Sam Rivera", "Missed call, BUSY"), ("Tone ", "Incoming call"),
                    ("Echo ", "Outgoing call")]
        until(lambda: self.history_cards(app) == expected,
              lambda: f"history {self.history_cards(app)!r}, expected {expected!r}")
        headings = {n.name for n in app.nodes() if n.getRoleName() == "heading"} - {"Call History"}
        self.assertEqual(headings, {"Today"})
        app.screenshot("history-today")

        app.click(app.find("All  Calls", role="push button"))
        app.wait_for("Received", role="menu item")
        app.screenshot("history-filter-menu")
        choose(app.find("Missed Calls", role="menu item"))
        app.wait_for("Missed Calls", role="push button")
        until(lambda: self.history_cards(app) == [("Sam Rivera", "Missed call, BUSY")],
              lambda: f"the missed filter lists {self.history_cards(app)!r}")
        app.screenshot("history-missed")
        # A number that a contact has offers Call only.
        app.click(app.find("Sam Rivera", role="push button", exact=False))
        app.wait_for("Call", role="push button")
        self.assertIsNone(app.find("Add", role="push button"))
        app.screenshot("history-card-expanded")


if __name__ == "__main__":
    run_tests()
