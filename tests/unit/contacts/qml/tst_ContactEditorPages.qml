import QtQuick
import QtTest
import Merovox.Contacts

TestCase {
    id: testCase

    name: "ContactEditorPages"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component {
        id: createComponent

        CreateContactScreen {
            width: 400
            height: 662
            phoneNumber: "123"
        }
    }

    Component {
        id: editComponent

        EditContactScreen {
            width: 400
            height: 662
        }
    }

    SignalSpy { id: changes; signalName: "contactsChanged" }
    SignalSpy { id: backs; signalName: "backRequested" }

    function open(component) {
        const page = createTemporaryObject(component, testCase);
        for (const spy of [changes, backs]) {
            spy.clear();
            spy.target = page;
        }
        return page;
    }

    function field(page, name) {
        return findChild(page, name);
    }

    function type(page, name, text) {
        const input = field(page, name).input;
        mouseClick(input);
        input.selectAll();
        keyClick(Qt.Key_Delete);
        for (const character of text)
            keyClick(character);
    }

    function init() {
        fixture.account.reset();
    }

    function test_createStartsWithTheGivenNumber() {
        const page = open(createComponent);
        compare(field(page, "phoneNumberField").text, "123");
        compare(field(page, "firstNameField").text, "");
    }

    function test_requiredMarks_data() {
        return [
            { tag: "nothing typed", first: "", phone: "", firstMark: true, phoneMark: true },
            { tag: "first name of spaces", first: "   ", phone: "5", firstMark: true, phoneMark: false },
            { tag: "no phone number", first: "Ann", phone: "", firstMark: false, phoneMark: true }
        ];
    }

    function test_requiredMarks(data) {
        const page = open(createComponent);
        type(page, "firstNameField", data.first);
        type(page, "phoneNumberField", data.phone);
        mouseClick(findChild(page, "saveIcon"));
        compare(findChild(field(page, "firstNameField"), "requiredText").visible, data.firstMark);
        compare(findChild(field(page, "phoneNumberField"), "requiredText").visible, data.phoneMark);
        compare(fixture.account.requests.length, 0);
        // Filling the field keeps the mark.
        type(page, "firstNameField", "Ann");
        type(page, "phoneNumberField", "5");
        compare(findChild(field(page, "firstNameField"), "requiredText").visible, data.firstMark);
    }

    function test_savedContactGoesBack_data() {
        return [
            { tag: "accepted", answer: true, back: 1 },
            { tag: "refused", answer: false, back: 0 }
        ];
    }

    function test_savedContactGoesBack(data) {
        fixture.account.answer = data.answer;
        const page = open(createComponent);
        type(page, "firstNameField", "Ann ");
        type(page, "companyNameField", "Acme");
        mouseClick(findChild(page, "sharedSwitch"));
        mouseClick(findChild(page, "saveIcon"));
        compare(fixture.account.requests, [["add", "Ann ", "", "123", "Acme", 1]]);
        wait(50);
        compare(changes.count, data.back);
        compare(backs.count, data.back);
        compare(field(page, "firstNameField").text, "Ann ");
    }

    function test_cancelGoesBackWithoutSaving() {
        const page = open(createComponent);
        mouseClick(findChild(page, "cancelIcon"));
        compare(backs.count, 1);
        compare(fixture.account.requests.length, 0);
    }

    function editAnn() {
        NavBarController.editContact({ id: 42, first_name: "Ann", last_name: "Smith", company_name: null,
                                       shared: 3, phone_number: "555", owner_id: "17" });
        return open(editComponent);
    }

    function test_editShowsTheTappedContact() {
        const page = editAnn();
        compare(field(page, "firstNameField").text, "Ann");
        compare(field(page, "lastNameField").text, "Smith");
        compare(field(page, "companyNameField").text, "");
        compare(field(page, "phoneNumberField").text, "555");
        verify(!findChild(page, "sharedSwitch").checked);
        type(page, "lastNameField", "Smythe");
        mouseClick(findChild(page, "saveIcon"));
        compare(fixture.account.requests, [["update", "Ann", "Smythe", "555", "", "42", "0"]]);
        tryCompare(backs, "count", 1);
        compare(changes.count, 1);
    }

    function test_deleteAsksFirst_data() {
        return [
            { tag: "Yes", yes: true, requests: [["delete", "42"]], back: 1 },
            { tag: "close cross", yes: false, requests: [], back: 0 }
        ];
    }

    function test_deleteAsksFirst(data) {
        const page = editAnn();
        mouseClick(findChild(page, "deleteIcon"));
        const dialog = findChild(page, "confirmDelete");
        tryCompare(dialog, "opened", true);
        compare(dialog.message, "Are you sure you want delete this contact?");
        mouseClick(data.yes ? findChild(dialog.contentItem, "yesButton") : dialog.closeCross);
        tryCompare(dialog, "visible", false);
        compare(fixture.account.requests, data.requests);
        wait(50);
        compare(backs.count, data.back);
    }
}
