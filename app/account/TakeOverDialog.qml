import QtQuick
import Merovox.Components

// The question to a member whose account is active on another device. "Force Login" asks the account
// service to log that device out and closes the question once it has; a refusal leaves it open.
DialogFrame {
    id: dialog

    property bool requesting: false

    signal forceLoginRequested

    closeButton: false
    accessibleName: "You have signed-in from another device!"

    Column {
        width: dialog.availableWidth
        spacing: 14

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/wornning.png"
            width: 56
            height: 56
            fillMode: Image.PreserveAspectFit
        }

        PlainText {
            width: parent.width
            text: "You have signed-in from another device!"
            color: Theme.text
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainText {
            width: parent.width
            text: "Do you want to login from this device?"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            topPadding: 6

            DialogButton {
                text: "Cancel"
                onClicked: dialog.close()
            }

            DialogButton {
                text: "Force Login"
                color: Theme.danger
                enabled: !dialog.requesting
                onClicked: dialog.forceLoginRequested()
            }
        }
    }
}
