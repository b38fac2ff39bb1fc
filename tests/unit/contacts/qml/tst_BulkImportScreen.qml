import QtQuick
import QtTest
import Merovox.Contacts

TestCase {
    id: testCase

    name: "BulkImportScreen"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component {
        id: pageComponent

        BulkImportScreen {
            width: 400
            height: 662
        }
    }

    function openPage() {
        return createTemporaryObject(pageComponent, testCase);
    }

    function shown(page) {
        for (const name of ["startView", "readyView", "errorView", "importing"]) {
            if (findChild(page, name).visible)
                return name;
        }
        return "";
    }

    function init() {
        fixture.account.reset();
    }

    function test_dropShowsTheReadyView() {
        const page = openPage();
        compare(shown(page), "startView");
        const zone = findChild(page, "dropZone");
        fixture.dragEnter(zone, [fixture.makeFile("team.csv", 300)]);
        verify(findChild(page, "dragLayer").visible);
        fixture.dragLeave(zone);
        verify(!findChild(page, "dragLayer").visible);

        fixture.drop(zone, [fixture.makeFile("first.csv", 300), fixture.makeFile("second.csv", 300)]);
        verify(!findChild(page, "dragLayer").visible);
        compare(shown(page), "readyView");
        compare(findChild(page, "fileName").text, "first.csv");
    }

    function test_droppedFileRefused_data() {
        return [
            { tag: "unreadable", url: fixture.missingFile("gone.csv"), error: "The file cannot be read",
              template: false },
            { tag: "not csv", url: fixture.makeFile("team.xlsx", 10), error: "The file uploaded is not a CSV file",
              template: true },
            { tag: "too large", url: fixture.makeFile("big.csv", 3 * 1024 * 1024),
              error: "Your file size is 3.0 MB which is more than 2MB Limit", template: false }
        ];
    }

    function test_droppedFileRefused(data) {
        const page = openPage();
        fixture.drop(findChild(page, "dropZone"), [data.url]);
        compare(shown(page), "errorView");
        compare(findChild(page, "importError").text, data.error);
        compare(findChild(findChild(page, "errorView"), "templateLink").visible, data.template);
        // Choosing again forgets the refusal.
        page.importer.forgetFile();
        compare(shown(page), "startView");
    }

    function test_pickedFileIsCheckedToo() {
        const page = openPage();
        const picker = findChild(page, "picker");
        picker.picked(fixture.makeFile("picked.csv", 2 * 1024 * 1024));
        compare(shown(page), "readyView");
        compare(findChild(page, "fileName").text, "picked.csv");
    }

    function test_uploadEndsInTheStartViewWithItsMessage_data() {
        return [
            { tag: "imported", answer: true, fails: false, message: "operation accomplished successfully" },
            { tag: "refused", answer: false, fails: false, message: "The contacts could not be imported" },
            { tag: "failed", answer: true, fails: true, message: "The contacts could not be imported" }
        ];
    }

    function test_uploadEndsInTheStartViewWithItsMessage(data) {
        fixture.account.answer = data.answer;
        fixture.account.fails = data.fails;
        const page = openPage();
        const file = fixture.makeFile("team.csv", 0);
        fixture.drop(findChild(page, "dropZone"), [file]);
        mouseClick(findChild(page, "uploadButton"));
        compare(shown(page), "importing");
        compare(fixture.account.requests, [["upload", file.toString().replace("file://", "")]]);
        tryCompare(findChild(page, "startView"), "visible", true);
        const bar = findChild(page, "messageBar");
        tryCompare(bar, "opened", true);
        compare(bar.title, data.message);
    }
}
