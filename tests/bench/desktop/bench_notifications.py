#!/usr/bin/python3
"""From a call's INVITE to the desktop notification that announces it: the real program, signed in with its
window hidden, called by the Tone member through the local stack, with the test's notification service on
the session bus. The clock starts when the caller reports the call begun (its INVITE goes out at once) and
stops when Notify reaches the service, both on CLOCK_MONOTONIC (goal: 150 ms; the figure includes the PBX's
relay). Median of MEROVOX_BENCH_ROUNDS calls (default 1) to one program.

    bench_notifications.py --program PATH --stack PATH --out DIR
"""
import argparse
import os
import statistics

from bot import Bot
from merovox_e2e import Program, Stack, wait_until
from notifications import NotificationService

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"


def one_call(stack, service, tone, app):
    tone.clear()
    before = len(service.notifications())
    tone.connection.sendall(b"call 201\n")
    invited = tone.wait_for_event("initiation")
    shown = service.wait_for(lambda n: n["summary"] == "Incoming call" and n["id"] > before, timeout=15)
    tone.hang_up()
    tone.wait_for_event("failed")
    app.wait_gone("Call screen", timeout=10)
    app.press(app.wait_for("Close", role="push button"))
    wait_until(lambda: app.window_id() is None, timeout=10, message="the window is still shown")
    return (shown["at"] - invited) * 1000


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--stack", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    rounds = max(1, int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1")))
    stack = Stack(args.stack)
    service = NotificationService()
    app = None
    try:
        tone = Bot(stack, "902", "tone")
        app = Program(args.program, stack, args.out, "bench-notifications", ice_addresses="127.0.0.1").start()
        app.sign_in(EMAIL, stack.addresses["password"])
        app.wait_for(f"Online - {NAME}", timeout=30)
        app.press(app.wait_for("Close", role="push button"))
        wait_until(lambda: app.window_id() is None, timeout=10, message="the window is still shown")
        figures = [one_call(stack, service, tone, app) for _ in range(rounds)]
        print(f"INVITE to the incoming-call notification: median {statistics.median(figures):.1f} ms of {rounds} "
              f"({', '.join(f'{value:.1f}' for value in figures)})")
    finally:
        if app:
            app.remove()
        service.stop()
        stack.stop()


if __name__ == "__main__":
    main()
