import QtQuick
import QtTest
import Merovox.Contacts

// Pictures of the contact pages in their states, for looking at (MEROVOX_SCREENSHOTS names the folder).
TestCase {
    id: testCase

    name: "ContactScreenshots"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component { id: contactsPage; ContactsScreen { width: 400; height: 662; contacts: fixture.contacts } }
    Component { id: createPage; CreateContactScreen { width: 400; height: 662; phoneNumber: "+15550123" } }
    Component { id: editPage; EditContactScreen { width: 400; height: 662 } }
    Component { id: importPage; BulkImportScreen { width: 400; height: 662 } }

    function shoot(name) {
        wait(400);
        grabImage(testCase).save(fixture.screenshotFolder + "/" + name + ".png");
    }

    function init() {
        if (fixture.screenshotFolder.length === 0)
            skip("MEROVOX_SCREENSHOTS is not set");
        fixture.clearContacts();
        fixture.fillContacts();
        fixture.account.reset();
    }

    function test_contacts() {
        fixture.forgetContacts();
        let page = createTemporaryObject(contactsPage, testCase);
        shoot("contacts-loading");
        fixture.clearContacts();
        shoot("contacts-empty");
        fixture.fillContacts();
        wait(100);
        const children = findChild(page, "contactList").contentItem.children;
        for (let i = 0; i < children.length; ++i) {
            if (children[i].displayName === "Ann Smith")
                mouseClick(findChild(children[i], "cardRow"));
        }
        shoot("contacts-list");
        mouseClick(findChild(page, "plusButton"));
        shoot("contacts-plus-menu");
        keyClick(Qt.Key_Escape);
        page.destroy();
        fixture.contacts.search("nobody");
        page = createTemporaryObject(contactsPage, testCase);
        shoot("contacts-no-results");
        fixture.contacts.search("");
    }

    function test_editor() {
        const create = createTemporaryObject(createPage, testCase);
        mouseClick(findChild(create, "saveIcon"));
        findChild(create, "phoneNumberField").input.text = "";
        shoot("create-contact");
        create.destroy();
        NavBarController.editContact({ id: 42, first_name: "Ann", last_name: "Smith", company_name: "Acme Industrial Supplies and Logistics Worldwide",
                                       shared: 1, phone_number: "+15550100", owner_id: "17" });
        const edit = createTemporaryObject(editPage, testCase);
        shoot("edit-contact");
        mouseClick(findChild(edit, "deleteIcon"));
        shoot("edit-contact-delete");
    }

    function test_bulkImport() {
        const page = createTemporaryObject(importPage, testCase);
        shoot("import-start");
        fixture.dragEnter(findChild(page, "dropZone"), [fixture.makeFile("team.csv", 10)]);
        shoot("import-dragging");
        fixture.drop(findChild(page, "dropZone"), [fixture.makeFile("team.csv", 10)]);
        shoot("import-ready");
        fixture.account.answer = false;
        mouseClick(findChild(page, "uploadButton"));
        shoot("import-importing-then-refused");
        fixture.drop(findChild(page, "dropZone"), [fixture.makeFile("team.xlsx", 10)]);
        shoot("import-not-csv");
        page.importer.forgetFile();
        fixture.drop(findChild(page, "dropZone"), [fixture.makeFile("big.csv", 2.4 * 1024 * 1024)]);
        shoot("import-too-large");
    }
}
