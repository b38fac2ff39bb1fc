"""The call controls pressed one at a time on the real program, each timed from the press to the first frame
that shows it (frames.FrameWatch) and then followed to the state it leads to. Shared by the end-to-end test
and the benchmark of the same presses.

The member (Alex, 201) is signed in; the bots are 901 (Echo, the dialled one), 902 (Tone, which calls in) and
202 (a second caller that waits and is taken). Each step leaves the program on the state the next expects.
"""
from bot import Bot
from frames import FrameWatch
from merovox_e2e import wait_until

EMAIL = "alex@demo.merovox.test"
# The call screen's status line, in the window's coordinates (under the 56-high title strip).
STATUS_BOX = (0, 80, 400, 22)


def action(node):
    """The press itself, without the pause Program.press makes after it."""
    return lambda: node.queryAction().doAction(0)


class CallPresses:
    def __init__(self, stack, app):
        self.stack = stack
        self.app = app
        self.echo = Bot(stack, "901", "echo")
        self.tone = Bot(stack, "902", "tone 1000")
        self.waiting = Bot(stack, "202", "tone 1300")
        app.start()
        app.sign_in(EMAIL, stack.addresses["password"])
        # Registered with the PBX; on a host with loopback only the strip may still say offline.
        app.wait_for("Dialer", role="heading", timeout=30)
        wait_until(lambda: stack.registered("201"), timeout=30, message="the member never registered")
        self.watch = FrameWatch(wait_until(app.window_id, message="no window"))

    def close(self):
        self.watch.close()
        for bot in (self.echo, self.tone, self.waiting):
            bot.connection.close()

    def button(self, name):
        return self.app.wait_for(name, role="push button", timeout=15)

    def dial(self):
        """Dial with 901 in the dialer; also gives the moments of the first changed frame and of the INVITE's
        arrival at Echo."""
        field = self.app.wait_for("Please dial a number", role="text")
        if self.app.text_of(field) != "901":
            self.app.click(field)
            self.app.type_text("901")
            wait_until(lambda: self.app.text_of(field) == "901", timeout=5)
        self.echo.clear()
        dial = self.button("Dial")
        milliseconds = self.watch.first_change(STATUS_BOX, action(dial))
        changed_at = self.watch.changed_at
        self.app.wait_for("Call screen", timeout=5)
        at_callee = self.echo.wait_for_event("initiation")
        self.echo.wait_for_event("confirmed")
        self.button("Hold")
        return milliseconds, changed_at, at_callee

    def hold(self):
        hold = self.button("Hold")
        milliseconds = self.watch.first_change(self.watch.box_of(hold), action(hold))
        self.app.wait_for("On-Hold", timeout=10)
        return milliseconds

    def resume(self):
        resume = self.button("Resume")
        milliseconds = self.watch.first_change(self.watch.box_of(resume), action(resume))
        self.app.wait_gone("On-Hold", timeout=10)
        return milliseconds

    def mute(self):
        mute = self.button("Mute")
        milliseconds = self.watch.first_change(self.watch.box_of(mute), action(mute))
        self.app.wait_for("Muted", timeout=10)
        return milliseconds

    def unmute(self):
        unmute = self.button("Unmute")
        milliseconds = self.watch.first_change(self.watch.box_of(unmute), action(unmute))
        self.app.wait_gone("Muted", timeout=10)
        return milliseconds

    def hang_up(self, bot):
        self.app.press(self.button("Hang up"))
        bot.wait_for_event("ended")
        self.app.wait_gone("Call screen", timeout=10)

    def answer(self, while_answering=lambda: None):
        """Tone calls in and is answered: the Answer button goes with the press. Also gives the moments of the
        first changed frame and of the answer's arrival at Tone; `while_answering` runs in between."""
        self.tone.clear()
        self.stack.command("bot 902 call 201")
        answer = self.button("Answer")
        milliseconds = self.watch.first_change(self.watch.box_of(answer), action(answer))
        changed_at = self.watch.changed_at
        while_answering()
        at_caller = self.tone.wait_for_event("confirmed")
        self.button("Hold")
        return milliseconds, changed_at, at_caller

    def take_waiting(self):
        """During the call with Tone, 202 calls and is taken: the screen changes with the press."""
        self.tone.clear()
        self.waiting.clear()
        self.stack.command("bot 202 call 201")
        take = self.button("Take call 202")
        hold = self.button("Hold")
        milliseconds = self.watch.first_change(self.watch.box_of(hold), action(take))
        self.tone.wait_for_event("ended")
        self.waiting.wait_for_event("confirmed")
        self.button("Hold")
        return milliseconds
