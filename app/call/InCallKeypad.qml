import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Merovox.Components
import Merovox.Call

// The in-call keypad, a sheet from the bottom of the window: a close cross, the digits sent so far, a
// backspace (a long press clears), the twelve keys, each sending its tone, and Hang up, which the sheet
// covers on the call screen.
Popup {
    id: sheet

    required property CallScreenController controller

    parent: T.Overlay.overlay
    width: parent ? parent.width : 400
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: field.forceActiveFocus()

    readonly property FocusReturn focusReturn: FocusReturn {
        popup: sheet
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0.078, 0.145, 0.29, 0.35)
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 662; duration: 160 }
    }

    background: Rectangle {
        Accessible.role: Accessible.Dialog
        Accessible.name: "Keypad"

        radius: 20
        color: Theme.background
    }

    Column {
        width: sheet.availableWidth
        spacing: 14

        Item {
            width: parent.width
            height: 44

            TextInput {
                id: field

                objectName: "keypadField"
                anchors.fill: parent
                anchors.leftMargin: 40
                anchors.rightMargin: 40
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                text: sheet.controller.keypad.text
                color: Theme.text
                font.pixelSize: 26
                cursorVisible: false
                cursorDelegate: Item {}
                validator: RegularExpressionValidator { regularExpression: /[0-9*#]*/ }
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: sheet.controller.keypad.text = text

                Accessible.role: Accessible.EditableText
                Accessible.name: "Please dial a number"

                PlainText {
                    anchors.centerIn: parent
                    visible: field.text.length === 0
                    text: "Please dial a number"
                    color: Theme.hint
                    font.pixelSize: Theme.fontBody
                }
            }

            IconButton {
                objectName: "keypadClose"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                iconSize: 18
                source: "qrc:/assets/icons/close.png"
                tint: Theme.textSecondary
                accessibleName: "Close"
                onTapped: sheet.close()
            }

            IconButton {
                objectName: "keypadBackspace"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/icons/backspace.png"
                tint: Theme.textSecondary
                longPressEnabled: true
                accessibleName: "Backspace"
                onTapped: {
                    field.forceActiveFocus();
                    sheet.controller.keypad.deleteLastDigit();
                }
                onLongPressed: sheet.controller.keypad.clearDigits()
            }
        }

        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            columnSpacing: 34
            rowSpacing: 12

            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]

                delegate: CustomInkWell {
                    id: key

                    required property string modelData

                    objectName: "key" + modelData
                    width: 64
                    height: 64
                    accessibleName: modelData
                    onTapped: sheet.controller.keypad.pressKey(modelData)

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: key.pressed ? Theme.primaryRing : Theme.primaryLight
                        border.width: key.activeFocus ? 2 : 0
                        border.color: Theme.primary
                    }

                    PlainText {
                        anchors.centerIn: parent
                        text: key.modelData
                        color: Theme.text
                        font.pixelSize: 24
                        font.weight: Font.Medium
                    }
                }
            }
        }

        CallDisc {
            objectName: "keypadHangUp"
            anchors.horizontalCenter: parent.horizontalCenter
            diameter: 56
            source: "qrc:/assets/images/call-1-2.png"
            color: Theme.danger
            accessibleName: "Hang up"
            onTapped: sheet.controller.hangUp()
        }
    }
}
