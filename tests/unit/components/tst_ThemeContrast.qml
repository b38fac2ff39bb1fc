import QtQuick
import QtTest
import Merovox.Components

// Every pair of colours the screens draw text or controls in, against WCAG 2's contrast ratio: 4.5:1 for
// text, 3:1 for large text (24 px, or 18.7 px bold) and for icons, rings and other parts of controls.
TestCase {
    id: testCase

    name: "ThemeContrast"
    width: 400
    height: 662
    visible: true
    when: windowShown

    readonly property color white: "white"

    function luminance(colour) {
        const channel = value => value <= 0.04045 ? value / 12.92 : Math.pow((value + 0.055) / 1.055, 2.4);
        return 0.2126 * channel(colour.r) + 0.7152 * channel(colour.g) + 0.0722 * channel(colour.b);
    }

    function contrast(first, second) {
        const a = luminance(first);
        const b = luminance(second);
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    }

    function test_pairs_data() {
        const text = 4.5;
        const control = 3;
        return [
            {tag: "texts on white", fore: Theme.text, back: Theme.background, minimum: text},
            {tag: "texts on the surface", fore: Theme.text, back: Theme.surface, minimum: text},
            {tag: "secondary texts on white", fore: Theme.textSecondary, back: Theme.background, minimum: text},
            {tag: "secondary texts on the surface", fore: Theme.textSecondary, back: Theme.surface, minimum: text},
            {tag: "hints in fields", fore: Theme.hint, back: Theme.surface, minimum: text},
            {tag: "hints on white", fore: Theme.hint, back: Theme.background, minimum: text},
            {tag: "links and card actions", fore: Theme.primaryStrong, back: Theme.background, minimum: text},
            {tag: "the Shared tag", fore: Theme.primaryStrong, back: Theme.primaryLight, minimum: text},
            {tag: "errors on white", fore: Theme.danger, back: Theme.background, minimum: text},
            {tag: "errors on the surface", fore: Theme.danger, back: Theme.surface, minimum: text},
            {tag: "the Yes of a dialog", fore: Theme.danger, back: Theme.background, minimum: text},
            {tag: "white on buttons", fore: testCase.white, back: Theme.primaryStrong, minimum: text},
            {tag: "white on red buttons", fore: testCase.white, back: Theme.danger, minimum: text},
            {tag: "white on Cancel", fore: testCase.white, back: Theme.textSecondary, minimum: text},
            {tag: "white on message bars", fore: testCase.white, back: Theme.text, minimum: text},
            {tag: "selected text", fore: testCase.white, back: Theme.primaryStrong, minimum: text},
            {tag: "focus ring on white", fore: Theme.focusRing, back: Theme.background, minimum: control},
            {tag: "focus ring on the surface", fore: Theme.focusRing, back: Theme.surface, minimum: control},
            {tag: "blue icons and the dial button", fore: Theme.primary, back: Theme.background, minimum: control},
            {tag: "blue icons in fields", fore: Theme.primary, back: Theme.surface, minimum: control},
            {tag: "grey icons on white", fore: Theme.grey, back: Theme.background, minimum: control},
            {tag: "grey icons in fields", fore: Theme.grey, back: Theme.surface, minimum: control},
            {tag: "white icons on the plus button", fore: testCase.white, back: Theme.primary, minimum: control},
        ];
    }

    function test_pairs(data) {
        const ratio = contrast(data.fore, data.back);
        verify(ratio >= data.minimum, `${data.tag}: ${ratio.toFixed(2)}:1, below ${data.minimum}:1`);
    }

    // The colours the product's design names exactly, whatever their contrast: the dial button's blue,
    // "Do not Disturb" in red, "Reconnecting" in orange, the switches' green and grey, the yellow of
    // "On-Hold" and "Muted".
    function test_designColoursStayAsNamed_data() {
        return [
            {tag: "dial button", colour: Theme.primary, named: "#0f93f3"},
            {tag: "Do not Disturb", colour: Theme.doNotDisturb, named: "#fd4b46"},
            {tag: "Reconnecting", colour: Theme.warning, named: "#f87720"},
            {tag: "switch on", colour: Theme.success, named: "#27b769"},
            {tag: "switch off", colour: Theme.switchOff, named: "#95a1ac"},
            {tag: "highlight", colour: Theme.highlight, named: "#fcd900"},
        ];
    }

    function test_designColoursStayAsNamed(data) {
        compare(String(data.colour), data.named);
    }

    Image {
        id: callBackground

        width: 400
        height: 662
        source: "qrc:/assets/images/background.png"
    }

    // The call screen's white texts stand on its artwork: the status line and the number (16 px) need
    // 4.5:1 on every pixel of their rows, the caller's name (24 px bold) 3:1.
    function test_whiteTextsOnTheCallScreen_data() {
        return [
            {tag: "status line", top: 80, bottom: 102, minimum: 4.5},
            {tag: "caller's name", top: 270, bottom: 300, minimum: 3},
            {tag: "number and timer", top: 300, bottom: 360, minimum: 4.5},
        ];
    }

    function test_whiteTextsOnTheCallScreen(data) {
        tryCompare(callBackground, "status", Image.Ready);
        const image = grabImage(callBackground);
        let worst = 21;
        for (let y = data.top; y < data.bottom; y += 2) {
            for (let x = 40; x < 360; x += 4)
                worst = Math.min(worst, contrast(testCase.white, image.pixel(x, y)));
        }
        verify(worst >= data.minimum, `${data.tag}: ${worst.toFixed(2)}:1, below ${data.minimum}:1`);
    }
}
