#!/usr/bin/python3
"""Dialling figure of the real program against the local stack: from pressing the round dial button (its
accessibility press action) with 901 in the dialer to the INVITE leaving the program (goal: within 30 ms),
taken as the moment the PBX logs its arrival over loopback. The arrival of the call at the Echo member is
printed beside it; it adds the PBX's challenge and relay and the bot's own work. The microphone is already
known: one call is placed before timing.

Median of MEROVOX_BENCH_ROUNDS rounds (default 3).

    bench_dial.py --program PATH --stack PATH --out DIR
"""
import argparse
import os
import statistics
import time

from bot import Bot
from merovox_e2e import Program, Stack, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"


def call_once(stack, app, echo, dial_button):
    """Milliseconds from the press to the INVITE at the PBX and to the call at the callee."""
    echo.clear()
    pressed_wall, pressed = time.time(), time.monotonic()
    app.press(dial_button)
    at_callee = echo.wait_for_event("initiation")
    echo.wait_for_event("confirmed")
    echo.hang_up()
    echo.wait_for_event("ended")
    at_pbx = next(moment for moment, user in stack.invite_arrivals() if user == "901" and moment >= pressed_wall)
    time.sleep(0.5)
    return (at_pbx - pressed_wall) * 1000, (at_callee - pressed) * 1000


def report(what, figures):
    print(f"dial press to {what}: median {statistics.median(figures):.1f} ms of {len(figures)} "
          f"({', '.join(f'{figure:.1f}' for figure in figures)})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rounds = max(1, int(os.environ.get("MEROVOX_BENCH_ROUNDS", "3")))
    stack = Stack(args.stack)
    app = None
    try:
        echo = Bot(stack, "901", "echo")
        app = Program(args.program, stack, args.out, "bench-dial").start()
        app.wait_for("Sign in", role="push button", timeout=20)
        app.fill("Email Address", EMAIL)
        app.fill("Password", stack.addresses["password"], role="password text")
        app.press(app.find("Sign in", role="push button"))
        app.wait_for(f"Online - {NAME}", timeout=20)
        field = app.wait_for("Please dial a number", role="text")
        app.click(field)
        app.type_text("901")
        wait_until(lambda: field.queryText().getText(0, -1) == "901", timeout=5)
        dial_button = app.find("Dial", role="push button")
        call_once(stack, app, echo, dial_button)
        figures = [call_once(stack, app, echo, dial_button) for _ in range(rounds)]
        report("INVITE at the PBX", [pbx for pbx, _ in figures])
        report("the call at the callee", [callee for _, callee in figures])
    finally:
        if app:
            app.remove()
        stack.stop()


if __name__ == "__main__":
    main()
