import QtQuick
import Merovox.Components
import Merovox.Account

// The first screen of every start: the pulsing logo on the blue background while the program checks that
// the account service answers; then the sign-in screen, or the home shell for a remembered member.
Item {
    id: splash

    // Checks the account service and decides where the start goes on.
    function start() {
        controller.start();
    }

    signal decided(int destination)
    // "Ok" in the failure notice: the whole start runs again.
    signal restartRequested

    objectName: "/SplashScreen"

    SplashController {
        id: controller

        onUnreachable: (title, text) => {
            failure.title = title;
            failure.text = text;
            failure.open();
        }
        onDecided: destination => splash.decided(destination)
    }

    SplashFailureDialog {
        id: failure

        onRetry: splash.restartRequested()
    }

    Accessible.role: Accessible.Pane
    Accessible.name: caption.text

    Image {
        anchors.fill: parent
        source: "qrc:/assets/images/background.png"
        fillMode: Image.PreserveAspectCrop
    }

    Column {
        anchors.centerIn: parent
        spacing: 28

        ProfileImage {
            anchors.horizontalCenter: parent.horizontalCenter
            splash: true
            source: "qrc:/assets/images/logo.png"
        }

        PlainText {
            id: caption

            anchors.horizontalCenter: parent.horizontalCenter
            text: "Connecting you to the world!"
            color: "white"
            font.pixelSize: 18
            font.weight: Font.Bold

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
