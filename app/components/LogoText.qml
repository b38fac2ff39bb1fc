import QtQuick

// The product logo followed by "Merovox Phone", dark (on white) or white (on the blue screens).
Row {
    id: logoText

    property bool light: false
    property int logoSize: 26

    spacing: 8

    Accessible.role: Accessible.StaticText
    Accessible.name: name.text

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: logoText.logoSize
        height: logoText.logoSize
        source: "qrc:/assets/images/logo.png"
        smooth: true
        mipmap: true
    }

    PlainText {
        id: name

        anchors.verticalCenter: parent.verticalCenter
        text: "Merovox Phone"
        color: logoText.light ? "white" : Theme.text
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Bold
    }
}
