import QtQuick
import Merovox.Components
import Merovox.Account

// The update prompt. "Update" opens the download page and leaves the prompt open; only a prompt that does
// not force the update has the close cross.
DialogFrame {
    id: dialog

    required property UpdateCheck check
    property string text
    property bool forceUpdate: false
    property url appUrl

    closeButton: !forceUpdate
    dismissible: false
    lightBarrier: true
    accessibleName: text

    Column {
        width: dialog.availableWidth
        spacing: 18

        Row {
            width: parent.width
            spacing: 14

            Image {
                id: picture

                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/icons/newUpdate.png"
                width: 40
                height: 40
                fillMode: Image.PreserveAspectFit
            }

            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - picture.width - parent.spacing
                text: dialog.text
                color: Theme.text
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                wrapMode: Text.WordWrap

                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        DialogButton {
            width: parent.width
            text: "Update"
            onClicked: dialog.check.openDownloadPage(dialog.appUrl)
        }
    }
}
