"""The tray entries of programs under test, as a desktop panel sees them."""
import subprocess

from merovox_e2e import wait_until


class Tray:
    """The desktop panel's tray host (merovox-e2e-tray); see its source for the commands."""

    def __init__(self, tool):
        self.process = subprocess.Popen([tool], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the tray host did not start")

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\n")

    def wait_for_entry(self, app):
        wait_until(lambda: self.command(f"entry {app.process.pid}").startswith("ok"), timeout=15,
                   message=f"{app.name}: no tray entry")

    def pick(self, app, label):
        reply = self.command(f"pick {app.process.pid} {label}")
        if reply != "ok":
            raise AssertionError(f"tray: picking {label!r} failed: {reply}")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
