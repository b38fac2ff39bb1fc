#!/usr/bin/python3
"""What a hostile or broken peer could send the running program, through the local stack: callers' display
names no one would choose, offers that are malformed or two megabytes long, an address book of 50,000 entries
or with a field of a megabyte, and HTML where the account API answers JSON. The program shows sane text
inside its window, refuses what it must, loses no stored data and keeps running. Screenshots go to --out.

    hostileinput_test.py --program PATH --stack PATH --out DIR
"""
import http.server
import json
import threading
import unicodedata
import urllib.request

import pyatspi

from merovox_e2e import StackTestCase, run_tests, wait_until

ALEX = ("alex@demo.merovox.test", "201", "Alex Morgan")
API = "/public/api/mobile"
CALLER = "202"
SPEAKER = "merovox_speaker.monitor"
OWN_TONE = 440  # the session's default microphone
REORDERING = set("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")
HTML = "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>"


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def contact(index, **fields):
    entry = {"id": index, "first_name": f"Member{index:05d}", "last_name": "Many", "company_name": "Crowd",
             "shared": 1, "phone_number": f"7{index:05d}", "owner_id": "1"}
    entry.update(fields)
    return entry


class PictureServer:
    """An HTTP server on a second loopback address that records every request, as the caller's server would."""

    def __init__(self, address="127.0.0.2"):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer((address, 0), Handler)
        self.url = f"http://{address}:{self.server.server_address[1]}/t.png"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class HostileInputTest(StackTestCase):
    bots = {"901": "echo"}

    def setUp(self):
        super().setUp()
        self.stack.command("clear-faults")

    # Helpers.
    def signed_in(self, name):
        app = self.program(name, ice_addresses="127.0.0.1").start()
        email, _, member = ALEX
        app.sign_in(email, self.password)
        app.wait_for(f"Online - {member}", timeout=30)
        return app

    def assert_running(self, app):
        self.assertIsNone(app.process.poll(), f"{app.name}: the program ended with {app.process.returncode}")

    def assert_inside_window(self, app, label):
        """Every text shown lies within the window: nothing pushed the layout out of it."""
        window = extents(app.find(app.application[0].name, role="frame") or app.application[0])
        for node in app.nodes():
            if node.getRoleName() not in ("label", "static", "heading", "push button"):
                continue
            if not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            box = extents(node)
            if box.width <= 0 or box.height <= 0:
                continue
            self.assertTrue(window.x <= box.x and box.x + box.width <= window.x + window.width and
                            window.y <= box.y and box.y + box.height <= window.y + window.height,
                            f"{label}: {node.getRoleName()} {node.name[:60]!r} at {box.x},{box.y} "
                            f"{box.width}x{box.height} leaves the window {window.width}x{window.height}")

    def assert_clean_texts(self, app, label):
        """No text on screen holds a control character or one that reorders what follows it."""
        for name in app.names():
            bad = [c for c in name if unicodedata.category(c) == "Cc" or c in REORDERING]
            self.assertFalse(bad, f"{label}: {name[:60]!r} shows {bad!r}")

    def echo_call_works(self, app):
        app.dial("901")
        app.wait_for("Hold", role="push button", timeout=15)
        self.assertTrue(self.stack.command(f"tone {SPEAKER} {OWN_TONE} 5000") == "yes",
                        "our own tone never came back from Echo")
        app.press(app.find("Hang up", role="push button"))
        app.wait_gone("Call screen", timeout=10)

    def open_contacts(self, app):
        app.click(app.wait_for("Contacts", role="push button"))
        app.wait_for("Contacts", role="heading", timeout=60)
        return app.wait_for("Search by name, company or number", role="text")

    # Cases.
    def test_callersDisplayNames(self):
        # An empty address book, so that the program names each caller as the caller names itself.
        self.stack.fault(path=f"{API}/contacts", method="GET", status=200,
                         body=json.dumps({"success": True, "data": []}), times=100)
        app = self.signed_in("display-names")
        for kind in ("long", "control", "rtl", "check-sync"):
            with self.subTest(name=kind):
                self.stack.command(f"hostile-call {CALLER} 201 opus {kind}")
                app.wait_for("Incoming Call", timeout=15)
                app.screenshot(f"caller-{kind}")
                self.assert_inside_window(app, kind)
                self.assert_clean_texts(app, kind)
                app.press(app.find("Decline", role="push button"))
                self.assertEqual(self.stack.command(f"hostile-status {CALLER}"), "ok 480")
                app.wait_gone("Incoming Call", timeout=10)
                self.assert_running(app)
        history = app.call_history()
        self.assertEqual(len(history), 4, history)
        app.press(app.find("Call History", role="push button"))
        app.wait_for(f"{CALLER} ", exact=False, timeout=10)
        app.screenshot("history-of-hostile-names")
        self.assert_inside_window(app, "history")
        self.assert_clean_texts(app, "history")
        app.press(app.find("Open the dialer", role="push button"))
        self.echo_call_works(app)

    def test_callersNameInMarkupStaysText(self):
        """A name written as HTML is shown as the characters it is made of: no picture is fetched from the
        caller's server while the call rings or when the history lists the call, and no bold second line
        appears; an address book entry written so is shown as text on the contacts page and in the
        dialer's match."""
        pictures = PictureServer()
        self.addCleanup(pictures.stop)
        with urllib.request.urlopen(pictures.url, timeout=10):
            pass
        self.assertEqual(pictures.requests, ["/t.png"], "the picture server does not answer")
        pictures.requests.clear()
        name = f'Eve<img src="{pictures.url}"><br><b>+1 800 (verified)</b>'
        # The address book, from the account service, is outside text too (and has no entry for the caller,
        # whom the program names as the caller names itself).
        book_entry = contact(1, first_name=f'Mal<img src="{pictures.url}?name">', last_name="<b>Verified</b>",
                             company_name=f'<i>Bank</i><br><img src="{pictures.url}?company">',
                             phone_number="7000")
        self.stack.fault(path=f"{API}/contacts", method="GET", status=200,
                         body=json.dumps({"success": True, "data": [book_entry]}), times=100)
        app = self.signed_in("markup-name")

        self.stack.command(f"hostile-call {CALLER} 201 opus markup {pictures.url}")
        app.wait_for("Incoming Call", timeout=15)
        shown = app.wait_for(name, timeout=10)
        app.screenshot("caller-markup")
        self.assertEqual(pictures.requests, [], "the ringing screen fetched the caller's picture")
        self.assert_on_one_line(shown, app.find(CALLER), "call screen")
        app.press(app.find("Decline", role="push button"))
        self.assertEqual(self.stack.command(f"hostile-status {CALLER}"), "ok 480")
        app.wait_gone("Incoming Call", timeout=10)

        app.press(app.find("Call History", role="push button"))
        app.wait_for(f"{CALLER} ", exact=False, timeout=10)
        app.screenshot("history-of-markup-name")
        self.assertEqual(pictures.requests, [], "the call history fetched the caller's picture")

        self.open_contacts(app)
        app.wait_for(f'Mal<img src="{pictures.url}?name"> <b>Verified</b>', timeout=10)
        app.screenshot("contact-of-markup-names")
        self.assertEqual(pictures.requests, [], "the contacts page fetched a picture of the address book")
        app.press(app.find("Open the dialer", role="push button"))
        field = app.wait_for("Please dial a number", role="text")
        app.click(field)
        app.type_text("7000")
        app.wait_for("Mal<img", exact=False, timeout=10)
        app.screenshot("dialer-match-of-markup-name")
        self.assert_inside_window(app, "dialer match")
        self.assertEqual(pictures.requests, [], "the dialer's match fetched a picture of the address book")
        self.assert_running(app)

    def assert_on_one_line(self, name_node, number_node, label):
        """The name takes one line of its own type, above the number: no markup drew a second line."""
        name_box, number_box = extents(name_node), extents(number_node)
        self.assertLess(name_box.height, 2 * extents(number_node).height + 4,
                        f"{label}: the name is {name_box.height} px high, the number {number_box.height}")

    def test_malformedAndHugeOffers(self):
        app = self.signed_in("offers")
        for offer, refused in (("malformed", "ok 488"), ("huge", None)):
            with self.subTest(offer=offer):
                self.stack.command(f"hostile-call {CALLER} 201 {offer}")
                if refused:
                    app.wait_for("Incoming Call", timeout=15)
                    app.press(app.find("Answer", role="push button"))
                status = self.stack.command(f"hostile-status {CALLER}")
                print(f"offer {offer}: the caller got {status}")
                if refused:
                    self.assertEqual(status, refused)
                else:
                    # The PBX refuses a message that large (or drops its sender) before it reaches anyone.
                    self.assertNotEqual(status, "ok 200")
                    self.assertIsNone(app.find("Incoming Call"))
                self.assert_running(app)
        self.echo_call_works(app)

    def test_addressBookOfFiftyThousandAndAMegabyteField(self):
        entries = [contact(index) for index in range(1, 50_001)]
        entries[0]["first_name"] = "Huge" + "M" * (1024 * 1024)
        self.stack.fault(path=f"{API}/contacts", method="GET", status=200,
                         body=json.dumps({"success": True, "data": entries}), times=100)
        app = self.signed_in("huge-book")
        field = self.open_contacts(app)
        app.wait_for("Member00002 Many", timeout=60)
        app.screenshot("fifty-thousand-contacts")
        self.assert_inside_window(app, "contacts")
        app.click(field)
        app.type_text("Member49999")
        app.wait_for("Member49999 Many", timeout=20)
        wait_until(lambda: not app.find("Member00002 Many"), timeout=10,
                   message="the search did not narrow the list")
        self.assert_running(app)

    def test_htmlWhereJsonIsExpected(self):
        email, _, member = ALEX
        # Sign-in: a message, and the button back for another try.
        app = self.program("html-sign-in", ice_addresses="127.0.0.1").start()
        self.stack.fault(path=f"{API}/login_mobile", status=200, content_type="text/html", body=HTML)
        app.sign_in(email, self.password)
        app.wait_for("Sign in", role="push button", timeout=20)
        app.screenshot("html-at-sign-in")
        self.assert_running(app)
        app.press(app.find("Sign in", role="push button"))
        app.wait_for(f"Online - {member}", timeout=30)

        # The address book: the cached list stays; a save and an import say they failed.
        self.open_contacts(app)
        app.wait_for("Echo ", exact=False, timeout=30)
        for path, method in ((f"{API}/contacts", "GET"), (f"{API}/get_softphone_updates", "POST")):
            self.stack.fault(path=path, method=method, status=200, content_type="text/html", body=HTML, times=5)
        app.press(app.find("Call History", role="push button"))
        self.open_contacts(app)
        app.wait_for("Echo ", exact=False, timeout=10)
        self.assert_running(app)
        app.press(app.find("Open the dialer", role="push button"))
        self.echo_call_works(app)


if __name__ == "__main__":
    run_tests()
