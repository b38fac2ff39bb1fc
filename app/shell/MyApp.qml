import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Merovox.Account
import Merovox.Components
import Merovox.Shell

Window {
    id: root

    property var launchArguments: []
    // The first start's dial link, waiting for the dialer; nothing is dialled by itself.
    readonly property string initialNumber: DialLinks.initialNumber(launchArguments)

    // The screens after the splash are compiled in the background once the first frame is on screen, so
    // that the first frame waits for none of them.
    property Component signInScreen: null
    property Component homePage: null
    property Component callScreen: null

    function loadScreens() {
        if (homePage)
            return;
        signInScreen = Qt.createComponent("qrc:/qt/qml/Merovox/Account/SignInScreen.qml", Component.Asynchronous);
        homePage = Qt.createComponent("qrc:/qt/qml/Merovox/Shell/HomePage.qml", Component.Asynchronous);
        callScreen = Qt.createComponent("qrc:/qt/qml/Merovox/Call/CallScreen.qml", Component.Asynchronous);
    }

    // Runs `action` once `component` has been compiled; a screen asked for sooner comes up then.
    function whenReady(component, action) {
        if (component.status !== Component.Loading) {
            if (component.status === Component.Error)
                console.warn(component.errorString());
            action();
            return;
        }
        const ready = () => {
            component.statusChanged.disconnect(ready);
            whenReady(component, action);
        };
        component.statusChanged.connect(ready);
    }

    // Replaces the whole navigation stack with one screen.
    function showOnly(component, properties) {
        return screens.replace(null, component, properties === undefined ? {} : properties, StackView.Immediate);
    }

    function pushScreen(component, properties) {
        return screens.push(component, properties, StackView.Immediate);
    }

    // The sign-in screen and the home shell are opened with `open`: showOnly, or pushScreen over the splash.
    function showSignIn(open, properties) {
        loadScreens();
        whenReady(signInScreen, () => {
            const screen = open(signInScreen, properties);
            screen.signedIn.connect(() => root.showHome(root.showOnly, {"freshSignIn": true}));
        });
    }

    function showHome(open, properties) {
        loadScreens();
        whenReady(homePage, () => {
            const home = open(homePage, properties);
            home.signedOut.connect(() => root.showSignIn(root.showOnly, {}));
            home.callScreenRequested.connect(call => root.showCall(call));
            home.waitingCallRefused.connect(displayName => missedCallBar.show("Missed call", displayName,
                                                                              "qrc:/assets/images/missed_call.png"));
        });
    }

    function showCall(call) {
        loadScreens();
        whenReady(callScreen, () => root.wireCallScreen(screens.push(callScreen, {"call": call}, StackView.Immediate)));
    }

    function wireCallScreen(screen) {
        // The call ended: back to the screen below, or on to a waiting call on a screen of its own.
        screen.closeRequested.connect(() => screens.pop(StackView.Immediate));
        screen.handOverRequested.connect((next, accept) => root.wireCallScreen(
                                             screens.replace(callScreen, {"call": next, "acceptOnOpen": accept},
                                                             StackView.Immediate)));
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
        SingleDeviceGuard.forcedLogout.connect(() => root.showSignIn(root.showOnly, {"forcedLogout": true}));
    }
    onFrameSwapped: loadScreens()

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
            onDecided: destination => (destination === SplashController.Home ? root.showHome : root.showSignIn)(
                           root.pushScreen, {})
            onRestartRequested: root.showOnly(splashScreen)
        }
    }
}
