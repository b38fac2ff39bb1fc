#!/usr/bin/python3
"""Call figures of the real program against the local stack, read through the accessibility tree and the
session's speaker (merovox_speaker), where the program plays every call:

- from dialling Echo (901) to the call screen on screen (goal: 50 ms);
- from dialling Echo to the first of our own tone heard back (goal: 300 ms);
- from the Tone bot's INVITE (its arrival at the PBX, as the PBX logs it) to the window showing the incoming
  call with the ringtone playing (goal: 150 ms);
- from pressing "Answer" to the bot's tone heard (goal: 150 ms);
- resident memory during a call (goal: 120 MB).

A call is dialled as a member does: 901 typed into the dialer and the dial button pressed, so the first two
figures start at the press. The tree is polled every 5 ms and the speaker is judged over 100 ms windows,
which the figures include. Medians of MEROVOX_BENCH_ROUNDS rounds (default 1).

    bench_call.py --program PATH --stack PATH --out DIR
"""
import argparse
import os
import statistics
import time

from merovox_e2e import Program, Stack, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SPEAKER = "merovox_speaker.monitor"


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


def loud(stack, threshold=0.001):
    return float(stack.command(f"level {SPEAKER}")) > threshold


def main(args):
    rounds = int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1"))
    stack = Stack(args.stack)
    stack.command("start-bot 901 echo", timeout=60)
    stack.command("start-bot 902 tone 1000", timeout=60)
    # The bots gather media candidates on loopback only; the program must too.
    app = Program(args.program, stack, args.out, "bench-call", ice_addresses="127.0.0.1").start()
    try:
        app.sign_in(EMAIL, stack.addresses["password"])
        app.wait_for(f"Online - {NAME}", timeout=30)
        stack.command(f"silent {SPEAKER} 440 5000")

        to_screen, to_echo, to_ring, to_answer, rss = [], [], [], [], []
        for _ in range(rounds):
            field = app.wait_for("Please dial a number", role="text")
            # Whatever an earlier round left in the field goes first, through the dialer's own delete key.
            while app.text_of(field):
                app.press(app.find("Delete", role="push button"))
            app.click(field)
            app.type_text("901")
            wait_until(lambda: app.text_of(field) == "901", timeout=5, message="the dialer does not show 901")
            dial = app.find("Dial", role="push button")
            started = time.monotonic()
            dial.queryAction().doAction(0)
            shown = poll(lambda: app.find("Call screen") is not None)
            to_screen.append((shown - started) * 1000)
            poll(lambda: stack.command(f"tone {SPEAKER} 440 50") == "yes", timeout=10)
            to_echo.append((time.monotonic() - started) * 1000)
            time.sleep(2)
            rss.append(resident_mb(app.process.pid))
            app.press(app.wait_for("Hang up", role="push button"))
            app.wait_gone("Call screen", timeout=10)
            stack.command(f"silent {SPEAKER} 440 5000")

            asked = time.time()
            stack.command("bot 902 call 201")
            poll(lambda: app.find("Incoming Call") is not None and loud(stack))
            ringing = time.time()
            arrived = next(moment for moment, user in stack.invite_arrivals() if user == "201" and moment >= asked)
            to_ring.append((ringing - arrived) * 1000)
            answer = app.wait_for("Answer", role="push button")
            started = time.monotonic()
            answer.queryAction().doAction(0)
            poll(lambda: stack.command(f"tone {SPEAKER} 1000 50") == "yes", timeout=10)
            to_answer.append((time.monotonic() - started) * 1000)
            app.press(app.wait_for("Hang up", role="push button"))
            app.wait_gone("Call screen", timeout=10)
            stack.command(f"silent {SPEAKER} 1000 5000")

        for label, values, goal in (("dial to call screen", to_screen, 50),
                                    ("dial to echo heard", to_echo, 300),
                                    ("INVITE to ringing window", to_ring, 150),
                                    ("answer to far end heard", to_answer, 150)):
            print(f"{label}: median {statistics.median(values):.0f} ms of {len(values)} "
                  f"(goal {goal} ms; each: {', '.join(f'{v:.0f}' for v in values)})")
        print(f"resident memory during a call: median {statistics.median(rss):.1f} MB of {len(rss)} "
              f"(goal 120 MB; each: {', '.join(f'{v:.1f}' for v in rss)})")
    finally:
        app.remove()
        stack.stop()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    main(parser.parse_args())
