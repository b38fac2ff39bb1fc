import QtQuick
import QtQuick.Window
import Merovox.Account
import Merovox.Shell

Window {
    id: root

    property var launchArguments: []
    // The first start's dial link, waiting for the dialer; nothing is dialled by itself.
    readonly property string initialNumber: DialLinks.initialNumber(launchArguments)

    title: "Merovox"
    width: 400
    height: 662
    minimumWidth: 400
    maximumWidth: 400
    minimumHeight: 662
    maximumHeight: 662
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "white"
    visible: true

    SplashScreen {
        anchors.fill: parent
    }
}
