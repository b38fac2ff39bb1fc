#!/usr/bin/python3
"""Renders the gallery under X and checks what a person and a screen reader would meet.

- In every view (the controls, the popups over a page, the splash), every control and every open popup lies
  inside the window, and nothing visible of it is drawn outside its own bounds: a popup's content stays on its
  card, and the card is as tall as its content (the gallery's layout report), at 1x and at 2x.
- The screenshots are real pictures: the primary button is drawn in the theme's blue, the dialog is a white
  card over the barrier, the @2x rendering doubles the pixels. They are kept in the output folder.
- The accessibility tree (AT-SPI) names every interactive control, each inside the window, and the press
  action of every button runs the button's own action.

    gallery_test.py --gallery PATH --out DIR
"""
import argparse
import json
import os
import pathlib
import queue
import subprocess
import sys
import threading
import time
import unittest

import pyatspi

ARGS = None
INTERACTIVE_ROLES = {"push button", "text", "password text", "check box", "toggle button", "combo box"}

# What pressing each button through the accessibility tree must make the gallery print.
PRESS_EFFECTS = {
    "Sign in": "Sign in: clicked",
    "Settings": "CustomAppbar: settings",
    "Audio devices": "CustomAppbar: volume",
    "Sign out": "CustomAppbar: sign out",
    "Delete": "Edit Contact: delete",
    "Cancel": "Edit Contact: cancel",
    "Save": "Edit Contact: save",
    "+ Add to contacts": "+ Add to contacts: tapped",
    "Minimize": "Header: minimize",
    "Close": "Header: close",
}


