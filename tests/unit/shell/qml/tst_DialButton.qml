import QtQuick
import QtTest
import Merovox.Shell

TestCase {
    id: testCase

    name: "DialButton"
    width: 100
    height: 100
    visible: true
    when: windowShown

    Component {
        id: buttonComponent

        DialButton {}
    }

    function test_look_data() {
        return [
            { tag: "dialer, connected", dialer: true, connected: true, picture: "dialer.png", dark: false },
            { tag: "dialer, offline", dialer: true, connected: false, picture: "dialer.png", dark: true },
            { tag: "contacts, connected", dialer: false, connected: true, picture: "dial-pad.png", dark: false },
            { tag: "history, offline", dialer: false, connected: false, picture: "dial-pad.png", dark: true }
        ];
    }

    function test_look(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { dialerShown: data.dialer, connected: data.connected });
        verify(String(button.picture).endsWith("/assets/icons/" + data.picture));
        const face = findChild(button, "dialFace");
        compare(Qt.colorEqual(face.color, "#0F93F3"), !data.dark);
        compare(face.opacity, data.dark ? 0.5 : 1);
        // It can be pressed either way.
        const taps = createTemporaryObject(spyComponent, testCase, { target: button });
        mouseClick(button);
        compare(taps.count, 1);
    }

    Component {
        id: spyComponent

        SignalSpy { signalName: "tapped" }
    }
}
