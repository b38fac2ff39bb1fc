#!/usr/bin/python3
"""Every call control shows its press at once on a host whose only network is loopback, where ICE gathers
nothing and never completes (each call's first description leaves at the 3 s cut-off): the whole test runs in
a network namespace of its own with loopback only (see CMakeLists.txt). The real program against the local
stack, through its accessibility tree; each press is followed to its first changed frame and to the state it
leads to, and the figures are printed (tests/bench/call/bench_presses.py takes their medians). The calls are
set up in SIP alone; no audio flows.

    presses_test.py --program PATH --stack PATH --out DIR
"""
from merovox_e2e import StackTestCase, run_tests
from presses import CallPresses


class PressesTest(StackTestCase):
    def test_eachPressShowsWithoutWaitingForTheNetwork(self):
        app = self.program("presses")
        presses = CallPresses(self.stack, app)
        try:
            dial, changed_at, at_callee = presses.dial()
            # The offer waits for the candidates before its INVITE leaves; the screen does not wait for it.
            self.assertLess(changed_at, at_callee, "the call screen came only after the INVITE")
            app.screenshot("presses-dialled")
            hold = presses.hold()
            app.screenshot("presses-on-hold")
            resume = presses.resume()
            mute = presses.mute()
            unmute = presses.unmute()
            presses.hang_up(presses.echo)
            answer, changed_at, at_caller = presses.answer(lambda: app.screenshot("presses-answering"))
            # The answer waits for the candidates too; the Answer button does not wait for it.
            self.assertLess(changed_at, at_caller, "the Answer button stayed until the call was accepted")
            take = presses.take_waiting()
            app.screenshot("presses-taken")
            presses.hang_up(presses.waiting)
            print(f"press to first changed frame: dial {dial:.0f} ms, hold {hold:.0f} ms, resume {resume:.0f} ms, "
                  f"mute {mute:.0f} ms, unmute {unmute:.0f} ms, answer {answer:.0f} ms, "
                  f"take a waiting call {take:.0f} ms", flush=True)
        finally:
            presses.close()


if __name__ == "__main__":
    run_tests()
