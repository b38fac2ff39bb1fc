import QtQuick

// A small busy indicator: a ring of dots that fade around the circle.
Item {
    id: spinner

    property color color: Theme.primary
    property bool running: visible

    implicitWidth: 20
    implicitHeight: 20

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Busy")

    Item {
        id: ring

        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 4
                readonly property real dot: ring.width * 0.2

                width: dot
                height: dot
                radius: dot / 2
                color: spinner.color
                opacity: 0.25 + 0.75 * (index / 7)
                x: ring.width / 2 + (ring.width / 2 - dot / 2) * Math.sin(angle) - dot / 2
                y: ring.height / 2 - (ring.height / 2 - dot / 2) * Math.cos(angle) - dot / 2
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
