import QtQuick
import QtQuick.Controls.Basic

// A field of the contact editor: a centred single-line input with `hint` as its label. While `required`
// is on, the error "Required" stands under it.
Item {
    id: contactField

    property string hint
    property bool required: false
    property alias text: input.text
    property alias input: input

    implicitWidth: 320
    implicitHeight: input.height + (error.visible ? error.anchors.topMargin + error.implicitHeight : 0)

    TextField {
        id: input

        width: parent.width
        implicitHeight: 46
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        placeholderText: contactField.hint
        placeholderTextColor: Theme.hint
        color: Theme.text
        selectionColor: Theme.primary
        selectedTextColor: "white"
        font.pixelSize: Theme.fontBody
        selectByMouse: true
        leftPadding: 12
        rightPadding: 12

        Accessible.name: contactField.hint

        background: Rectangle {
            radius: Theme.radius
            color: Theme.surface
            border.width: input.activeFocus || contactField.required ? 2 : 1
            border.color: contactField.required ? Theme.danger : input.activeFocus ? Theme.primary : Theme.border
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
