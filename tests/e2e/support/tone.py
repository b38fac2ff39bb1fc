"""Hears a tone on a PulseAudio source of the test session (a null sink's monitor is where a program's sound
ends up): records it with parec and measures the share of the energy at a frequency (Goertzel)."""
import math
import struct
import subprocess
import threading
import time

RATE = 16000


class ToneListener:
    def __init__(self, source):
        self.samples = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(["parec", "--raw", "--format=s16le", "--channels=1", f"--rate={RATE}",
                                         "--latency-msec=20", f"--device={source}"], stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read(640)
            if not chunk:
                return
            values = struct.unpack(f"<{len(chunk) // 2}h", chunk[:len(chunk) // 2 * 2])
            with self.lock:
                self.samples.extend(values)
                del self.samples[:-RATE]

    def share(self, frequency, window_ms=200):
        with self.lock:
            block = self.samples[-RATE * window_ms // 1000:]
        if len(block) < RATE * window_ms // 1000:
            return 0.0
        coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
        previous = before = 0.0
        for sample in block:
            previous, before = sample + coefficient * previous - before, previous
        power = previous * previous + before * before - coefficient * previous * before
        energy = sum(sample * sample for sample in block) * len(block) / 2
        return power / energy if energy > 0 else 0.0

    def wait_for(self, frequency, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.share(frequency) > 0.5:
                return True
            time.sleep(0.1)
        return False

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=5)
