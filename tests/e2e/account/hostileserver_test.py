#!/usr/bin/python3
"""Signing in against an account server that holds the program: the real program under X talks to the local
account service through a small proxy of the test's own, which makes the sign-in answer drip a byte every
half second, or grow without end. Sign-in gives the button back once the request's deadline (3 s here) has
passed or the answer has grown past its cap, and the next sign-in, answered as usual, gets the member
online. Screenshots go to --out.

    hostileserver_test.py --program PATH --stack PATH --out DIR
"""
import http.client
import http.server
import threading
import time
import urllib.parse

from merovox_e2e import StackTestCase, run_tests, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SIGN_IN = "/public/api/mobile/login_mobile"
DEADLINE_MS = 3000
ANSWER_CAP = 64 * 1024 * 1024
IN_FLIGHT = 16 * 1024 * 1024  # what the sockets' buffers may hold beyond what the program read


class HoldingProxy:
    """Forwards every request to the account service, but answers the first sign-in itself in `way`:
    "drip" or "endless"."""

    def __init__(self, upstream, way):
        proxy = self
        self.way = way
        self.held = False
        self.sent = 0
        self.hung_up = threading.Event()
        target = urllib.parse.urlsplit(upstream)

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def forward(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path == SIGN_IN and not proxy.held:
                    proxy.held = True
                    proxy.hold(self)
                    return
                upstream = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
                headers = {name: value for name, value in self.headers.items()
                           if name.lower() in ("authorization", "content-type", "accept")}
                upstream.request(self.command, self.path, body=body, headers=headers)
                answer = upstream.getresponse()
                data = answer.read()
                self.send_response(answer.status)
                self.send_header("Content-Type", answer.getheader("Content-Type", "application/json"))
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                upstream.close()

            do_GET = do_POST = do_DELETE = forward

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def hold(self, handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/json")
        if self.way == "drip":
            handler.send_header("Content-Length", "100000")
        else:
            handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        chunk = b" " * (256 * 1024)
        try:
            while True:
                if self.way == "drip":
                    handler.wfile.write(b" ")
                    handler.wfile.flush()
                    self.sent += 1
                    time.sleep(0.5)
                else:
                    handler.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    self.sent += len(chunk)
        except OSError:
            self.hung_up.set()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class HostileServerTest(StackTestCase):
    def signs_in_after_a_held_sign_in(self, way):
        proxy = HoldingProxy(self.stack.addresses["accounts"], way)
        self.addCleanup(proxy.stop)
        app = self.program(f"held-{way}", api_origin=proxy.origin,
                           env={"MEROVOX_HTTP_TIMEOUT_MS": str(DEADLINE_MS)}).start()
        app.wait_for("Sign in", role="push button", timeout=30)
        app.fill("Email Address", EMAIL)
        app.fill("Password", self.password, role="password text")
        app.press(app.find("Sign in", role="push button"))
        if way == "drip":
            app.wait_for("Loading", timeout=10)
            app.screenshot(f"held-{way}-loading")
        # Without a deadline or a cap the button would say "Loading" for as long as the server likes.
        app.wait_for("Sign in", role="push button", timeout=60)
        self.assertTrue(proxy.hung_up.wait(timeout=30), "the program did not hang up on the held answer")
        app.screenshot(f"held-{way}-given-back")
        app.press(app.find("Sign in", role="push button"))
        app.wait_for(f"Online - {NAME}", timeout=30)
        return proxy

    def test_aDrippingAnswerEndsAtTheDeadline(self):
        proxy = self.signs_in_after_a_held_sign_in("drip")
        self.assertGreater(proxy.sent, 0)

    def test_anEndlessAnswerEndsAtTheCap(self):
        proxy = self.signs_in_after_a_held_sign_in("endless")
        self.assertLessEqual(proxy.sent, ANSWER_CAP + IN_FLIGHT, "the program read on past the cap")


if __name__ == "__main__":
    run_tests()
