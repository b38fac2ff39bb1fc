import QtQuick
import QtTest
import Merovox.Components

TestCase {
    id: testCase

    name: "Dialogs"
    width: 400
    height: 662
    visible: true
    when: windowShown

    Component {
        id: confirmComponent

        ConfirmDialog {
            picture: "qrc:/assets/icons/power-off2.png"
            message: "Are you sure you want to log out?"
        }
    }

    Component {
        id: barComponent

        MessageBar {}
    }

    Component {
        id: frameComponent

        DialogFrame {
            property alias body: body

            Rectangle {
                id: body

                implicitWidth: 100
                implicitHeight: 100
            }
        }
    }

    SignalSpy {
        id: confirmations

        signalName: "confirmed"
    }

    function init() {
        failOnWarning(/.*/);
    }

    function openConfirm() {
        const dialog = createTemporaryObject(confirmComponent, testCase);
        confirmations.clear();
        confirmations.target = dialog;
        dialog.open();
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    function test_yesClosesThenConfirms() {
        const dialog = openConfirm();
        const yes = findChild(dialog.contentItem, "yesButton");
        compare(yes.text, "Yes");
        mouseClick(yes);
        compare(confirmations.count, 1);
        tryCompare(dialog, "visible", false);
    }

    function test_closingWithoutYesDoesNotConfirm_data() {
        return [
            { tag: "close cross", how: "cross" },
            { tag: "tap outside", how: "outside" },
            { tag: "Escape", how: "escape" }
        ];
    }

    function test_closingWithoutYesDoesNotConfirm(data) {
        const dialog = openConfirm();
        if (data.how === "cross")
            mouseClick(dialog.closeCross);
        else if (data.how === "outside")
            mouseClick(testCase, 10, 10);
        else
            keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
        compare(confirmations.count, 0);
    }

    Component {
        id: openerComponent

        MainButton {
            text: "Sign out"
        }
    }

    // From the keyboard: the question starts on its close cross, Tab reaches "Yes", Return answers, and the
    // control that asked gets the keyboard back, whichever way the question closed.
    function test_keyboardAnswersAndFocusComesBack_data() {
        return [
            {tag: "Return on the cross", keys: [Qt.Key_Return], confirmed: 0},
            {tag: "Escape", keys: [Qt.Key_Escape], confirmed: 0},
            {tag: "Tab, Return on Yes", keys: [Qt.Key_Tab, Qt.Key_Return], confirmed: 1},
        ];
    }

    function test_keyboardAnswersAndFocusComesBack(data) {
        const opener = createTemporaryObject(openerComponent, testCase, {y: 600});
        opener.forceActiveFocus();
        const dialog = openConfirm();
        tryVerify(() => dialog.closeCross.activeFocus);
        for (const key of data.keys)
            keyClick(key);
        tryCompare(dialog, "visible", false);
        compare(confirmations.count, data.confirmed);
        tryVerify(() => opener.activeFocus);
    }

    function test_undismissibleFrameStaysOpen() {
        const dialog = openConfirm();
        dialog.dismissible = false;
        mouseClick(testCase, 10, 10);
        keyClick(Qt.Key_Escape);
        verify(dialog.visible);
    }

    function test_cardFitsItsContent_data() {
        return [
            { tag: "short, with the cross", contentHeight: 40, closeButton: true, topPadding: 36 },
            { tag: "tall, with the cross", contentHeight: 420, closeButton: true, topPadding: 36 },
            { tag: "without the cross", contentHeight: 120, closeButton: false, topPadding: 20 }
        ];
    }

    function test_cardFitsItsContent(data) {
        const dialog = createTemporaryObject(frameComponent, testCase, { closeButton: data.closeButton });
        dialog.body.implicitHeight = data.contentHeight;
        dialog.open();
        tryCompare(dialog, "opened", true);
        compare(dialog.height, data.topPadding + data.contentHeight + 20);
        compare(dialog.background.height, dialog.height);
        compare(dialog.width, 360);
        compare(dialog.closeCross.visible, data.closeButton);
    }

    function test_fixedSizeIsKept_data() {
        return [
            { tag: "short", height: 200 },
            { tag: "tall", height: 332 }
        ];
    }

    function test_fixedSizeIsKept(data) {
        const dialog = createTemporaryObject(frameComponent, testCase, { implicitWidth: 375, height: data.height });
        dialog.open();
        tryCompare(dialog, "opened", true);
        compare(dialog.width, 375);
        compare(dialog.height, data.height);
        compare(dialog.availableHeight, data.height - 36 - 20);
    }

    function test_cardIsNarrowedToTheWindow() {
        const dialog = createTemporaryObject(frameComponent, testCase, { implicitWidth: 600 });
        dialog.open();
        tryCompare(dialog, "opened", true);
        compare(dialog.width, testCase.width - 24);
    }

    function test_messageBarShowsForItsDuration() {
        const bar = createTemporaryObject(barComponent, testCase, { duration: 1000, tone: "glass" });
        bar.show("Missed call", "Sam Rivera", "qrc:/assets/images/missed_call.png");
        tryCompare(bar, "opened", true);
        compare(bar.title, "Missed call");
        compare(bar.message, "Sam Rivera");
        compare(bar.y, 5);
        compare(bar.width, testCase.width - 10);
        tryCompare(bar, "visible", false);
    }

    function test_darkBarSitsAtTheBottom() {
        const bar = createTemporaryObject(barComponent, testCase);
        bar.show("operation accomplished successfully");
        tryCompare(bar, "opened", true);
        compare(bar.message, "");
        compare(bar.y + bar.height, testCase.height - 5);
        bar.close();
    }
}
