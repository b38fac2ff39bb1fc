#!/usr/bin/python3
"""Call figures of the real program with a plain-SIP desk phone (baresip, 903) through the PBX's media relay
(rtpengine), on loopback, read through the accessibility tree, the session's speaker (merovox_speaker) and
the phone's own event socket:

- from pressing the dial button to the phone receiving the call (its first event of the call, the offer's
  arrival; goal: 50 ms);
- from pressing "Answer" to a call from the phone until its 600 Hz is heard (goal: 200 ms);
- the packets the relay could not relay over a call of MEROVOX_BENCH_DESK_CALL_SECONDS (default 5; 60 for
  the full run; goal: none, set-up included).

The tree is polled every 5 ms and the speaker judged over 50 ms windows, which the figures include. Medians of
MEROVOX_BENCH_ROUNDS rounds (default 1).

    bench_deskphone.py --program PATH --stack PATH --out DIR

Release build, 15-core machine at a load average of ~63, 10 rounds of 60 s calls
(MEROVOX_BENCH_ROUNDS=10 MEROVOX_BENCH_DESK_CALL_SECONDS=60 scripts/test-env ctest --preset release -R bench.deskphone -V):
dial press to ringing median 35 ms (19-85); answer to tone median 202 ms (159-217); relay errors 0 in every
call. Before the relay became an ICE-lite agent toward the program (it nominated only 100 ms after its first
working pair) and held the phone's packets until the program's first media (NAT-wait), five-round series
gave 246 and 245 ms and 3 errors a call; with the relay as DTLS client toward the offering program, two calls
in nineteen stalled 1.5 s in the handshake (66-89 errors). The first figures, on a loaded 2-core machine:
answer 239 ms (238, 1227, 1230, 239, 239), errors 3 (one round 134). Before the phone dropped its ringback and
the dial waited for the phone to close its last call, a dial after the phone's own call waited in baresip for
up to 1.7 s (its main loop held while it closes a PulseAudio player): 390-499 ms.
"""
import argparse
import json
import os
import statistics
import time

from merovox_e2e import Program, Stack, wait_until

EMAIL, NAME = "alex@demo.merovox.test", "Alex Morgan"
SPEAKER = "merovox_speaker.monitor"
DESK_TONE = 600


def poll(predicate, timeout=20):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.005)
    return time.monotonic()


def events_since(stack, kinds, moment):
    events = json.loads(stack.command("desk-phone-events 903"))
    return [when for when, kind in events if kind in kinds and when >= moment]


def incoming_since(stack, moment):
    # The phone answers by itself: its first event of a call it is offered is the offer's arrival.
    return events_since(stack, ("CALL_INCOMING", "CALL_REMOTE_SDP"), moment)


def relay_errors(stack):
    return float(stack.command("relay-errors").split()[1])


def hang_up(app, stack):
    pressed = time.time()
    app.press(app.wait_for("Hang up", role="push button"))
    app.wait_gone("Call screen", timeout=10)
    stack.command(f"silent {SPEAKER} {DESK_TONE} 5000")
    # baresip takes its next call only once it has closed this one, which takes it up to ~1.5 s after the
    # BYE (it holds its main loop while it closes the call's PulseAudio player): the next dial waits for it,
    # as it would for a desk phone that is still hanging up.
    wait_until(lambda: events_since(stack, ("CALL_CLOSED",), pressed), timeout=10,
               message="the phone never closed the call")


def main(args):
    rounds = int(os.environ.get("MEROVOX_BENCH_ROUNDS", "1"))
    call_seconds = float(os.environ.get("MEROVOX_BENCH_DESK_CALL_SECONDS", "5"))
    stack = Stack(args.stack)
    stack.command("start-desk-phone 903 Desk 600 opus/48000/2,PCMU,PCMA", timeout=60)
    app = Program(args.program, stack, args.out, "bench-desk", ice_addresses="127.0.0.1").start()
    try:
        app.sign_in(EMAIL, stack.addresses["password"])
        app.wait_for(f"Online - {NAME}", timeout=30)

        to_ring, to_tone, errors = [], [], []
        for _ in range(rounds):
            field = app.wait_for("Please dial a number", role="text")
            while app.text_of(field):
                app.press(app.find("Delete", role="push button"))
            app.click(field)
            app.type_text("903")
            wait_until(lambda: app.text_of(field) == "903", timeout=5, message="the dialer does not show 903")
            dial = app.find("Dial", role="push button")
            errors_before = relay_errors(stack)
            pressed = time.time()
            dial.queryAction().doAction(0)
            wait_until(lambda: incoming_since(stack, pressed), timeout=10, message="the phone never rang")
            to_ring.append((incoming_since(stack, pressed)[0] - pressed) * 1000)
            poll(lambda: stack.command(f"tone {SPEAKER} {DESK_TONE} 50") == "yes", timeout=10)
            time.sleep(call_seconds)
            hang_up(app, stack)
            # The relay adds a call's counts to its totals once the call has ended.
            errors.append(relay_errors(stack) - errors_before)

            stack.command("desk-phone 903 dial sip:201@demo.merovox.test")
            answer = app.wait_for("Answer", role="push button", timeout=15)
            started = time.monotonic()
            answer.queryAction().doAction(0)
            poll(lambda: stack.command(f"tone {SPEAKER} {DESK_TONE} 50") == "yes", timeout=10)
            to_tone.append((time.monotonic() - started) * 1000)
            hang_up(app, stack)

        for label, values, goal in (("dial press to the desk phone ringing", to_ring, 50),
                                    ("answer to the desk phone's tone heard", to_tone, 200)):
            print(f"{label}: median {statistics.median(values):.0f} ms of {len(values)} "
                  f"(goal {goal} ms; each: {', '.join(f'{v:.0f}' for v in values)})")
        print(f"relay errors over a {call_seconds:.0f} s call: median {statistics.median(errors):.0f} of "
              f"{len(errors)} (each: {', '.join(f'{v:.0f}' for v in errors)})")
    finally:
        app.remove()
        stack.stop()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stack", required=True)
    parser.add_argument("--out", required=True)
    main(parser.parse_args())
