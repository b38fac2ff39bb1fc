import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "ContactTextField"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: fieldComponent

        ContactTextField {
            width: 320
            hint: "First Name"
        }
    }

    function init() {
        failOnWarning(/.*/);
    }

    function test_requiredShowsTheErrorUnderTheField() {
        const field = createTemporaryObject(fieldComponent, testCase);
        const error = findChild(field, "requiredText");
        verify(!error.visible);
        const plainHeight = field.height;
        field.required = true;
        verify(error.visible);
        compare(error.text, "Required");
        verify(field.height > plainHeight);
        verify(error.y >= field.input.height);
    }

    function test_textIsCentredAndBound() {
        const field = createTemporaryObject(fieldComponent, testCase);
        compare(field.input.horizontalAlignment, TextInput.AlignHCenter);
        compare(field.input.placeholderText, "First Name");
        mouseClick(field.input);
        keyClick("K");
        compare(field.text, "K");
        field.text = "Kim";
        compare(field.input.text, "Kim");
    }
    // The label above the field shows whenever the hint inside it cannot: with a text, or with the focus.
    function test_labelStaysOnceTheFieldIsFilled_data() {
        return [
            {tag: "empty", text: "", focused: false, label: false},
            {tag: "empty, focused", text: "", focused: true, label: true},
            {tag: "filled", text: "Kim", focused: false, label: true},
            {tag: "filled, focused", text: "Kim", focused: true, label: true},
        ];
    }

    function test_labelStaysOnceTheFieldIsFilled(data) {
        const field = createTemporaryObject(fieldComponent, testCase, {text: data.text});
        if (data.focused)
            field.input.forceActiveFocus();
        const label = findChild(field, "fieldLabel");
        compare(label.text, "First Name");
        tryCompare(label, "opacity", data.label ? 1 : 0);
        verify(label.y + label.height <= field.input.y);
    }

    function firstVisibleCharacter(field) {
        const input = field.input;
        return input.positionAt(input.leftPadding + 1, input.height / 2);
    }

    // A text longer than the field shows its start whenever the field is not being edited: when it is
    // filled in, and after the member typed at its end and moved on.
    function test_longTextShowsItsStart() {
        const longName = "Very Long Company Name Incorporated of Somewhere Far Away";
        const field = createTemporaryObject(fieldComponent, testCase, {text: longName});
        const other = createTemporaryObject(fieldComponent, testCase, {y: 100});
        verify(field.input.contentWidth > field.input.width);
        compare(firstVisibleCharacter(field), 0);

        mouseClick(field.input);
        field.input.cursorPosition = field.input.length;
        keyClick("X");
        verify(firstVisibleCharacter(field) > 0);
        mouseClick(other.input);
        verify(!field.input.activeFocus);
        compare(firstVisibleCharacter(field), 0);
        compare(field.text, longName + "X");
    }
}
