import QtQuick
import Merovox.Components
import Merovox.Contacts

// One extension in the transfer search: picture, name, the line's state and "Extension <number>"; the whole
// row is tappable.
CustomInkWell {
    id: card

    property string memberName
    property string memberExtension

    implicitHeight: 54
    accessibleName: memberName + " Extension " + memberExtension + (lineBadge.visible ? ", " + lineBadge.stateText : "")

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: card.pressed ? Theme.primaryLight : Theme.background
        border.color: card.activeFocus ? Theme.primary : Theme.border
    }

    Image {
        id: picture

        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        source: "qrc:/assets/images/User2.png"
    }

    PlainText {
        anchors.left: picture.right
        anchors.leftMargin: 10
        anchors.right: lineBadge.visible ? lineBadge.left : number.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: card.memberName
        color: Theme.text
        font.pixelSize: Theme.fontBody
        font.weight: Font.Medium
        elide: Text.ElideRight
    }

    LineStateBadge {
        id: lineBadge

        anchors.right: number.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        number: card.memberExtension
    }

    PlainText {
        id: number

        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "Extension " + card.memberExtension
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSmall
    }
}
