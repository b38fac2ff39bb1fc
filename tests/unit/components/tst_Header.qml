import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "Header"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: headerComponent

        Header {
            width: 400
            fullName: "Alex Morgan"
            controlsWindow: false
        }
    }

    function init() {
        failOnWarning(/.*/);
    }

    function test_whatTheStripShows_data() {
        return [
            { tag: "logo", status: HeaderStatus.Logo, dnd: false, text: "Merovox Phone", reconnecting: false },
            { tag: "logo, do not disturb", status: HeaderStatus.Logo, dnd: true, text: "Merovox Phone", reconnecting: false },
            { tag: "online", status: HeaderStatus.Online, dnd: false, text: "Online - Alex Morgan", reconnecting: false },
            { tag: "offline", status: HeaderStatus.Offline, dnd: false, text: "Offline - Alex Morgan", reconnecting: true },
            { tag: "online, do not disturb", status: HeaderStatus.Online, dnd: true, text: "Do not Disturb", reconnecting: false },
            { tag: "offline, do not disturb", status: HeaderStatus.Offline, dnd: true, text: "Do not Disturb", reconnecting: false }
        ];
    }

    function test_whatTheStripShows(data) {
        const header = createTemporaryObject(headerComponent, testCase, { status: data.status, dnd: data.dnd });
        compare(header.statusText, data.text);
        compare(findChild(header, "reconnecting").visible, data.reconnecting);
        compare(findChild(header, "statusLine").visible, data.status !== HeaderStatus.Logo);
        compare(header.height, 35);
    }

    function test_followsDoNotDisturb() {
        const header = createTemporaryObject(headerComponent, testCase, { status: HeaderStatus.Offline });
        header.dnd = true;
        compare(findChild(header, "statusLine").text, "Do not Disturb");
        header.dnd = false;
        compare(findChild(header, "statusLine").text, "Offline - Alex Morgan");
    }

    function test_longNameStaysInsideTheStrip() {
        const header = createTemporaryObject(headerComponent, testCase, {
            status: HeaderStatus.Offline,
            fullName: "Maximiliane Alexandra Featherstonehaugh-Montgomery"
        });
        const line = findChild(header, "statusLine");
        const reconnecting = findChild(header, "reconnecting");
        const right = reconnecting.mapToItem(header, reconnecting.width, 0).x;
        verify(line.truncated);
        verify(right <= header.width - 60, "Reconnecting ends at " + right);
    }

    SignalSpy {
        id: minimizes

        signalName: "minimizeClicked"
    }

    SignalSpy {
        id: closes

        signalName: "closeClicked"
    }

    function test_windowButtons() {
        const header = createTemporaryObject(headerComponent, testCase);
        minimizes.target = header;
        closes.target = header;
        const buttons = findChild(header, "windowButtons");
        mouseClick(findChild(buttons, "minimizeButton"));
        mouseClick(findChild(buttons, "closeButton"));
        compare(minimizes.count, 1);
        compare(closes.count, 1);
        verify(testCase.Window.window.visible);

        header.windowButtons = false;
        verify(!buttons.visible);
    }
}
