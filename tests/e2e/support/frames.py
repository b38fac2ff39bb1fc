"""When a press first shows on the program's window: X's Damage extension tells when the window was drawn
into, and a box of it that the press should change is compared with how it looked just before.

    watch = FrameWatch(app.window_id())
    box = watch.box_of(app.find("Hold", role="push button"))
    milliseconds = watch.first_change(box, lambda: node.queryAction().doAction(0))

The figure runs from just before the press (an accessibility action, which returns once the program has run
it) to the moment the changed pixels are in the X server, which is what a member would see.
"""
import select
import time

import pyatspi
from Xlib import X, display
from Xlib.ext import damage


class FrameWatch:
    def __init__(self, window_id):
        self.display = display.Display()
        self.display.damage_query_version()
        self.window = self.display.create_resource_object("window", int(window_id))
        self.damage = self.window.damage_create(damage.DamageReportNonEmpty)
        self.display.sync()
        # The monotonic moment of the last change first_change saw.
        self.changed_at = None

    def close(self):
        self.display.damage_destroy(self.damage)
        self.display.close()

    def box_of(self, node):
        """The accessible node's extents, in the window's own coordinates."""
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        root = self.display.screen().root
        inside = self.window.translate_coords(root, extents.x, extents.y)
        return inside.x, inside.y, extents.width, extents.height

    def pixels(self, box):
        x, y, width, height = box
        return self.window.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data

    def _drain(self):
        self.display.damage_subtract(self.damage)
        self.display.sync()
        while self.display.pending_events():
            self.display.next_event()

    def first_change(self, box, press, timeout=15):
        """Milliseconds from calling `press` to the first frame in which `box` differs from before."""
        before = self.pixels(box)
        self._drain()
        started = time.monotonic()
        press()
        deadline = started + timeout
        while True:
            if self.pixels(box) != before:
                self.changed_at = time.monotonic()
                return (self.changed_at - started) * 1000
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"the window did not change in {box} within {timeout} s")
            # Wait for the next drawing, then look again.
            if not self.display.pending_events():
                select.select([self.display.fileno()], [], [], min(left, 0.5))
            self._drain()
