import QtQuick
import Merovox.Components
import Merovox.Account
import Merovox.Shell

// The screen a signed-in member lives in: the app bar with the connection strip over the page area. It
// starts the agent and follows the connection while it exists.
Item {
    id: home

    signal signedOut

    objectName: "/HomePage"

    HomeSession {
        id: session

        onSignedOut: home.signedOut()
    }

    UpdateCheck {
        id: updateCheck

        onUpdateDue: (text, forceUpdate, appUrl) => {
            updatePrompt.text = text;
            updatePrompt.forceUpdate = forceUpdate;
            updatePrompt.appUrl = appUrl;
            updatePrompt.open();
        }
    }

    Component.onCompleted: {
        updateCheck.run();
        session.start();
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Dialer"
        connected: HomeController.connection.isConnection
        dnd: HomeController.connection.isDND
        fullName: session.fullName
        onSignOutClicked: signOutQuestion.open()
    }

    Item {
        id: pageArea

        objectName: "pageArea"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
    }

    ConfirmDialog {
        id: signOutQuestion

        picture: "qrc:/assets/icons/power-off2.png"
        message: "Are you sure you want to log out?"
        onConfirmed: session.signOut()
    }

    UpdateDialog {
        id: updatePrompt

        check: updateCheck
    }
}
