import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Merovox.Components
import Merovox.History

// The history page: the account's calls of the last 90 days under day headings, a filter for missed,
// dialled or received calls, and on each card "Call" and, for a number no contact has, "Add". The page
// clears the missed-call marker as it opens and lists the history again, unfiltered, after its first frame.
// The expanded card is a place: a day and the card's index within it.
Item {
    id: page

    property CallHistoryModel history
    readonly property alias appBar: appBar
    property string chosenFilter
    property string expandedDay
    property int expandedIndex: -1

    readonly property var filters: [
        { text: "All Calls", status: null, picture: "" },
        { text: "Missed Calls", status: 1, picture: "qrc:/assets/images/missed_call.png" },
        { text: "Dialed", status: 2, picture: "qrc:/assets/images/outbound_call.png" },
        { text: "Received", status: 3, picture: "qrc:/assets/images/Inbound_call.png" }
    ]

    // `status` is a call status code, or null for every call.
    signal listingRequested(var status)
    signal missedCallsSeen
    signal callRequested(string number)
    // The number to add is PhoneNumberController's, set by the tap that expanded the card.
    signal addContactRequested

    function chooseFilter(filter) {
        page.chosenFilter = filter.text;
        page.listingRequested(filter.status);
    }

    function tapCard(day, index, number) {
        PhoneNumberController.editPhoneNumber(number);
        const same = page.expandedDay === day && page.expandedIndex === index;
        page.expandedDay = same ? "" : day;
        page.expandedIndex = same ? -1 : index;
    }

    // An entry of the filter menu; every entry but the first has a line above it and its picture.
    component FilterEntry: MenuItem {
        id: entry

        required property var filter

        objectName: "filter:" + filter.text
        text: filter.text
        implicitHeight: 40
        Accessible.onPressAction: entry.triggered()
        onTriggered: {
            filterMenu.close();
            page.chooseFilter(entry.filter);
        }

        contentItem: Row {
            spacing: 10
            leftPadding: 6

            Image {
                anchors.verticalCenter: parent.verticalCenter
                visible: entry.filter.picture.length > 0
                width: 20
                height: 20
                source: entry.filter.picture
                fillMode: Image.PreserveAspectFit
            }

            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                color: Theme.text
                font.pixelSize: Theme.fontBody
            }
        }

        background: Rectangle {
            color: entry.highlighted ? Theme.primaryLight : "transparent"

            Rectangle {
                visible: entry.filter.picture.length > 0
                width: parent.width
                height: 1
                color: Theme.border
            }
        }
    }

    implicitWidth: 400
    implicitHeight: 662

    Accessible.role: Accessible.Pane
    Accessible.name: "Call History"

    Component.onCompleted: page.missedCallsSeen()

    FirstFrame {
        window: page.Window.window
        onPassed: page.listingRequested(null)
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Call History"
    }

    CustomInkWell {
        id: filterButton

        objectName: "filterButton"
        anchors.top: appBar.bottom
        anchors.topMargin: 8
        x: 20
        width: filterRow.implicitWidth + 8
        height: 36
        accessibleName: filterText.text
        onTapped: filterMenu.open()

        Row {
            id: filterRow

            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            PlainText {
                id: filterText

                anchors.verticalCenter: parent.verticalCenter
                text: page.chosenFilter.length > 0 ? page.chosenFilter : "All  Calls"
                color: page.chosenFilter.length > 0 ? Theme.text : Theme.textSecondary
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
            }

            TintedIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                source: "qrc:/assets/icons/arrow.png"
            }
        }

        Menu {
            id: filterMenu

            y: filterButton.height
            width: 190
            padding: 4

            background: Rectangle {
                radius: 8
                color: Theme.background
                border.color: Theme.border
            }

            FilterEntry { filter: page.filters[0] }
            FilterEntry { filter: page.filters[1] }
            FilterEntry { filter: page.filters[2] }
            FilterEntry { filter: page.filters[3] }
        }
    }

    ListView {
        id: list

        objectName: "historyList"
        anchors.top: filterButton.bottom
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        spacing: 8
        bottomMargin: 16
        model: page.history
        visible: count > 0
        boundsBehavior: Flickable.StopAtBounds

        section.property: "dayLabel"
        section.delegate: PlainText {
            required property string section

            width: ListView.view.width
            topPadding: 10
            bottomPadding: 2
            text: section
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
            font.weight: Font.DemiBold

            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        delegate: CallHistoryCard {
            required property string dayLabel
            required property int indexInDay

            width: ListView.view.width
            expanded: dayLabel === page.expandedDay && indexInDay === page.expandedIndex
            onTapped: page.tapCard(dayLabel, indexInDay, phoneNumber)
            onCallClicked: page.callRequested(phoneNumber)
            onAddClicked: page.addContactRequested()
        }

        ScrollBar.vertical: ScrollBar {}
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !list.visible
        spacing: 6

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/empty.png"
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Empty"
            color: Theme.text
            font.pixelSize: Theme.fontHeading
            font.weight: Font.Bold

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No calls to display"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
