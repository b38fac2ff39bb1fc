#!/usr/bin/python3
"""Sign-in figures of the real program against the local stack, read through the accessibility tree:

- from pressing "Sign in" to the home shell with the online strip (goal: 150 ms);
- from starting the program with a remembered member to the member registered at the PBX and the online
  strip shown (goal: 600 ms);
- resident memory once signed in, registered and idle for 30 s (goal: 90 MB).

Medians of MEROVOX_BENCH_ROUNDS rounds (default 1). The tree is polled every 5 ms, which the figures include.

    bench_signin.py --program PATH --stack PATH --out DIR
"""
import argparse
import os
import statistics
import time

from merovox_e2e import Program, Stack, wait_until

EMAIL, USER, NAME = "alex@demo.merovox.test", "201", "Alex Morgan"


def poll(predicate, timeout=20):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.005)
    return time.monotonic()


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main(args):
    rounds = int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1"))
    stack = Stack(args.stack)
    app = Program(args.program, stack, args.out, "bench").start()
    online = f"Online - {NAME}"
    try:
        press_to_home = []
        for round_number in range(rounds):
            app.wait_for("Sign in", role="push button", timeout=20)
            app.fill("Email Address", EMAIL)
            app.fill("Password", stack.addresses["password"], role="password text")
            if round_number == rounds - 1:
                app.press(app.wait_for("Remember me", role="check box"))
            button = app.find("Sign in", role="push button")
            started = time.monotonic()
            button.queryAction().doAction(0)
            press_to_home.append((poll(lambda: app.find(online) is not None) - started) * 1000)
            if round_number < rounds - 1:
                app.press(app.wait_for("Sign out", role="push button"))
                app.press(app.wait_for("Yes", role="push button"))
                wait_until(lambda: not stack.registered(USER), timeout=10)

        time.sleep(30)
        memory = resident_mb(app.process.pid)
        app.stop()
        wait_until(lambda: not stack.registered(USER), timeout=10)

        remembered = []
        for _ in range(rounds):
            again = Program(args.program, stack, args.out, "bench-again", home=app.home)
            started = time.monotonic()
            again.start()
            poll(lambda: again.find(online) is not None)
            remembered.append((poll(lambda: stack.registered(USER), timeout=20) - started) * 1000)
            again.stop()
            wait_until(lambda: not stack.registered(USER), timeout=10)

        print(f"sign-in press to home shell online: median {statistics.median(press_to_home):.0f} ms "
              f"({', '.join(f'{value:.0f}' for value in press_to_home)})")
        print(f"remembered start to registered and online strip: median {statistics.median(remembered):.0f} ms "
              f"({', '.join(f'{value:.0f}' for value in remembered)})")
        print(f"resident memory signed in, idle 30 s: {memory:.1f} MB")
    finally:
        app.remove()
        stack.stop()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    main(parser.parse_args())
