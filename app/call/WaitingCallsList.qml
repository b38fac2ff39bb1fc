import QtQuick
import Merovox.Components
import Merovox.Phone
import Merovox.Call

// The calls waiting behind this one, over the top of the call screen: name and number, how long the row
// has been shown (up to three minutes), and a take and a reject button for each; while the call on screen is
// connected, a waiting call can also be answered as a consultation, the call on screen held.
Column {
    id: list

    required property CallScreenController controller

    spacing: 6
    visible: CallController.count > 0

    Repeater {
        model: CallController

        delegate: Rectangle {
            id: row

            required property int index
            required property string number
            required property string displayName
            // Counts up for the three minutes after the row appears, then stays.
            property real shownSeconds

            NumberAnimation on shownSeconds {
                from: 0
                to: 180
                duration: 180000
            }

            width: list.width
            height: 56
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.18)

            Accessible.role: Accessible.ListItem
            Accessible.name: caller.text + " " + count.text

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: buttons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                PlainText {
                    id: caller

                    width: parent.width
                    text: list.controller.nameFor(row.number, row.displayName.length > 0 ? row.displayName : row.number)
                          + "(" + row.number + ")"
                    color: "white"
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }

                PlainText {
                    id: count

                    text: CallTexts.waitingTime(Math.floor(row.shownSeconds))
                    color: "white"
                    font.pixelSize: Theme.fontSmall
                }
            }

            Row {
                id: buttons

                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                IconButton {
                    objectName: "consultWaiting" + row.index
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !list.controller.ringing && !list.controller.consultation.active
                    iconSize: 30
                    source: "qrc:/assets/icons/pause-circle.png"
                    tint: "white"
                    focusColor: "white"
                    accessibleName: "Consult call " + row.number
                    onTapped: list.controller.consultation.consultWaiting(CallController.callAt(row.index))
                }

                CallDisc {
                    objectName: "takeWaiting" + row.index
                    diameter: 38
                    color: Theme.primary
                    source: "qrc:/assets/images/call-2-2.png"
                    accessibleName: "Take call " + row.number
                    onTapped: list.controller.takeWaiting(row.index)
                }

                CallDisc {
                    objectName: "rejectWaiting" + row.index
                    diameter: 38
                    color: Theme.danger
                    source: "qrc:/assets/images/call-1-2.png"
                    accessibleName: "Reject call " + row.number
                    onTapped: list.controller.rejectWaiting(row.index)
                }
            }
        }
    }
}
