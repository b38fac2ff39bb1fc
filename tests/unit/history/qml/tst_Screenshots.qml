import QtQuick
import QtTest
import Merovox.History

// Pictures of the history page in its states, for looking at (MEROVOX_SCREENSHOTS names the folder).
TestCase {
    id: testCase

    name: "HistoryScreenshots"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component { id: historyPage; CallHistoryScreen { width: 400; height: 662; history: fixture.history } }

    function shoot(name) {
        wait(400);
        grabImage(testCase).save(fixture.screenshotFolder + "/" + name + ".png");
    }

    function init() {
        if (fixture.screenshotFolder.length === 0)
            skip("MEROVOX_SCREENSHOTS is not set");
    }

    function test_history() {
        fixture.fill();
        const page = createTemporaryObject(historyPage, testCase);
        wait(100);
        const list = findChild(page, "historyList");
        const children = list.contentItem.children;
        for (let i = 0; i < children.length; ++i) {
            if (children[i].displayName === "204 ")
                mouseClick(findChild(children[i], "cardRow"));
        }
        shoot("history-list");
        mouseClick(findChild(page, "filterButton"));
        shoot("history-filter-menu");
        keyClick(Qt.Key_Escape);
        fixture.clear();
        shoot("history-empty");
    }
}
