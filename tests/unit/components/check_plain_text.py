#!/usr/bin/env python3
"""Fails for every text element of the program's QML that would guess from its text whether it is markup.

Screens show what callers, the account service and links send; Qt's Text, Label, TextEdit and TextArea read
such text as rich text when it looks like markup. Screens use PlainText (app/components), or a Text whose
textFormat is set explicitly for the screen's own fixed words.

    check_plain_text.py APP_DIR
"""
import pathlib
import re
import sys

GUESSING = re.compile(r"(?<![\w.])(Text|Label|TextEdit|TextArea)\s*\{")


def block(source, start):
    """The text of the block whose opening brace is at `start`."""
    depth = 0
    for at in range(start, len(source)):
        depth += {"{": 1, "}": -1}.get(source[at], 0)
        if depth == 0:
            return source[start:at + 1]
    return source[start:]


def main():
    faults = []
    for path in sorted(pathlib.Path(sys.argv[1]).rglob("*.qml")):
        source = path.read_text()
        for found in GUESSING.finditer(source):
            if path.name == "PlainText.qml" or "textFormat:" in block(source, found.end() - 1):
                continue
            line = source.count("\n", 0, found.start()) + 1
            faults.append(f"{path}:{line}: {found.group(1)} without a textFormat; use PlainText")
    print("\n".join(faults) or "every text element states its format")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
