import QtQuick
import QtQuick.Controls.Basic

// The confirmation dialog: a picture beside a question in bold and a red "Yes" at the bottom right. "Yes"
// closes the dialog and then emits `confirmed`; the cross or a tap outside only closes it.
DialogFrame {
    id: dialog

    property url picture
    property string message

    signal confirmed

    accessibleName: message

    Column {
        width: dialog.availableWidth
        spacing: 20

        Row {
            width: parent.width
            spacing: 16

            Image {
                id: picture

                anchors.verticalCenter: parent.verticalCenter
                source: dialog.picture
                width: Math.min(implicitWidth, 48)
                height: Math.min(implicitHeight, 48)
                fillMode: Image.PreserveAspectFit
            }

            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - picture.width - parent.spacing
                text: dialog.message
                color: Theme.text
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                wrapMode: Text.WordWrap

                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Button {
            id: yes

            objectName: "yesButton"
            anchors.right: parent.right
            text: "Yes"
            flat: true
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            Accessible.onPressAction: yes.clicked()
            Keys.onReturnPressed: yes.clicked()
            Keys.onEnterPressed: yes.clicked()

            contentItem: PlainText {
                text: yes.text
                font: yes.font
                color: Theme.danger
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 72
                implicitHeight: 40
                radius: 8
                color: yes.down ? "#FFE3E2" : yes.hovered ? "#FFF1F0" : "transparent"

                FocusRing {
                    radius: parent.radius + 3
                    shown: yes.visualFocus
                }
            }

            onClicked: {
                dialog.close();
                dialog.confirmed();
            }
        }
    }
}
