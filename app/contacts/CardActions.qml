import QtQuick
import Merovox.Components

// The strip under an expanded card: "Call" with a telephone, and optionally a second action after a short
// divider.
Item {
    id: strip

    property bool secondVisible: false
    property string secondText
    property url secondIcon

    signal firstClicked
    signal secondClicked

    component Action: CustomInkWell {
        id: action

        property string text
        property url icon

        width: label.implicitWidth + 40
        height: 36
        accessibleName: text

        Row {
            anchors.centerIn: parent
            spacing: 6

            TintedIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                source: action.icon
                color: Theme.primary
            }

            PlainText {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                text: action.text
                color: Theme.primaryStrong
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
            }
        }
    }

    implicitHeight: 44

    Rectangle {
        width: parent.width - 28
        x: 14
        height: 1
        color: Theme.border
    }

    Row {
        anchors.centerIn: parent
        spacing: 12

        Action {
            objectName: "callAction"
            text: "Call"
            icon: "qrc:/assets/icons/phone.png"
            onTapped: strip.firstClicked()
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: strip.secondVisible
            width: 1
            height: 20
            color: Theme.border
        }

        Action {
            objectName: "secondAction"
            visible: strip.secondVisible
            text: strip.secondText
            icon: strip.secondIcon
            onTapped: strip.secondClicked()
        }
    }
}
