import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "MainButton"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: buttonComponent

        MainButton {
            width: 300
            text: "Sign in"
        }
    }

    SignalSpy {
        id: clicks

        signalName: "clicked"
    }

    function init() {
        failOnWarning(/.*/);
    }

    function makeButton(properties) {
        const button = createTemporaryObject(buttonComponent, testCase, properties);
        clicks.clear();
        clicks.target = button;
        return button;
    }

    function label(button) {
        return findChild(button, "label");
    }

    function test_isFiftyHighWithItsLabel() {
        const button = makeButton({});
        compare(button.height, 50);
        compare(label(button).text, "Sign in");
        compare(findChild(button, "spinner").visible, false);
        compare(button.Accessible.name, "Sign in");
    }

    function test_clickAndEnterActivate() {
        const button = makeButton({});
        mouseClick(button);
        compare(clicks.count, 1);
        button.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(clicks.count, 2);
        keyClick(Qt.Key_Space);
        compare(clicks.count, 3);
    }

    function test_loadingShowsSpinnerAndIgnoresPresses() {
        const button = makeButton({ loading: true });
        compare(label(button).text, "Loading");
        verify(findChild(button, "spinner").visible);
        compare(button.Accessible.name, "Loading");
        mouseClick(button);
        button.forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        button.activate();
        compare(clicks.count, 0);

        button.loading = false;
        compare(label(button).text, "Sign in");
        mouseClick(button);
        compare(clicks.count, 1);
    }

    function test_disabledDoesNotActivate() {
        const button = makeButton({ enabled: false });
        mouseClick(button);
        button.activate();
        compare(clicks.count, 0);
    }
}
