import QtQuick
import Merovox.Components

// A 52 × 26 switch: green with "ON" when on, grey with "OFF" when off; a tap flips it.
CustomInkWell {
    id: control

    property bool checked

    signal toggled(bool checked)

    function flip() {
        control.toggled(!control.checked);
    }

    implicitWidth: 52
    implicitHeight: 26
    focusRadius: height / 2 + 3
    onTapped: control.flip()

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: control.checked
    Accessible.onToggleAction: control.flip()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.checked ? Theme.success : Theme.switchOff

        PlainText {
            x: control.checked ? 8 : parent.width - width - 8
            anchors.verticalCenter: parent.verticalCenter
            text: control.checked ? "ON" : "OFF"
            color: "white"
            font.pixelSize: Theme.fontCaption
            font.weight: Font.Bold
        }

        Rectangle {
            x: control.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: "white"
        }
    }
}
