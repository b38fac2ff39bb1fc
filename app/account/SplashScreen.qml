import QtQuick
import Merovox.Components

// The first screen of every start: the pulsing logo on the blue background while the program connects.
Item {
    id: splash

    Accessible.role: Accessible.Pane
    Accessible.name: caption.text

    Image {
        anchors.fill: parent
        source: "qrc:/assets/images/background.png"
        fillMode: Image.PreserveAspectCrop
    }

    Column {
        anchors.centerIn: parent
        spacing: 28

        ProfileImage {
            anchors.horizontalCenter: parent.horizontalCenter
            splash: true
            source: "qrc:/assets/images/logo.png"
        }

        Text {
            id: caption

            anchors.horizontalCenter: parent.horizontalCenter
            text: "Connecting you to the world!"
            color: "white"
            font.pixelSize: 18
            font.weight: Font.Bold

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
