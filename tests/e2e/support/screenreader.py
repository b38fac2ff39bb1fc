"""Orca, the desktop's screen reader, reading the program under test.

Orca speaks through speech-dispatcher, here with its dummy output module (no sound card, no voice): what Orca
says is read back from its own debug log, where each utterance is a "SPEECH OUTPUT: '...'" line.
"""
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

from merovox_e2e import wait_until

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\{")


class ScreenReader:
    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="merovox-orca-"))
        speech = self.folder / "speech"
        speech.mkdir()
        (speech / "speechd.conf").write_text('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')
        subprocess.run(["speech-dispatcher", "--run-daemon", "--timeout", "0", "--config-dir", str(speech),
                        "--log-dir", str(speech), "--pid-file", str(speech / "pid")], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.log = self.folder / "orca.log"
        # Orca writes its debug log through a block buffer, so that what it just said can stay unwritten for
        # as long as it says nothing more: it is run here with that one file line-buffered.
        launcher = (
            "import builtins, runpy, sys\n"
            "plain_open = builtins.open\n"
            "def open_log(file, mode='r', *rest, **named):\n"
            "    if file == sys.argv[-1] and 'w' in mode:\n"
            "        return plain_open(file, mode, 1)\n"
            "    return plain_open(file, mode, *rest, **named)\n"
            "builtins.open = open_log\n"
            "runpy.run_path('/usr/bin/orca', run_name='__main__')\n")
        self.orca = subprocess.Popen(["/usr/bin/python3", "-c", launcher, "--replace", "--user-prefs",
                                      str(self.folder / "prefs"), "--debug-file", str(self.log)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.read = 0
        self.wait_said("Screen reader on", timeout=60)

    def said(self):
        """Everything Orca has said, in order."""
        if not self.log.exists():
            return []
        with open(self.log, encoding="utf-8", errors="replace") as log:
            return [match.group(1) for match in SPOKEN.finditer(log.read())]

    def wait_said(self, words, timeout=15):
        """Waits until Orca says something that holds `words`, after what was found before; returns it."""
        def find():
            utterances = self.said()
            for index in range(self.read, len(utterances)):
                if words in utterances[index]:
                    self.read = index + 1
                    return utterances[index]
            return None
        return wait_until(find, timeout=timeout,
                          message=f"Orca never said {words!r}; it said: {self.said()[-12:]!r}")

    def stop(self):
        if self.orca.poll() is None:
            self.orca.terminate()
            try:
                self.orca.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.orca.kill()
                self.orca.wait()
        pid = self.folder / "speech" / "pid"
        if pid.exists():
            try:
                os.kill(int(pid.read_text().split()[0]), 15)
            except (ValueError, ProcessLookupError):
                pass
        shutil.rmtree(self.folder, ignore_errors=True)
