import QtQuick
import Merovox.Components
import Merovox.Contacts

// One call of the history: its picture, the caller's name (or number) over the date, the outcome label and
// the time of day. Expanded, it shows "Call" and, when no contact has the number, "Add".
Rectangle {
    id: card

    required property string displayName
    required property string phoneNumber
    required property string picture
    required property string pictureDescription
    required property string statusLabel
    required property string dateText
    required property string timeText
    required property bool hasContact
    property bool expanded: false

    signal tapped
    signal callClicked
    signal addClicked

    implicitWidth: 360
    implicitHeight: 64 + (expanded ? actions.height : 0)
    radius: Theme.radius
    color: Theme.background
    border.color: expanded ? Theme.primaryRing : Theme.border
    clip: true

    Behavior on implicitHeight {
        NumberAnimation { duration: 150 }
    }

    CustomInkWell {
        objectName: "cardRow"
        width: parent.width
        height: 64
        accessibleName: card.displayName + " " + card.timeText
        accessibleDescription: card.statusLabel.length > 0 ? card.pictureDescription + ", " + card.statusLabel
                                                            : card.pictureDescription
        onTapped: card.tapped()

        Image {
            id: statusPicture

            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            source: card.picture
            fillMode: Image.PreserveAspectFit
        }

        Column {
            anchors.left: statusPicture.right
            anchors.leftMargin: 12
            anchors.right: end.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            PlainText {
                width: parent.width
                text: card.displayName
                color: Theme.text
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            PlainText {
                width: parent.width
                text: card.dateText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
            }
        }

        Row {
            id: end

            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.statusLabel.length > 0
                text: card.statusLabel
                color: Theme.textSecondary
                font.pixelSize: Theme.fontCaption
                font.weight: Font.DemiBold
            }

            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.timeText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
            }
        }
    }

    CardActions {
        id: actions

        y: 64
        width: parent.width
        visible: card.expanded
        secondVisible: !card.hasContact
        secondText: "Add"
        secondIcon: "qrc:/assets/icons/plus.png"
        onFirstClicked: card.callClicked()
        onSecondClicked: card.addClicked()
    }
}
