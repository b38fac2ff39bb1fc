import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "MainTextField"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: fieldComponent

        MainTextField {
            width: 320
        }
    }

    SignalSpy {
        id: changes

        signalName: "changed"
    }

    SignalSpy {
        id: submits

        signalName: "submitted"
    }

    function init() {
        failOnWarning(/.*/);
    }

    function makeField(properties) {
        const field = createTemporaryObject(fieldComponent, testCase, properties);
        changes.clear();
        changes.target = field;
        submits.clear();
        submits.target = field;
        return field;
    }

    function test_typingEmitsChangedAndEnterSubmits_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter }
        ];
    }

    function test_typingEmitsChangedAndEnterSubmits(data) {
        const field = makeField({ hint: "Email Address", keyboard: "email" });
        mouseClick(field);
        keyClick("a");
        keyClick("@");
        compare(changes.count, 2);
        compare(changes.signalArguments[1][0], "a@");
        keyClick(data.key);
        compare(submits.count, 1);
        compare(submits.signalArguments[0][0], "a@");
        compare(field.Accessible.name, "Email Address");
    }

    function test_textSetByTheProgramIsNotAnEdit() {
        const field = makeField({});
        field.text = "set";
        compare(changes.count, 0);
    }

    function test_keyboardKinds_data() {
        return [
            { tag: "text", keyboard: "text", echo: TextInput.Normal, eye: false },
            { tag: "email", keyboard: "email", echo: TextInput.Normal, eye: false },
            { tag: "number", keyboard: "number", echo: TextInput.Normal, eye: false },
            { tag: "password", keyboard: "password", echo: TextInput.Password, eye: true }
        ];
    }

    function test_keyboardKinds(data) {
        const field = makeField({ keyboard: data.keyboard });
        compare(field.echoMode, data.echo);
        compare(findChild(field, "eyeToggle").visible, data.eye);
    }

    function test_eyeTogglesThePassword() {
        const field = makeField({ keyboard: "password", text: "secret" });
        const eye = findChild(field, "eyeToggle");
        compare(field.passwordCharacter, "•");
        compare(eye.Accessible.name, "Show password");
        mouseClick(eye);
        compare(field.echoMode, TextInput.Normal);
        compare(eye.Accessible.name, "Hide password");
        mouseClick(eye);
        compare(field.echoMode, TextInput.Password);
        compare(field.text, "secret");
    }

    function test_searchSymbolMakesRoomInFront() {
        const plain = makeField({});
        const search = makeField({ searchSymbol: true });
        verify(findChild(search, "searchSymbol").visible);
        verify(!findChild(plain, "searchSymbol").visible);
        verify(search.leftPadding > plain.leftPadding);
    }
}
