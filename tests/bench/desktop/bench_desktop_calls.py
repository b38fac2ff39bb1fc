#!/usr/bin/python3
"""Desktop figures of the real program with calls, against the local stack:

- a second start with a link (`merovox tel:901`) until the running program's INVITE leaves it, taken as the
  moment the PBX logs its arrival over loopback (goal: 150 ms);
- "Exit " in the tray menu during a call until the process has ended, with the BYE at the bot and the
  registration gone checked afterwards (goal: 1 s).

Each round signs in a fresh program. Medians of MEROVOX_BENCH_ROUNDS rounds (default 1).

    bench_desktop_calls.py --program PATH --stack PATH --tray PATH --out DIR
"""
import argparse
import os
import statistics
import subprocess
import time

from bot import Bot
from merovox_e2e import Program, Stack, wait_until
from tray import Tray

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"


def signed_in(args, stack, tray, name):
    app = Program(args.program, stack, args.out, name, ice_addresses="127.0.0.1").start()
    app.sign_in(EMAIL, stack.addresses["password"])
    app.wait_for(f"Online - {NAME}", timeout=30)
    tray.wait_for_entry(app)
    return app


def one_round(args, stack, tray, echo, index):
    app = signed_in(args, stack, tray, f"bench-desktop-{index}")
    try:
        # A link comes to a program that has been running for a while: its media engine, made once the
        # registration succeeded, has prepared itself for calls on a worker thread.
        time.sleep(3)
        echo.clear()
        started = time.time()
        later = subprocess.run([args.program, "tel:901"], env=app.environment(), capture_output=True, timeout=30)
        if later.returncode != 0:
            raise AssertionError(f"the second start ended with {later.returncode}")
        echo.wait_for_event("confirmed")
        to_invite = (next(moment for moment, user in stack.invite_arrivals() if user == "901" and moment >= started)
                     - started) * 1000
        app.wait_for("Hold", role="push button", timeout=15)

        echo.clear()
        started = time.monotonic()
        tray.pick(app, "Exit ")
        code = app.process.wait(timeout=15)
        to_exit = (time.monotonic() - started) * 1000
        echo.wait_for_event("ended remote")
        if code != 0 or stack.registered("201"):
            raise AssertionError(f"the program ended with {code} or left its registration")
        return to_invite, to_exit
    finally:
        app.remove()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--stack", "--tray", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    rounds = max(1, int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1")))
    stack = Stack(args.stack)
    tray = Tray(args.tray)
    try:
        echo = Bot(stack, "901", "echo")
        figures = [one_round(args, stack, tray, echo, index) for index in range(rounds)]
        for label, values in (("second start with a link to INVITE at the PBX", [f[0] for f in figures]),
                              ("Exit during a call to the process ended", [f[1] for f in figures])):
            print(f"{label}: median {statistics.median(values):.1f} ms of {rounds} "
                  f"({', '.join(f'{value:.1f}' for value in values)})")
    finally:
        tray.stop()
        stack.stop()


if __name__ == "__main__":
    main()
