import QtQuick
import Merovox.Components

// The top bar of every home page: the connection strip, then a band with the page title at the left and,
// at the right, either the page's own `actions` or the settings, volume and sign-out icons.
Item {
    id: appBar

    property string title
    property bool connected: true
    property string fullName
    property bool dnd: false
    property bool volumeActive: false
    // Off on the page that the icon leads to: the icon is then drawn in its active form and does nothing.
    property bool settingsEnabled: true
    property bool volumeEnabled: true
    property alias actions: pageActions.children
    property alias header: header

    signal settingsClicked
    signal volumeClicked
    signal signOutClicked

    implicitWidth: 400
    implicitHeight: header.height + band.height

    Header {
        id: header

        width: parent.width
        status: appBar.connected ? HeaderStatus.Online : HeaderStatus.Offline
        fullName: appBar.fullName
        dnd: appBar.dnd
    }

    Item {
        id: band

        anchors.top: header.bottom
        width: parent.width
        height: 55

        Image {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 50
            source: "qrc:/assets/images/appBar.png"
            fillMode: Image.Stretch
        }

        PlainText {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: icons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: appBar.title
            color: Theme.text
            opacity: 0.8
            font.pixelSize: 16
            font.weight: Font.Bold
            elide: Text.ElideRight

            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Row {
            id: icons

            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Row {
                id: pageActions

                spacing: 16
                visible: children.length > 0
            }

            IconButton {
                objectName: "settingsIcon"
                visible: pageActions.children.length === 0
                source: appBar.settingsEnabled ? "qrc:/assets/icons/settingsunActive.png"
                                               : "qrc:/assets/icons/settingsActive.png"
                accessibleName: qsTr("Settings")
                onTapped: if (appBar.settingsEnabled) appBar.settingsClicked()
            }

            IconButton {
                objectName: "volumeIcon"
                visible: pageActions.children.length === 0
                source: appBar.volumeActive ? "qrc:/assets/icons/volumeActeive.png"
                                            : "qrc:/assets/icons/volumeunactives.jpg"
                accessibleName: qsTr("Audio devices")
                onTapped: if (appBar.volumeEnabled) appBar.volumeClicked()
            }

            IconButton {
                objectName: "signOutIcon"
                visible: pageActions.children.length === 0
                source: "qrc:/assets/icons/power-off.png"
                accessibleName: qsTr("Sign out")
                onTapped: appBar.signOutClicked()
            }
        }
    }
}
