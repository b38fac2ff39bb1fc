import QtQuick
import Merovox.Components

// A round call button: a coloured disc with a picture (answer, decline, hang up, take, reject).
CustomInkWell {
    id: disc

    property url source
    property color color: Theme.danger
    property int diameter: 64

    implicitWidth: diameter
    implicitHeight: diameter
    focusRadius: width / 2 + 3

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: disc.color
        opacity: disc.pressed ? 0.8 : 1
        border.width: disc.activeFocus ? 3 : 0
        border.color: "white"

        Image {
            anchors.centerIn: parent
            width: parent.width * 0.5
            height: width
            source: disc.source
            sourceSize.width: width
            sourceSize.height: height
        }
    }
}