class Gallery:
    """The gallery program running under the test session's X server; its output is read line by line."""

    def __init__(self, view, *extra, scale=None):
        self.out = pathlib.Path(ARGS.out)
        self.out.mkdir(parents=True, exist_ok=True)
        suffix = view if scale is None else f"{view}@{scale}x"
        self.screenshot = self.out / f"gallery-{suffix}.png"
        self.report_file = self.out / f"gallery-{suffix}.json"
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if scale is not None:
            env["QT_SCALE_FACTOR"] = str(scale)
        self.process = subprocess.Popen(
            [ARGS.gallery, "--view", view, "--screenshot", str(self.screenshot), "--report", str(self.report_file),
             *extra],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("gallery: ready", timeout=60)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                if self.process.poll() is not None and self.lines.empty():
                    break
                continue
            seen.append(line)
            if text in line:
                return line
        raise AssertionError(f"the gallery never printed {text!r}; it printed {seen!r}")

    def report(self):
        return json.loads(self.report_file.read_text())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


def pixel(png, x, y):
    value = subprocess.run(["convert", str(png), "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                           capture_output=True, text=True, check=True).stdout
    return tuple(int(float(part)) for part in value[value.index("(") + 1:value.index(")")].split(",")[:3])


def colour_count(png, x, y, width, height):
    value = subprocess.run(["convert", str(png), "-crop", f"{width}x{height}+{x}+{y}", "-format", "%k", "info:"],
                           capture_output=True, text=True, check=True).stdout
    return int(value)


def image_size(png):
    value = subprocess.run(["identify", "-format", "%w %h", str(png)], capture_output=True, text=True,
                           check=True).stdout
    return tuple(int(part) for part in value.split())


def inside(inner, outer, tolerance=0.5):
    return (inner["x"] >= outer["x"] - tolerance and inner["y"] >= outer["y"] - tolerance
            and inner["x"] + inner["width"] <= outer["x"] + outer["width"] + tolerance
            and inner["y"] + inner["height"] <= outer["y"] + outer["height"] + tolerance)


def find_application(name, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    raise AssertionError(f"{name} is not in the accessibility tree")


def walk(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return {"x": box.x, "y": box.y, "width": box.width, "height": box.height}


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


# The controls each view must report: the popups are those of the window's overlay.
VIEW_CONTROLS = {
    "controls": ("Header logo", "Header offline", "Header do not disturb", "CustomAppbar", "CustomAppbar with actions",
                 "MainTextField password", "MainTextField search", "MainButton", "MainButton loading",
                 "ContactTextField required", "ProfileImage", "ProfileImage splash", "LogoText", "LogoText light",
                 "CustomInkWell", "Spinner"),
    "popups": ("ConfirmDialog", "MessageBar glass", "MessageBar dark"),
    "splash": ("SplashScreen",),
}
WHITE = (0xFF, 0xFF, 0xFF)


class LayoutTest(unittest.TestCase):
    renders = {}

    def render(self, view, scale):
        """The view's report and screenshot, rendered once for all the tests."""
        if (view, scale) not in self.renders:
            self.renders[view, scale] = self.render_now(view, scale)
        return self.renders[view, scale]

    def render_now(self, view, scale):
        gallery = Gallery(view, "--quit", scale=scale)
        try:
            self.assertEqual(gallery.process.wait(timeout=30), 0)
            report = gallery.report()
        finally:
            gallery.stop()
        width, height = image_size(gallery.screenshot)
        self.assertEqual((width, height), (report["window"]["width"] * scale, report["window"]["height"] * scale))
        return report, gallery.screenshot

    def test_everyViewStaysInsideItsBounds(self):
        """Every control and open popup lies inside the window, draws nothing outside its bounds (a popup's
        bounds are its card), and every popup's card is tall enough for its content."""
        for view, scale in (("controls", 1), ("controls", 2), ("popups", 1), ("popups", 2), ("splash", 1)):
            report, _ = self.render(view, scale)
            names = {control["name"] for control in report["controls"]}
            for expected in VIEW_CONTROLS[view]:
                self.assertIn(expected, names, f"{view}@{scale}x")
            for control in report["controls"]:
                with self.subTest(view=view, scale=scale, control=control["name"]):
                    self.assertGreater(control["width"], 0)
                    self.assertGreater(control["height"], 0)
                    self.assertTrue(inside(control, report["window"]), control)
                    self.assertEqual(control["overflow"], [], "drawn outside the control")
                    self.assertLessEqual(control.get("requiredHeight", 0), control["height"] + 0.5,
                                         "the card is shorter than its content")

    def test_primaryButtonIsDrawnInTheThemeBlue(self):
        # The strong blue of the theme, under which the white label reads at 4.5:1.
        report, screenshot = self.render("controls", 1)
        button = next(control for control in report["controls"] if control["name"] == "MainButton")
        self.assertEqual(pixel(screenshot, int(button["x"] + 12), int(button["y"] + button["height"] / 2)),
                         (0x08, 0x65, 0xBC))

    def test_dialogIsAWhiteCardOverTheBarrier(self):
        report, screenshot = self.render("popups", 1)
        card = next(control for control in report["controls"] if control["name"] == "ConfirmDialog")
        self.assertEqual(image_size(screenshot), (400, 662))
        # The card's white reaches its bottom edge; below it lies the barrier.
        self.assertEqual(pixel(screenshot, int(card["x"] + 8), int(card["y"] + card["height"] - 8)), WHITE)
        self.assertNotEqual(pixel(screenshot, int(card["x"] + 8), int(card["y"] + card["height"] + 8)), WHITE)

    def test_splashRenders(self):
        _, screenshot = self.render("splash", 1)
        self.assertEqual(image_size(screenshot), (400, 662))
        # The splash's logo and caption are drawn over the middle of the window.
        self.assertGreater(colour_count(screenshot, 60, 260, 280, 200), 50, "the splash looks empty")


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gallery = Gallery("controls")
        cls.application = find_application("merovox-gallery")

    @classmethod
    def tearDownClass(cls):
        cls.gallery.stop()

    def tree(self):
        return [node for node in walk(self.application) if showing(node)]

    def test_everyInteractiveControlIsNamedAndInsideTheWindow(self):
        nodes = self.tree()
        frame = next(node for node in nodes if node.getRoleName() == "frame")
        self.assertEqual(frame.name, "Merovox gallery")
        window = extents(frame)
        interactive = [node for node in nodes if node.getRoleName() in INTERACTIVE_ROLES]
        self.assertGreaterEqual(len(interactive), 20)
        for node in interactive:
            with self.subTest(role=node.getRoleName(), name=node.name):
                if node.getRoleName() == "password text":
                    # Qt keeps a password field's name out of the tree; its hint is the description.
                    self.assertTrue(node.description)
                else:
                    self.assertTrue(node.name.strip())
                self.assertTrue(inside(extents(node), window))
        names = {node.name for node in interactive}
        for expected in ("Email Address", "Search by name, company or number", "Show password", "Hide password",
                         "Sign in", "Loading", "Transfer", "Company Name", "First Name", *PRESS_EFFECTS):
            self.assertIn(expected, names)

    def test_pressActionRunsEachButtonsAction(self):
        buttons = {}
        for node in self.tree():
            if node.getRoleName() == "push button":
                buttons.setdefault(node.name, node)
        for name, effect in PRESS_EFFECTS.items():
            with self.subTest(button=name):
                buttons[name].queryAction().doAction(0)
                self.gallery.expect(effect)

    def test_pressOnTheEyeShowsThePassword(self):
        eye = next(node for node in self.tree() if node.name == "Show password")
        eye.queryAction().doAction(0)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if sum(node.name == "Hide password" for node in self.tree()) == 2:
                return
            time.sleep(0.1)
        self.fail("the eye did not switch to \"Hide password\"")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--gallery", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
