import QtQuick
import QtTest
import Merovox.Dialer

TestCase {
    id: testCase

    name: "DialerScreen"
    width: 400
    height: 614
    visible: true
    when: windowShown

    Component {
        id: pageComponent

        DialerScreen {
            width: 400
            height: 614
        }
    }

    SignalSpy { id: calls; signalName: "callRequested" }
    SignalSpy { id: adds; signalName: "addToContactsRequested" }

    function open(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {});
        // The home page's page area gives the page the focus, as here.
        page.forceActiveFocus();
        calls.clear();
        calls.target = page;
        adds.clear();
        adds.target = page;
        waitForRendering(page);
        return page;
    }

    function key(page, label) {
        const keypad = findChild(page, "keypad");
        for (let i = 0; i < keypad.children.length; ++i) {
            if (keypad.children[i].label === label)
                return keypad.children[i];
        }
        return null;
    }

    // What the line under the number shows: the link, the matched name, or nothing.
    function matchLine(page) {
        const link = findChild(page, "matchLine");
        const name = findChild(page, "matchedName");
        return link.visible ? link.accessibleName : name.visible ? name.text : "";
    }

    function test_typingKeepsOnlyDialableCharacters() {
        const page = open();
        verify(findChild(page, "numberField").activeFocus);
        for (const character of ["1", "2", "a", "3", "#", "+", " "])
            keyClick(character);
        compare(page.number, "123#");
        mouseClick(key(page, "#"));
        compare(page.number, "123##");
        keyClick("-");
        keyClick("*");
        compare(page.number, "123##-*");
    }

    function test_contactMatch() {
        const page = open();
        compare(matchLine(page), "");
        mouseClick(key(page, "1"));
        mouseClick(key(page, "2"));
        compare(matchLine(page), "+ Add to contacts");
        keyClick("3");
        compare(matchLine(page), "Sam Rivera");
        mouseClick(findChild(page, "matchedName"));
        compare(adds.count, 0);
        mouseClick(findChild(page, "backspace"));
        compare(page.number, "12");
        mouseClick(findChild(page, "matchLine"));
        compare(adds.count, 1);
    }

    function test_enterDials_data() {
        return [
            { tag: "number", keys: ["9", "0", "1"], dialled: ["901"] },
            { tag: "empty", keys: [], dialled: [] }
        ];
    }

    function test_enterDials(data) {
        const page = open();
        for (const character of data.keys)
            keyClick(character);
        keyClick(Qt.Key_Return);
        compare(calls.count, data.dialled.length);
        for (let i = 0; i < data.dialled.length; ++i)
            compare(calls.signalArguments[i][0], data.dialled[i]);
    }

    function test_longPressClearsTheNumber() {
        const page = open();
        for (const character of ["1", "2"])
            keyClick(character);
        const backspace = findChild(page, "backspace");
        mousePress(backspace);
        wait(1100);
        mouseRelease(backspace);
        compare(page.number, "");
        compare(matchLine(page), "");
        // A backspace on an empty number changes nothing.
        mouseClick(backspace);
        compare(page.number, "");
    }

    function test_waitingNumberIsShownWithoutItsContact() {
        const page = open({ initialNumber: "123" });
        compare(page.number, "123");
        compare(matchLine(page), "");
        mouseClick(key(page, "4"));
        compare(page.number, "1234");
        compare(matchLine(page), "+ Add to contacts");
    }
}
