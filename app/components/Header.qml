import QtQuick
import Merovox.Components

// The connection strip at the top of the sign-in screen and of every home page: the product logo, or the
// user's name with the online or offline logo, or "Do not Disturb"; at the right the window buttons. The
// whole strip drags the frameless window.
Item {
    id: header

    property int status: HeaderStatus.Logo
    property string fullName
    property bool dnd: false
    property bool windowButtons: true
    property alias controlsWindow: buttons.controlsWindow

    readonly property string statusText: status === HeaderStatus.Logo ? "Merovox Phone"
                                       : dnd ? "Do not Disturb"
                                       : status === HeaderStatus.Online ? "Online - " + fullName
                                       : "Offline - " + fullName

    signal minimizeClicked
    signal closeClicked

    implicitWidth: 400
    implicitHeight: 35

    WindowDragArea {
        anchors.fill: parent
    }

    Row {
        id: left

        readonly property real available: header.width - anchors.leftMargin - 8
                                          - (header.windowButtons ? buttons.width + 16 : 0)

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        LogoText {
            visible: header.status === HeaderStatus.Logo
            logoSize: 22
        }

        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: header.status !== HeaderStatus.Logo
            width: 25
            height: 25
            source: header.dnd ? "qrc:/assets/images/dndicon.png"
                  : header.status === HeaderStatus.Online ? "qrc:/assets/images/logo_true.png"
                  : "qrc:/assets/images/logo_false.png"
        }

        PlainText {
            id: stateLine

            objectName: "statusLine"
            anchors.verticalCenter: parent.verticalCenter
            visible: header.status !== HeaderStatus.Logo
            width: Math.min(implicitWidth, left.available - 33 - (reconnecting.visible ? reconnecting.width + 8 : 0))
            text: header.statusText
            color: header.dnd ? Theme.doNotDisturb : Theme.text
            font.pixelSize: 14
            font.weight: header.dnd ? Font.DemiBold : Font.Medium
            elide: Text.ElideRight

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainText {
            id: reconnecting

            objectName: "reconnecting"
            anchors.verticalCenter: parent.verticalCenter
            visible: header.status === HeaderStatus.Offline && !header.dnd
            text: "Reconnecting"
            color: Theme.warning
            font.pixelSize: 10
            font.weight: Font.DemiBold

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    WindowButtons {
        id: buttons

        objectName: "windowButtons"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: header.windowButtons
        onMinimizeClicked: header.minimizeClicked()
        onCloseClicked: header.closeClicked()
    }
}
