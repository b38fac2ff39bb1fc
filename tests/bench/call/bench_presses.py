#!/usr/bin/python3
"""From a press on each call control to the first frame that shows it (goal: 100 ms), on the real program in a
network namespace with loopback only (see CMakeLists.txt), where ICE gathers nothing and never completes, so
that the first description of every call leaves only at the 3 s cut-off: Dial (its first frame is the call
screen saying "Dialing", drawn long before the INVITE leaves), Hold, Resume, Mute, Unmute, Answer and the
take button of a waiting call. The calls are set up in SIP alone; no audio flows. tests/e2e/support/presses.py
has the presses and what each is followed to; frames.py how the first changed frame is found.

Median and range of MEROVOX_BENCH_ROUNDS rounds (default 1; the figures use 10).

Figures (release build, 10 rounds, 15 cores at a load average of ~65 from other builds and tests): Dial
("Dialing" on screen) 16 ms (11-23), Hold 12 ms (8-24), Resume 13 ms (9-25), Mute 9 ms (2-18), Unmute 7 ms
(2-21), Answer 23 ms (7-36), taking a waiting call 28 ms (19-38). With re-offers still waiting for gathering
(one round, the same machine): Hold 3014 ms, Resume 3014 ms.

    bench_presses.py --program PATH --stack PATH --out DIR
"""
import argparse
import os
import statistics

from merovox_e2e import Program, Stack
from presses import CallPresses

GOAL_MS = 100


def one_round(presses, figures):
    dial, changed_at, at_callee = presses.dial()
    if changed_at >= at_callee:
        raise AssertionError("the call screen came only after the INVITE")
    figures["Dial (\"Dialing\" on screen)"].append(dial)
    figures["Hold"].append(presses.hold())
    figures["Resume"].append(presses.resume())
    figures["Mute"].append(presses.mute())
    figures["Unmute"].append(presses.unmute())
    presses.hang_up(presses.echo)
    answer, changed_at, at_caller = presses.answer()
    if changed_at >= at_caller:
        raise AssertionError("the Answer button stayed until the call was accepted")
    figures["Answer"].append(answer)
    figures["Take a waiting call"].append(presses.take_waiting())
    presses.hang_up(presses.waiting)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rounds = max(1, int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1")))
    names = ("Dial (\"Dialing\" on screen)", "Hold", "Resume", "Mute", "Unmute", "Answer", "Take a waiting call")
    figures = {name: [] for name in names}
    stack = Stack(args.stack)
    app = Program(args.program, stack, args.out, "bench-presses")
    presses = None
    try:
        presses = CallPresses(stack, app)
        for _ in range(rounds):
            one_round(presses, figures)
    finally:
        if presses:
            presses.close()
        app.save_log()
        app.remove()
        stack.stop()
    for name in names:
        values = figures[name]
        print(f"press to first changed frame, {name}: median {statistics.median(values):.0f} ms of {len(values)} "
              f"(range {min(values):.0f}-{max(values):.0f} ms; goal {GOAL_MS} ms)", flush=True)


if __name__ == "__main__":
    main()
