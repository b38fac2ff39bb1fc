#!/usr/bin/python3
"""From the primary PBX killed (SIGKILL to it and its processes) while the program is signed in and idle, to
the member registered on the failover PBX (goal: 3 s), with the real program against the local stack. Each
round starts the program with a remembered member, so that it registers on the primary first. The PBX's
location table is polled every 20 ms, which the figure includes.

Median of MEROVOX_BENCH_ROUNDS rounds (default 1).

    bench_failover.py --program PATH --stack PATH --out DIR
"""
import argparse
import os
import statistics
import time

from merovox_e2e import Program, Stack, wait_until

EMAIL, USER, NAME = "alex@demo.merovox.test", "201", "Alex Morgan"


def main(args):
    rounds = int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1"))
    stack = Stack(args.stack)
    first = Program(args.program, stack, args.out, "bench-failover").start()
    try:
        first.wait_for("Sign in", role="push button", timeout=20)
        first.fill("Email Address", EMAIL)
        first.fill("Password", stack.addresses["password"], role="password text")
        first.press(first.wait_for("Remember me", role="check box"))
        first.press(first.find("Sign in", role="push button"))
        first.wait_for(f"Online - {NAME}", timeout=20)
        first.stop()

        figures = []
        for _ in range(rounds):
            wait_until(lambda: not stack.registered(USER) and not stack.registered(USER, "failover"), timeout=15,
                       message="still registered from the last round")
            app = Program(args.program, stack, args.out, "bench-failover", home=first.home).start()
            wait_until(lambda: stack.registered(USER), timeout=20, interval=0.02, message="not registered")
            time.sleep(1.0)
            killed = time.monotonic()
            stack.command("kill-pbx primary")
            wait_until(lambda: stack.registered(USER, "failover"), timeout=30, interval=0.02,
                       message="not registered on the failover")
            figures.append((time.monotonic() - killed) * 1000)
            if app.process.poll() is not None:
                raise AssertionError(f"the program ended with {app.process.returncode}")
            stack.command("start-pbx primary")
            app.stop()
        print(f"primary killed -> registered on the failover: median {statistics.median(figures):.0f} ms "
              f"over {rounds} rounds (goal 3000 ms); all: {', '.join(f'{f:.0f}' for f in figures)}")
    finally:
        first.remove()
        stack.stop()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    main(parser.parse_args())
