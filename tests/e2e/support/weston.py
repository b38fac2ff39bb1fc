"""Weston, a real Wayland compositor, for the program under test.

Its x11 backend draws the compositor's output in a window of the test session's X server and passes that
server's keyboard and pointer on to its clients as a seat, so that keys sent to the window reach the program
as a Wayland user's keys. The kiosk shell shows the one window at the output's top left; the output has the
program's size, so a screenshot of the output is one of the window. The headless backend has no seat at all,
and then the desktop shell on a larger output (the kiosk shell shows a window only once a seat focused it).
"""
import os
import pathlib
import shutil
import subprocess
import tempfile

from merovox_e2e import wait_until

SOCKET = "wayland-merovox"


class Weston:
    def __init__(self, backend="x11"):
        width, height, shell = (400, 662, "kiosk") if backend == "x11" else (800, 720, "desktop")
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="merovox-weston-"))
        self.folder.chmod(0o700)
        self.log = self.folder / "weston.log"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.folder))
        env.pop("WAYLAND_DISPLAY", None)
        # --debug opens the screenshooter to clients.
        self.process = subprocess.Popen(
            ["weston", f"--backend={backend}-backend.so", "--use-pixman", f"--socket={SOCKET}", "--idle-time=0",
             f"--width={width}", f"--height={height}", f"--shell={shell}-shell.so", "--debug",
             f"--log={self.log}"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.backend = backend
        wait_until(lambda: self._check_running() and (self.folder / SOCKET).exists(), timeout=30,
                   message="Weston did not open its socket")
        if backend == "x11":
            wait_until(self.window, timeout=30, message="Weston's window did not show")

    def _check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"Weston ended with {self.process.returncode}:\n{self.log.read_text()[-2000:]}")
        return True

    def environment(self):
        """What a client needs to be Weston's (an absolute socket path: the client has a runtime folder of its
        own)."""
        return {"WAYLAND_DISPLAY": str(self.folder / SOCKET), "QT_QPA_PLATFORM": "wayland"}

    def window(self):
        """The X window that shows the output (x11 backend)."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            if '"Weston Compositor' in line:
                return line.split()[0]
        return None

    def give_keyboard(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window()], check=False, timeout=10)

    def screenshot(self, target):
        """The output as Weston's screenshooter takes it, written to `target`."""
        with tempfile.TemporaryDirectory() as scratch:
            env = dict(os.environ, XDG_RUNTIME_DIR=str(self.folder), WAYLAND_DISPLAY=SOCKET)
            subprocess.run(["weston-screenshooter"], cwd=scratch, env=env, check=True, timeout=30)
            taken = list(pathlib.Path(scratch).glob("*.png"))
            if not taken:
                raise AssertionError("Weston's screenshooter wrote nothing")
            shutil.move(str(taken[0]), str(target))
        return target

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
