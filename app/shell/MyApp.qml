import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Merovox.Account
import Merovox.Call
import Merovox.Components
import Merovox.Shell

Window {
    id: root

    property var launchArguments: []
    // The first start's dial link, waiting for the dialer; nothing is dialled by itself.
    readonly property string initialNumber: DialLinks.initialNumber(launchArguments)

    // Replaces the whole navigation stack with one screen.
    function showOnly(component, properties) {
        screens.replace(null, component, properties === undefined ? {} : properties, StackView.Immediate);
    }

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

    Component.onCompleted: {
        if (initialNumber.length > 0)
            NavigationState.pendingNumber = initialNumber;
        // The session was taken over on another device: back to signing in, blocked for a while.
        SingleDeviceGuard.forcedLogout.connect(() => root.showOnly(signInScreen, {"forcedLogout": true}));
    }

    StackView {
        id: screens

        anchors.fill: parent
        focus: true
        initialItem: splashScreen
        // Call routing asks which screen is on top; the keyboard goes to it.
        onCurrentItemChanged: {
            NavigationState.currentRoute = currentItem ? currentItem.objectName : "";
            const shown = currentItem;
            // Once the view is done with the change, which leaves the focus on the view itself.
            if (shown)
                Qt.callLater(() => shown.forceActiveFocus());
        }
    }

    // A second call refused while a call is on screen (call waiting off).
    MessageBar {
        id: missedCallBar

        tone: "glass"
    }

    Component {
        id: splashScreen

        SplashScreen {
            Component.onCompleted: start()
            onDecided: destination => screens.push(destination === SplashController.Home ? homePage : signInScreen,
                                                   {}, StackView.Immediate)
            onRestartRequested: root.showOnly(splashScreen)
        }
    }

    Component {
        id: signInScreen

        SignInScreen {
            onSignedIn: root.showOnly(homePage, {"freshSignIn": true})
        }
    }

    Component {
        id: homePage

        HomePage {
            onSignedOut: root.showOnly(signInScreen)
            onCallScreenRequested: call => screens.push(callScreen, {"call": call}, StackView.Immediate)
            onWaitingCallRefused: displayName => missedCallBar.show("Missed call", displayName,
                                                                    "qrc:/assets/images/missed_call.png")
        }
    }

    Component {
        id: callScreen

        CallScreen {
            // The call ended: back to the screen below, or on to a waiting call on a screen of its own.
            onCloseRequested: screens.pop(StackView.Immediate)
            onHandOverRequested: (next, accept) => screens.replace(callScreen, {"call": next, "acceptOnOpen": accept},
                                                                   StackView.Immediate)
        }
    }
}
