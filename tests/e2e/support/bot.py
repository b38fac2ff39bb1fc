"""A member of the stack that answers every call (merovox-bot, started by merovox-e2e-stack): its call events
are read from its control port as they come, each with the moment it arrived."""
import select
import socket
import time

from merovox_e2e import wait_until


class Bot:
    def __init__(self, stack, user, mode):
        port = int(stack.command(f"start-bot {user} {mode}", timeout=60).split()[1])
        self.connection = socket.create_connection(("127.0.0.1", port))
        self.connection.setblocking(False)
        self.pending = b""
        # (monotonic time, event text), e.g. "initiation remote", "confirmed local", "ended remote".
        self.timed_events = []

    @property
    def events(self):
        return [event for _, event in self.timed_events]

    def clear(self):
        self.read()
        self.timed_events.clear()

    def read(self, wait=0.0):
        readable, _, _ = select.select([self.connection], [], [], wait)
        if readable:
            arrived = time.monotonic()
            try:
                self.pending += self.connection.recv(65536)
            except BlockingIOError:
                pass
            *lines, self.pending = self.pending.split(b"\n")
            self.timed_events += [(arrived, line.decode()[len("event "):]) for line in lines
                                  if line.startswith(b"event ")]
        return self.events

    def wait_for_event(self, prefix, timeout=15):
        """The moment the first event starting with `prefix` arrived."""
        def seen():
            self.read(wait=0.05)
            return next((moment for moment, event in self.timed_events if event.startswith(prefix)), None)
        return wait_until(seen, timeout=timeout, interval=0,
                          message=f"the bot never saw {prefix!r}: {self.events!r}")

    def hang_up(self):
        self.connection.sendall(b"hangup\n")
