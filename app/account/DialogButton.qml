import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components

// A filled button of the account dialogs ("Ok", "Cancel", "Force Login", "Update").
Button {
    id: button

    property color color: Theme.primaryStrong

    implicitHeight: 40
    implicitWidth: Math.max(96, contentItem.implicitWidth + 32)
    font.pixelSize: Theme.fontBody
    font.weight: Font.DemiBold
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    contentItem: PlainText {
        text: button.text
        font: button.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: button.down ? Qt.darker(button.color, 1.15) : button.hovered ? Qt.darker(button.color, 1.06)
                                                                            : button.color

        FocusRing {
            radius: parent.radius + 3
            shown: button.visualFocus
        }
    }
}
