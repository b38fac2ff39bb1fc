import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Contacts

// The contacts page: the company address book with its search, a card per contact with "Call" and, for
// the user's own contacts, "Edit", and the plus button's menu ("Add new", "Bulk Import"). The page asks for
// a refresh of the address book each time it opens; the search lives in the model and outlives the page.
Item {
    id: page

    property ContactListModel contacts
    readonly property alias appBar: appBar
    property int expandedIndex: -1

    signal refreshRequested
    signal callRequested(string number)
    signal createContactRequested
    signal bulkImportRequested
    // The contact to edit is NavBarController's, set by the tap that expanded the card.
    signal editContactRequested

    function searchFor(text) {
        page.contacts.search(text);
        page.expandedIndex = -1;
    }

    function tapCard(index) {
        NavBarController.editContact(page.contacts.contactAt(index));
        page.expandedIndex = page.expandedIndex === index ? -1 : index;
    }

    // Scrolls an expanding card up until its actions clear the plus button and the bottom bar's dial
    // button, which cover the last `bottomMargin` of the list; the card's top stays in view.
    function reveal(card) {
        const visibleBottom = list.contentY + list.height - list.bottomMargin;
        const overflow = Math.min(card.y + card.height - visibleBottom, card.y - list.contentY);
        if (overflow > 0)
            list.contentY += overflow;
    }

    implicitWidth: 400
    implicitHeight: 662

    Accessible.role: Accessible.Pane
    Accessible.name: "Contacts"

    Component.onCompleted: {
        search.text = page.contacts ? page.contacts.query : "";
        page.refreshRequested();
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Contacts"
    }

    MainTextField {
        id: search

        objectName: "searchField"
        anchors.top: appBar.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        hint: "Search by name, company or number"
        searchSymbol: true
        onChanged: text => page.searchFor(text)
        onSubmitted: text => page.searchFor(text)
    }

    ListView {
        id: list

        objectName: "contactList"
        anchors.top: search.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        rightMargin: 8
        bottomMargin: 80
        clip: true
        spacing: 8
        model: page.contacts
        visible: count > 0
        boundsBehavior: Flickable.StopAtBounds

        delegate: ContactCard {
            required property int index

            width: ListView.view.width - 8
            expanded: index === page.expandedIndex
            onHeightChanged: if (expanded) page.reveal(this)
            onTapped: page.tapCard(index)
            onCallClicked: if (phoneNumber.length > 0) page.callRequested(phoneNumber)
            onEditClicked: page.editContactRequested()
        }

        // Shown while there is more to scroll to than the list shows.
        ScrollBar.vertical: ScrollBar {
            objectName: "contactScrollBar"
            policy: list.visibleArea.heightRatio < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
    }

    ProfileImage {
        objectName: "loading"
        anchors.centerIn: parent
        visible: page.contacts !== null && !page.contacts.loaded && !page.contacts.searchActive
        caption: "Loading your contacts"
    }

    Column {
        objectName: "noResults"
        anchors.centerIn: parent
        visible: page.contacts !== null && page.contacts.searchActive && page.contacts.count === 0
        spacing: 12

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            source: "qrc:/assets/images/user.png"
            fillMode: Image.PreserveAspectFit
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No suggested contacts to display"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    PlusButton {
        objectName: "plusButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        onCreateContactChosen: page.createContactRequested()
        onBulkImportChosen: page.bulkImportRequested()
    }
}
