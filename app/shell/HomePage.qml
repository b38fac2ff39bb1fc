import QtQuick
import Merovox.Components
import Merovox.Account
import Merovox.Contacts
import Merovox.Dialer
import Merovox.History
import Merovox.Phone
import Merovox.Settings
import Merovox.Shell

// The screen a signed-in member lives in: one of the nine pages over the bottom bar (contacts at the left,
// the call history at the right, the round dial button docked in the middle). Each page is built afresh
// when it is shown; what outlives a page lives in HomeController. The shell starts the agent, follows the
// connection and dials the links that reach the running program while it exists. The shown page holds
// the focus.
FocusScope {
    id: home

    // The number being dialled: written only by the dialer page (when it is made and at every change), read
    // by the dial button and the contact creator; it outlives the dialer until the next one starts afresh.
    property string dialerNumber
    // The member signed in just before this page: the shell does not sign in again.
    property bool freshSignIn: false
    readonly property alias shell: shell
    readonly property alias page: pageLoader.item
    readonly property var inputMethod: Qt.inputMethod
    // An on-screen keyboard takes space at the bottom of the window.
    readonly property bool keyboardShown: inputMethod.keyboardRectangle.height > 0

    signal signedOut
    // A new call is to be shown on a call screen; a second call was refused (call waiting off).
    signal callScreenRequested(QtObject call)
    signal waitingCallRefused(string displayName)

    function dial(number) {
        SipAccount.handleCall(number);
    }

    // A link that comes while a call goes on places no second call: its number waits in the dialer, which
    // the member finds when the call is over.
    function dialLink(number) {
        if (!SipAccount.hasLiveCall() && NavigationState.currentRoute === home.objectName) {
            home.dial(number);
        } else if (shell.activePage === HomeShell.DialerPage) {
            (pageLoader.item as DialerScreen).showNumber(number);
        } else {
            NavigationState.pendingNumber = number;
            shell.changeActivePage(HomeShell.DialerPage);
        }
    }

    // Joins a page's app bar to the strip's state, the page table and the sign-out question.
    function joinAppBar(item) {
        const bar = item.appBar;
        const page = shell.activePage;
        bar.connected = Qt.binding(() => HomeController.connection.isConnection);
        bar.dnd = Qt.binding(() => HomeController.connection.isDND);
        bar.fullName = session.fullName;
        bar.volumeActive = page === HomeShell.AudioSettingsPage;
        bar.volumeEnabled = shell.target(page, HomeShell.VolumeAction) >= 0;
        bar.settingsEnabled = shell.target(page, HomeShell.SettingsAction) >= 0;
        bar.volumeClicked.connect(() => shell.act(HomeShell.VolumeAction));
        bar.settingsClicked.connect(() => shell.act(HomeShell.SettingsAction));
        bar.signOutClicked.connect(() => signOutQuestion.open());
    }

    objectName: "/HomePage"

    HomeShell {
        id: shell

        onDialRequested: number => home.dial(number)
    }

    HomeSession {
        id: session

        freshSignIn: home.freshSignIn

        onSignedOut: home.signedOut()
        onCallScreenRequested: call => home.callScreenRequested(call)
        onWaitingCallRefused: displayName => home.waitingCallRefused(displayName)
    }

    Connections {
        target: NavigationState

        function onHistoryRequested() {
            shell.changeActivePage(HomeShell.HistoryPage);
        }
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

    function storeDefaultDevices() {
        AudioDevices.storeDefaults();
    }

    Component.onCompleted: {
        // Links that reach the running program are dialled at once, whatever page is shown.
        DialLinks.dialRequested.connect(home.dialLink);
        // A microphone or speaker never stored gets the first device found, once devices are known.
        AudioDevices.changed.connect(home.storeDefaultDevices);
        Qt.callLater(() => AudioDevices.enumerate());
        updateCheck.run();
        session.start();
        AudioDevices.storeDefaults();
        HomeController.reloadCallWaiting();
        HomeController.reloadDnd();
    }
    Component.onDestruction: {
        DialLinks.dialRequested.disconnect(home.dialLink);
        AudioDevices.changed.disconnect(home.storeDefaultDevices);
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        id: pageLoader

        objectName: "pageArea"
        focus: true
        anchors.top: parent.top
        anchors.bottom: bottomBar.top
        width: parent.width
        sourceComponent: [contactsPage, dialerPage, historyPage, createContactPage, bulkImportPage,
                          audioSettingsPage, editContactPage, createContactForNumberPage,
                          callOptionsPage][shell.activePage]
        onLoaded: {
            // A page shown from the keyboard takes it: its own focus field, or the start of its order.
            pageLoader.item.focus = true;
            if (home.activeFocus)
                pageLoader.item.forceActiveFocus();
            home.joinAppBar(pageLoader.item);
            if (shell.activePage === HomeShell.DialerPage)
                NavigationState.pendingNumber = "";
        }
    }

    Rectangle {
        id: bottomBar

        objectName: "bottomBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 48
        color: "white"

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }

        IconButton {
            objectName: "contactsButton"
            anchors.left: parent.left
            anchors.leftMargin: 48
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/icons/User.png"
            tint: shell.activePage === HomeShell.ContactsPage ? Theme.primary : Theme.grey
            accessibleName: "Contacts"
            onTapped: shell.changeActivePage(HomeShell.ContactsPage)
        }

        IconButton {
            objectName: "historyButton"
            anchors.right: parent.right
            anchors.rightMargin: 48
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/icons/call-log-1.png"
            tint: shell.activePage === HomeShell.HistoryPage ? Theme.primary : Theme.grey
            accessibleName: "Call History"
            onTapped: shell.changeActivePage(HomeShell.HistoryPage)

            Rectangle {
                objectName: "missedCallDot"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: -3
                anchors.topMargin: -3
                width: 9
                height: 9
                radius: 4.5
                color: Theme.danger
                visible: HomeController.haveMissCall
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Missed calls")
            }
        }
    }

    DialButton {
        objectName: "dialButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: bottomBar.top
        anchors.verticalCenterOffset: 6
        visible: !home.keyboardShown
        dialerShown: shell.activePage === HomeShell.DialerPage
        connected: HomeController.connection.isConnection
        onTapped: shell.pressDialButton(home.dialerNumber)
    }

    Component {
        id: contactsPage

        ContactsScreen {
            contacts: HomeController.contacts
            onRefreshRequested: HomeController.refreshContacts()
            onCallRequested: number => home.dial(number)
            onCreateContactRequested: shell.act(HomeShell.CreateContactAction)
            onBulkImportRequested: shell.act(HomeShell.BulkImportAction)
            onEditContactRequested: shell.act(HomeShell.EditContactAction)
        }
    }

    Component {
        id: dialerPage

        DialerScreen {
            initialNumber: NavigationState.pendingNumber
            // A new dialer's number replaces the last one's, even when both are empty.
            Component.onCompleted: home.dialerNumber = number
            onNumberChanged: home.dialerNumber = number
            onCallRequested: number => home.dial(number)
            onAddToContactsRequested: shell.act(HomeShell.AddContactAction)
            onHistoryListingRequested: HomeController.getCalls()
        }
    }

    Component {
        id: historyPage

        CallHistoryScreen {
            history: HomeController.callHistory
            onListingRequested: status => HomeController.getCalls(status)
            onMissedCallsSeen: HomeController.haveMissCall = false
            onCallRequested: number => home.dial(number)
            onAddContactRequested: shell.act(HomeShell.AddContactAction)
        }
    }

    Component {
        id: createContactPage

        CreateContactScreen {
            phoneNumber: home.dialerNumber
            onContactsChanged: HomeController.refreshContacts()
            onBackRequested: shell.act(HomeShell.BackAction)
        }
    }

    Component {
        id: bulkImportPage

        BulkImportScreen {}
    }

    Component {
        id: audioSettingsPage

        AudioSettingsScreen {}
    }

    Component {
        id: editContactPage

        EditContactScreen {
            onContactsChanged: HomeController.refreshContacts()
            onBackRequested: shell.act(HomeShell.BackAction)
        }
    }

    Component {
        id: createContactForNumberPage

        CreateContactScreen {
            phoneNumber: PhoneNumberController.phoneNumber
            onContactsChanged: HomeController.refreshContacts()
            onBackRequested: shell.act(HomeShell.BackAction)
        }
    }

    Component {
        id: callOptionsPage

        CallOptionsScreen {
            player: HomeController.ringtonePlayer
            onCallWaitingStored: HomeController.reloadCallWaiting()
            onDndStored: HomeController.reloadDnd()
        }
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
