import QtQuick
import Merovox.Components

// The splash screen's notice that the account service cannot be reached. "Ok" runs the whole start again;
// "Cancel", a tap outside or Escape only close it.
DialogFrame {
    id: dialog

    property string title
    property string text

    signal retry

    closeButton: false
    accessibleName: title

    Column {
        width: dialog.availableWidth
        spacing: 12

        PlainText {
            width: parent.width
            text: dialog.title
            color: Theme.text
            font.pixelSize: Theme.fontTitle + 2
            font.weight: Font.Bold
            wrapMode: Text.WordWrap

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainText {
            width: parent.width
            visible: dialog.text.trim().length > 0
            text: dialog.text
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody
            wrapMode: Text.WordWrap

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            anchors.right: parent.right
            spacing: 12
            topPadding: 8

            DialogButton {
                text: "Cancel"
                color: Theme.textSecondary
                onClicked: dialog.close()
            }

            DialogButton {
                text: "Ok"
                onClicked: {
                    dialog.close();
                    dialog.retry();
                }
            }
        }
    }
}
