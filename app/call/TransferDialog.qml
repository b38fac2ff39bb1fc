import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Call

// The transfer search: a name or a number over the company's extensions. A row opens the confirmation; with
// no match a number can be transferred to as typed.
DialogFrame {
    id: dialog

    signal extensionChosen
    signal numberChosen(string number)
    signal consultNumberChosen(string number)

    implicitWidth: 375
    height: TransferSearch.hasQuery ? 332 : 200
    accessibleName: "Transfer"

    onOpened: {
        search.text = "";
        search.forceActiveFocus();
    }

    Item {
        anchors.fill: parent

        Column {
            id: head

            width: parent.width
            spacing: 12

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

            TextField {
                id: search

                objectName: "transferSearch"
                width: parent.width
                height: 44
                placeholderText: "Type a name or number"
                font.pixelSize: Theme.fontBody
                color: Theme.text
                leftPadding: 12
                background: Rectangle {
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: search.activeFocus ? Theme.primary : Theme.border
                }
                onTextChanged: TransferSearch.onChanged(text)

                Accessible.role: Accessible.EditableText
                Accessible.name: "Type a name or number"
            }
        }

        ListView {
            objectName: "transferResults"
            anchors.top: head.bottom
            anchors.topMargin: 10
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            spacing: 6
            visible: TransferSearch.count > 0
            model: TransferSearch

            delegate: TransferCard {
                required property int index
                required property string name
                required property string extension

                width: ListView.view.width
                memberName: name
                memberExtension: extension
                onTapped: {
                    TransferSearch.select(index);
                    dialog.extensionChosen();
                }
            }
        }

        // No match for a number: offer it as typed.
        Column {
            objectName: "numberPanel"
            anchors.top: head.bottom
            anchors.topMargin: 18
            width: parent.width
            spacing: 8
            visible: TransferSearch.hasQuery && TransferSearch.count === 0 && TransferSearch.queryIsNumeric

            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Can’t find any contact with this number!"
                color: Theme.text
                font.pixelSize: Theme.fontBody

                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Transfer the call to this number anyway?"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBody

                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item { width: 1; height: 8 }

            Row {
                width: parent.width
                spacing: 10

                MainButton {
                    objectName: "consultNumberButton"
                    width: (parent.width - parent.spacing) / 2
                    text: "Consult"
                    color: Theme.primaryPressed
                    onClicked: {
                        const number = TransferSearch.typedNumberTarget();
                        if (number.length === 0)
                            return;
                        dialog.consultNumberChosen(number);
                        dialog.close();
                    }
                }

                MainButton {
                    objectName: "transferNumberButton"
                    width: (parent.width - parent.spacing) / 2
                    text: "Transfer"
                    onClicked: {
                        const number = TransferSearch.typedNumberTarget();
                        if (number.length === 0)
                            return;
                        dialog.numberChosen(number);
                        dialog.close();
                    }
                }
            }
        }

        // No match for a name.
        Column {
            objectName: "namePanel"
            anchors.top: head.bottom
            anchors.topMargin: 18
            width: parent.width
            spacing: 10
            visible: TransferSearch.hasQuery && TransferSearch.count === 0 && !TransferSearch.queryIsNumeric

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 80
                height: 80
                source: "qrc:/assets/images/user.png"
            }

            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Can’t find any contact with this name!"
                color: Theme.text
                font.pixelSize: Theme.fontBody

                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
