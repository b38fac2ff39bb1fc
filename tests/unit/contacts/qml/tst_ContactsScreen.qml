import QtQuick
import QtTest
import Merovox.Contacts

TestCase {
    id: testCase

    name: "ContactsScreen"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component {
        id: pageComponent

        ContactsScreen {
            width: 400
            height: 662
            contacts: fixture.contacts
            onRefreshRequested: testCase.refreshes++
        }
    }

    property int refreshes
    SignalSpy { id: calls; signalName: "callRequested" }
    SignalSpy { id: creations; signalName: "createContactRequested" }
    SignalSpy { id: imports; signalName: "bulkImportRequested" }
    SignalSpy { id: edits; signalName: "editContactRequested" }

    function openPage() {
        const page = createTemporaryObject(pageComponent, testCase);
        for (const spy of [calls, creations, imports, edits]) {
            spy.clear();
            spy.target = page;
        }
        return page;
    }

    function cards(page) {
        const list = findChild(page, "contactList");
        const found = [];
        const children = list.contentItem.children;
        for (let i = 0; i < children.length; ++i) {
            const item = children[i];
            if (item.displayName !== undefined && item.visible)
                found.push(item);
        }
        return found.sort((a, b) => a.y - b.y);
    }

    function names(page) {
        return cards(page).map(card => card.displayName);
    }

    function card(page, name) {
        return cards(page).find(card => card.displayName === name);
    }

    // Taps a card and waits until its actions have grown into view.
    function expand(page, name) {
        mouseClick(findChild(card(page, name), "cardRow"));
        const opened = card(page, name);
        verify(opened.expanded);
        tryCompare(opened, "height", 108);
        return opened;
    }

    function typeSearch(page, text) {
        const field = findChild(page, "searchField");
        mouseClick(field);
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const character of text)
            keyClick(character);
        wait(0);
    }

    function init() {
        fixture.clearContacts();
        fixture.fillContacts();
    }

    function test_openingAsksForARefresh() {
        const before = testCase.refreshes;
        openPage();
        compare(testCase.refreshes, before + 1);
    }

    function test_loadingUntilThereAreContacts() {
        fixture.forgetContacts();
        const page = openPage();
        verify(findChild(page, "loading").visible);
        fixture.fillContacts();
        tryCompare(findChild(page, "loading"), "visible", false);
        tryCompare(page.contacts, "count", 4);
        // The rows arrive as added rows: the list makes their cards when it next lays itself out.
        tryVerify(() => names(page).length === 4);
        compare(names(page), ["Ann Smith", "Bob Smithers", "Carla Jones", "Dan "]);
    }

    // What the page shows before and after the service's answer, with and without a search.
    function test_answerEndsTheLoading_data() {
        return [
            {tag: "no answer yet", answer: "", query: "", loading: true, noResults: false, cards: 0},
            {tag: "an empty address book", answer: "empty", query: "", loading: false, noResults: false,
             cards: 0},
            {tag: "an empty address book, searched", answer: "empty", query: "ann", loading: false,
             noResults: true, cards: 0},
            {tag: "contacts", answer: "contacts", query: "", loading: false, noResults: false, cards: 4},
        ];
    }

    function test_answerEndsTheLoading(data) {
        fixture.forgetContacts();
        const page = openPage();
        if (data.answer === "empty")
            fixture.clearContacts();
        else if (data.answer === "contacts")
            fixture.fillContacts();
        if (data.query.length > 0)
            typeSearch(page, data.query);
        tryCompare(findChild(page, "loading"), "visible", data.loading);
        compare(findChild(page, "noResults").visible, data.noResults);
        tryVerify(() => cards(page).length === data.cards);
    }

    function test_typingNarrowsTheList() {
        const page = openPage();
        typeSearch(page, " SMI");
        tryVerify(() => names(page).length === 3);
        compare(names(page), ["Ann Smith", "Bob Smithers", "Carla Jones"]);
        typeSearch(page, "zzz");
        verify(findChild(page, "noResults").visible);
        typeSearch(page, "");
        tryVerify(() => names(page).length === 4);
    }

    function test_theSearchOutlivesThePage() {
        let page = openPage();
        typeSearch(page, "jones ");
        page.destroy();
        wait(0);
        page = openPage();
        compare(findChild(page, "searchField").text, "jones");
        compare(names(page), ["Carla Jones"]);
    }

    function test_cardsShowKinds() {
        const page = openPage();
        const ann = card(page, "Ann Smith");
        compare(ann.picture, "qrc:/assets/images/user.png");
        compare(ann.companyName, "Acme");
        verify(!ann.sharedTag);
        verify(card(page, "Bob Smithers").sharedTag);
        compare(card(page, "Carla Jones").picture, "qrc:/assets/images/enterprise.png");
        verify(!card(page, "Carla Jones").sharedTag);
    }

    function test_expandedCardOffersEditOnlyToTheOwner_data() {
        return [
            { tag: "own contact", name: "Ann Smith", edit: true },
            { tag: "another member's", name: "Bob Smithers", edit: false }
        ];
    }

    function test_expandedCardOffersEditOnlyToTheOwner(data) {
        const page = openPage();
        const opened = expand(page, data.name);
        compare(NavBarController.contactToEdit.first_name, data.name.split(" ")[0]);
        verify(findChild(opened, "callAction").visible);
        compare(findChild(opened, "secondAction").visible, data.edit);
        mouseClick(findChild(opened, "callAction"));
        compare(calls.count, 1);
        if (data.edit) {
            mouseClick(findChild(opened, "secondAction"));
            compare(edits.count, 1);
        }
        mouseClick(findChild(opened, "cardRow"));
        verify(!card(page, data.name).expanded);
    }

    function test_aContactWithoutNumberCannotBeCalled() {
        const page = openPage();
        mouseClick(findChild(expand(page, "Dan "), "callAction"));
        compare(calls.count, 0);
    }

    function test_searchingCollapsesTheCard() {
        const page = openPage();
        mouseClick(findChild(card(page, "Ann Smith"), "cardRow"));
        verify(card(page, "Ann Smith").expanded);
        typeSearch(page, "ann");
        verify(!card(page, "Ann Smith").expanded);
    }

    function test_plusMenu_data() {
        return [
            { tag: "Add new", entry: "addNewEntry", spy: creations },
            { tag: "Bulk Import", entry: "bulkImportEntry", spy: imports }
        ];
    }

    function test_plusMenu(data) {
        const page = openPage();
        mouseClick(findChild(page, "plusButton"));
        const entry = findChild(page, data.entry);
        tryCompare(entry, "visible", true);
        compare(entry.text, data.tag);
        mouseClick(entry);
        compare(data.spy.count, 1);
        tryCompare(entry, "visible", false);
    }
    // The scroll bar stands beside the cards only while there is more to scroll to.
    function test_scrollBarOnlyWhenTheCardsOverflow_data() {
        return [
            {tag: "one search result", contacts: 30, query: "member 7", cards: 1, bar: false},
            {tag: "a short book", contacts: 3, query: "", cards: 3, bar: false},
            {tag: "a long book", contacts: 30, query: "", cards: 30, bar: true},
            {tag: "many search results", contacts: 30, query: "member 1", cards: 11, bar: true},
        ];
    }

    function test_scrollBarOnlyWhenTheCardsOverflow(data) {
        fixture.fillNumberedContacts(data.contacts);
        const page = openPage();
        if (data.query.length > 0)
            typeSearch(page, data.query);
        const list = findChild(page, "contactList");
        tryCompare(list, "count", data.cards);
        tryCompare(findChild(page, "contactScrollBar"), "visible", data.bar);
    }

    // A card expanded at the foot of the list scrolls up until its actions clear the area the plus button
    // and the dial button cover; one higher up does not move the list.
    function test_expandedCardScrollsItsActionsIntoView_data() {
        return [
            {tag: "last card", name: "Member 30", moves: true},
            {tag: "last but one", name: "Member 29", moves: true},
            {tag: "a card in the middle", name: "Member 27", moves: false},
        ];
    }

    function test_expandedCardScrollsItsActionsIntoView(data) {
        fixture.fillNumberedContacts(30);
        const page = openPage();
        const list = findChild(page, "contactList");
        tryVerify(() => list.count === 30);
        list.positionViewAtEnd();
        tryVerify(() => card(page, data.name) !== undefined);
        const before = list.contentY;
        const opened = expand(page, data.name);
        const actions = findChild(opened, "callAction");
        const uncovered = list.mapToItem(page, 0, list.height - list.bottomMargin).y;
        tryVerify(() => actions.mapToItem(page, 0, actions.height).y <= uncovered + 0.5);
        verify(opened.mapToItem(page, 0, 0).y >= list.mapToItem(page, 0, 0).y - 0.5);
        compare(list.contentY > before, data.moves);
    }
}
