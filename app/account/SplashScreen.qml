import QtQuick

Rectangle {
    color: "#0F93F3"

    Text {
        anchors.centerIn: parent
        text: "Connecting you to the world!"
        color: "white"
        font.bold: true
        font.pixelSize: 18
    }
}
