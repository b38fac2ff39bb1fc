import QtQuick
import Merovox.Components

// One round, flat key of the dialer's keypad.
CustomInkWell {
    id: key

    property string label

    implicitWidth: 64
    implicitHeight: 64
    accessibleName: label
    focusRadius: width / 2 + 3

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: key.pressed ? Theme.primaryLight : Theme.surface
    }

    PlainText {
        anchors.centerIn: parent
        text: key.label
        color: Theme.text
        font.pixelSize: Theme.fontHeading
        font.weight: Font.Medium
    }
}
