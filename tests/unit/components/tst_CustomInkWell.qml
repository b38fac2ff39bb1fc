import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "CustomInkWell"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: inkWellComponent

        CustomInkWell {
            width: 100
            height: 40
            accessibleName: "Backspace"
        }
    }

    SignalSpy {
        id: taps

        signalName: "tapped"
    }

    SignalSpy {
        id: longPresses

        signalName: "longPressed"
    }

    SignalSpy {
        id: holds

        signalName: "pressAndHold"
    }

    function init() {
        failOnWarning(/.*/);
    }

    function makeInkWell(properties) {
        const inkWell = createTemporaryObject(inkWellComponent, testCase, properties);
        taps.clear();
        taps.target = inkWell;
        longPresses.clear();
        longPresses.target = inkWell;
        holds.clear();
        holds.target = inkWell;
        return inkWell;
    }

    function test_tapAndKeys() {
        const inkWell = makeInkWell({});
        mouseClick(inkWell);
        compare(taps.count, 1);
        inkWell.forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        compare(taps.count, 3);
        compare(inkWell.Accessible.name, "Backspace");
        compare(inkWell.Accessible.role, Accessible.Button);
    }

    function test_longPress_data() {
        return [
            { tag: "with a long-press action", enabled: true, taps: 0, longPresses: 1 },
            { tag: "without one, a long press is a tap", enabled: false, taps: 1, longPresses: 0 }
        ];
    }

    function test_longPress(data) {
        const inkWell = makeInkWell({ longPressEnabled: data.enabled, pressAndHoldInterval: 50 });
        mousePress(inkWell);
        tryCompare(holds, "count", 1);
        mouseRelease(inkWell);
        compare(longPresses.count, data.longPresses);
        compare(taps.count, data.taps);
    }

    function test_disabledDoesNothing() {
        const inkWell = makeInkWell({ enabled: false });
        mouseClick(inkWell);
        inkWell.activate();
        compare(taps.count, 0);
    }
}
