import QtQuick
import Merovox.Components

// One entry of the address book: the picture of its kind, the name over the number (and, for a colleague,
// the state of their line), the company in italics and, for a contact shared with the team, the "Shared"
// tag. Expanded, it shows "Call" and, on the
// user's own contacts, "Edit".
Rectangle {
    id: card

    required property string displayName
    required property string phoneNumber
    required property var companyName
    required property string picture
    required property bool sharedTag
    required property bool owned
    property bool expanded: false

    signal tapped
    signal callClicked
    signal editClicked

    // Two parts of the card's description for a screen reader, either of which may be empty.
    function describedWith(first: string, second: string): string {
        return first.length === 0 ? second : (second.length === 0 ? first : first + ", " + second);
    }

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
        accessibleName: card.describedWith(card.displayName, lineBadge.visible ? lineBadge.stateText : "")
        accessibleDescription: card.describedWith(card.describedWith(card.phoneNumber, company.text),
                                                  tag.visible ? tagText.text : "")
        onTapped: card.tapped()

        Image {
            id: kindPicture

            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            source: card.picture
            fillMode: Image.PreserveAspectFit
        }

        Column {
            id: names

            anchors.left: kindPicture.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(Math.max(nameText.implicitWidth,
                                     numberText.implicitWidth + (lineBadge.visible ? lineBadge.implicitWidth + 8 : 0)),
                            parent.width - kindPicture.width - 40 - (company.visible ? 70 : 0)
                            - (tag.visible ? tag.width + 8 : 0))
            spacing: 3

            PlainText {
                id: nameText

                width: parent.width
                text: card.displayName
                color: Theme.text
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            Row {
                width: parent.width
                spacing: 8

                PlainText {
                    id: numberText

                    width: Math.min(implicitWidth, parent.width - (lineBadge.visible ? lineBadge.width + 8 : 0))
                    text: card.phoneNumber
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                    elide: Text.ElideRight
                }

                LineStateBadge {
                    id: lineBadge

                    anchors.verticalCenter: parent.verticalCenter
                    number: card.phoneNumber
                }
            }
        }

        PlainText {
            id: company

            anchors.left: names.right
            anchors.leftMargin: 10
            anchors.right: tag.visible ? tag.left : parent.right
            anchors.rightMargin: tag.visible ? 8 : 14
            anchors.verticalCenter: parent.verticalCenter
            visible: typeof card.companyName === "string"
            text: visible ? card.companyName : ""
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
            font.italic: true
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
        }

        Rectangle {
            id: tag

            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: card.sharedTag
            width: tagText.implicitWidth + 14
            height: 20
            radius: 10
            color: Theme.primaryLight

            PlainText {
                id: tagText

                anchors.centerIn: parent
                text: "Shared"
                color: Theme.primaryStrong
                font.pixelSize: Theme.fontCaption
                font.weight: Font.DemiBold
            }
        }
    }

    CardActions {
        id: actions

        y: 64
        width: parent.width
        visible: card.expanded
        secondVisible: card.owned
        secondText: "Edit"
        secondIcon: "qrc:/assets/icons/edit.png"
        onFirstClicked: card.callClicked()
        onSecondClicked: card.editClicked()
    }
}
