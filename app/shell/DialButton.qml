import QtQuick
import Merovox.Components

// The round button docked on the bottom bar: a white circle with a light blue ring around the button, which
// shows the dial picture while the dialer is shown and the keypad picture otherwise; blue while connected,
// dark blue at half opacity while not (it works either way).
CustomInkWell {
    id: button

    property bool dialerShown
    property bool connected: true
    readonly property url picture: dialerShown ? "qrc:/assets/icons/dialer.png" : "qrc:/assets/icons/dial-pad.png"
    readonly property color fill: connected ? Theme.primary : Theme.text

    implicitWidth: 70
    implicitHeight: 70
    accessibleName: dialerShown ? "Dial" : "Open the dialer"
    focusRadius: width / 2 + 3

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "white"
        border.width: 3
        border.color: Theme.primaryRing
    }

    Rectangle {
        objectName: "dialFace"
        anchors.centerIn: parent
        width: 56
        height: 56
        radius: width / 2
        color: button.fill
        opacity: button.connected ? (button.pressed ? 0.8 : 1) : 0.5

        TintedIcon {
            anchors.centerIn: parent
            width: 28
            height: 28
            source: button.picture
            color: "white"
        }
    }
}
