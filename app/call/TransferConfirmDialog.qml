import QtQuick
import Merovox.Components
import Merovox.Call

// The confirmation of a transfer to the chosen extension: at once, or after consulting the extension.
DialogFrame {
    id: dialog

    signal confirmed(string extension)
    signal consultChosen(string extension)

    implicitWidth: 375
    height: 332
    accessibleName: "Transfer"

    Column {
        width: parent.width
        spacing: 18

        PlainText {
            width: parent.width
            text: "Transfer"
            color: Theme.text
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter

            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            width: parent.width
            height: 150
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border

            Column {
                anchors.centerIn: parent
                spacing: 8

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    source: "qrc:/assets/images/User3.png"
                }

                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: TransferSearch.selectedName
                    color: Theme.text
                    font.pixelSize: Theme.fontTitle
                    font.weight: Font.Bold

                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Extension " + TransferSearch.selectedExtension + " "
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBody

                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Row {
            width: parent.width
            spacing: 10

            MainButton {
                objectName: "consultButton"
                width: (parent.width - parent.spacing) / 2
                text: "Consult"
                color: Theme.primaryPressed
                onClicked: {
                    dialog.consultChosen(TransferSearch.selectedExtension);
                    dialog.close();
                }
            }

            MainButton {
                objectName: "confirmTransferButton"
                width: (parent.width - parent.spacing) / 2
                text: "Transfer"
                onClicked: {
                    dialog.confirmed(TransferSearch.selectedExtension);
                    dialog.close();
                }
            }
        }
    }
}
