import QtQuick
import QtQuick.Controls.Basic

// A field of the contact editor: a centred single-line input with `hint` as its label. The hint stands
// in the empty field and moves above it, as a small label, once the field has the focus or a text. Out of
// focus, a text too long for the field shows its start. While `required` is on, the error "Required"
// stands under it.
Item {
    id: contactField

    property string hint
    property bool required: false
    property alias text: input.text
    property alias input: input
    readonly property bool labelShown: input.activeFocus || input.length > 0

    implicitWidth: 320
    implicitHeight: input.y + input.height
                    + (error.visible ? error.anchors.topMargin + error.implicitHeight : 0)

    PlainText {
        id: label

        objectName: "fieldLabel"
        x: 12
        width: parent.width - 24
        text: contactField.hint
        opacity: contactField.labelShown ? 1 : 0
        color: input.activeFocus ? Theme.focusRing : Theme.textSecondary
        font.pixelSize: Theme.fontSmall
        elide: Text.ElideRight

        Behavior on opacity {
            NumberAnimation { duration: 120 }
        }
    }

    TextField {
        id: input

        // Out of focus the caret waits at the start, so the field shows where a long text begins.
        function showStart() {
            if (!activeFocus)
                cursorPosition = 0;
        }

        y: label.implicitHeight + 4
        width: parent.width
        implicitHeight: 46
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        placeholderText: contactField.hint
        placeholderTextColor: Theme.hint
        color: Theme.text
        selectionColor: Theme.primaryStrong
        selectedTextColor: "white"
        font.pixelSize: Theme.fontBody
        selectByMouse: true
        leftPadding: 12
        rightPadding: 12
        onTextChanged: showStart()
        onActiveFocusChanged: showStart()

        Accessible.name: contactField.hint

        background: Rectangle {
            radius: Theme.radius
            color: Theme.surface
            border.width: input.activeFocus || contactField.required ? 2 : 1
            border.color: contactField.required ? Theme.danger : input.activeFocus ? Theme.focusRing : Theme.border
        }
    }

    PlainText {
        id: error

        objectName: "requiredText"
        anchors.top: input.bottom
        anchors.topMargin: 4
        width: parent.width
        visible: contactField.required
        text: qsTr("Required")
        color: Theme.danger
        font.pixelSize: Theme.fontSmall
        horizontalAlignment: Text.AlignHCenter

        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
