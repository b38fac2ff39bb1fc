import QtQuick
import QtTest
import Merovox.History

TestCase {
    id: testCase

    name: "CallHistoryScreen"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component {
        id: pageComponent

        CallHistoryScreen {
            width: 400
            height: 662
            history: fixture.history
            onMissedCallsSeen: testCase.markersCleared++
        }
    }

    SignalSpy { id: listings; signalName: "listingRequested" }
    property int markersCleared
    SignalSpy { id: calls; signalName: "callRequested" }
    SignalSpy { id: adds; signalName: "addContactRequested" }

    function openPage() {
        const page = pageComponent.createObject(testCase);
        for (const spy of [listings, calls, adds]) {
            spy.clear();
            spy.target = page;
        }
        return page;
    }

    function cards(page) {
        const list = findChild(page, "historyList");
        const found = [];
        const children = list.contentItem.children;
        for (let i = 0; i < children.length; ++i) {
            const item = children[i];
            if (item.timeText !== undefined && item.visible)
                found.push(item);
        }
        return found.sort((a, b) => a.y - b.y);
    }

    function card(page, name) {
        return cards(page).find(card => card.displayName === name);
    }

    function expandedNames(page) {
        return cards(page).filter(card => card.expanded).map(card => card.displayName);
    }

    function tap(page, name) {
        mouseClick(findChild(card(page, name), "cardRow"));
    }

    // Taps a card and waits until its actions have grown into view.
    function expand(page, name) {
        tap(page, name);
        const opened = card(page, name);
        verify(opened.expanded);
        tryCompare(opened, "height", 108);
        return opened;
    }

    property var page

    function init() {
        fixture.fill();
        page = openPage();
    }

    function cleanup() {
        page.destroy();
        wait(0);
    }

    function test_openingClearsTheMarkerAndListsAllCalls() {
        // The marker is cleared as the page is made; the listing follows the first frame.
        const before = testCase.markersCleared;
        const fresh = createTemporaryObject(pageComponent, testCase);
        compare(testCase.markersCleared, before + 1);
        listings.target = fresh;
        listings.clear();
        tryCompare(listings, "count", 1);
        compare(listings.signalArguments[0][0], null);
    }

    function test_cards() {
        compare(cards(page).map(card => card.displayName), ["201", "202", "Ann Smith", "204 ", "205"]);
        const busy = card(page, "201");
        compare(busy.picture, "qrc:/assets/images/missed_call.png");
        compare(busy.statusLabel, "BUSY");
        compare(busy.timeText, "03:07 PM");
        compare(busy.dateText, "Dec 10, 2024");
        compare(card(page, "202").picture, "qrc:/assets/images/missed_call.png");
        compare(card(page, "202").statusLabel, "");
        compare(card(page, "Ann Smith").picture, "qrc:/assets/images/Inbound_call.png");
        compare(card(page, "205").statusLabel, "DND");
    }

    function test_tapsMoveTheExpansion() {
        tap(page, "202");
        compare(expandedNames(page), ["202"]);
        compare(PhoneNumberController.phoneNumber, "202");
        tap(page, "204 ");
        compare(expandedNames(page), ["204 "]);
        compare(PhoneNumberController.phoneNumber, "204 ");
        tap(page, "204 ");
        compare(expandedNames(page), []);
    }

    function test_expandedCardActions_data() {
        return [
            { tag: "unknown number", name: "204 ", number: "204 ", add: true },
            { tag: "a contact's number", name: "Ann Smith", number: "555", add: false }
        ];
    }

    function test_expandedCardActions(data) {
        const opened = expand(page, data.name);
        compare(findChild(opened, "secondAction").visible, data.add);
        mouseClick(findChild(opened, "callAction"));
        compare(calls.count, 1);
        compare(calls.signalArguments[0][0], data.number);
        if (data.add) {
            mouseClick(findChild(opened, "secondAction"));
            compare(adds.count, 1);
            compare(PhoneNumberController.phoneNumber, data.number);
        }
    }

    function test_expansionStaysWithThePlace() {
        tap(page, "202");
        tap(page, "204 ");
        tap(page, "202");
        compare(expandedNames(page), ["202"]);
        fixture.recordNewCall();
        // The second card of today is now the one that was first.
        tryVerify(() => expandedNames(page).length === 1 && expandedNames(page)[0] === "201");
    }

    function test_filters_data() {
        return [
            { tag: "Missed Calls", status: 1 },
            { tag: "Dialed", status: 2 },
            { tag: "Received", status: 3 },
            { tag: "All Calls", status: null }
        ];
    }

    function test_filters(data) {
        const button = findChild(page, "filterButton");
        compare(button.accessibleName, "All  Calls");
        tryCompare(listings, "count", 1);
        mouseClick(button);
        const entry = findChild(page, "filter:" + data.tag);
        tryCompare(entry, "visible", true);
        mouseClick(entry);
        compare(listings.count, 2);
        compare(listings.signalArguments[1][0], data.status);
        compare(button.accessibleName, data.tag);
    }

    function test_emptyHistory() {
        fixture.clear();
        const empty = findChild(page, "emptyState");
        tryCompare(empty, "visible", true);
        verify(!findChild(page, "historyList").visible);
    }
}
