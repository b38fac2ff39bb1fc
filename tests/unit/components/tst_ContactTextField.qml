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
}
