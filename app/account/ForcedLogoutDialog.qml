import QtQuick
import Merovox.Components
import Merovox.Account

// Shown on the device whose session was taken over: it blocks the sign-in screen for two minutes with a
// countdown and closes itself; the user cannot close it.
DialogFrame {
    id: dialog

    required property SignInController controller
    readonly property int durationSeconds: 120
    property real endTime: 0
    property int secondsLeft: durationSeconds

    function refresh() {
        secondsLeft = Math.floor((endTime - Date.now()) / 1000);
        if (secondsLeft < 1)
            close();
    }

    closeButton: false
    dismissible: false
    lightBarrier: true
    accessibleName: "You have signed-in from another device!"

    onAboutToShow: {
        endTime = Date.now() + durationSeconds * 1000;
        secondsLeft = durationSeconds - 1;
    }

    SequentialAnimation {
        loops: Animation.Infinite
        running: dialog.opened

        PauseAnimation { duration: 1000 }
        ScriptAction { script: dialog.refresh() }
    }

    Column {
        width: dialog.availableWidth
        spacing: 14

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/wornning.png"
            width: 56
            height: 56
            fillMode: Image.PreserveAspectFit
        }

        PlainText {
            width: parent.width
            text: "You have signed-in from another device!"
            color: Theme.text
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainText {
            objectName: "countdown"
            width: parent.width
            text: "Try again after " + dialog.controller.forcedLogoutText(dialog.secondsLeft)
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody
            horizontalAlignment: Text.AlignHCenter

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
