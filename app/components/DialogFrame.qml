import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The frame of the program's modal dialogs: a white card with rounded corners, centred over a barrier, with
// an optional close cross at the top right. `dismissible` lets a tap on the barrier close it; a
// `lightBarrier` leaves the screen behind almost fully visible.
//
// A dialog puts one item in the frame, and the card grows to fit it. A dialog of a fixed size sets
// `implicitWidth` and `height` instead and lays its content out in `availableWidth` × `availableHeight`.
Popup {
    id: frame

    property bool closeButton: true
    property bool dismissible: true
    property bool lightBarrier: false
    property string accessibleName

    signal closeClicked

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    // At least 12 pixels of the window on either side; the program's 400-pixel window keeps a 375-pixel card whole.
    width: Math.min(implicitWidth, parent ? parent.width - 24 : implicitWidth)
    implicitWidth: 360
    modal: true
    focus: true
    padding: 20
    topPadding: closeButton ? 36 : 20
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose

    readonly property FocusReturn focusReturn: FocusReturn {
        popup: frame
    }

    // The first control of the dialog in Tab order: the close cross where there is one.
    function firstControl(): Item {
        if (frame.closeButton)
            return frame.closeCross;
        const first = frame.contentItem.nextItemInFocusChain(true);
        for (let item = first; item; item = item.parent) {
            if (item === frame.contentItem.parent)
                return first;
        }
        return null;
    }

    // A dialog that puts the keyboard nowhere itself starts it on its first control: Return then answers
    // it (on the close cross, as Escape does) and Tab goes on from there.
    onOpened: {
        const holder = frame.contentItem.Window.activeFocusItem;
        const first = frame.firstControl();
        if (first && (holder === null || holder === frame.contentItem.parent))
            first.forceActiveFocus(Qt.TabFocusReason);
    }

    T.Overlay.modal: Rectangle {
        color: frame.lightBarrier ? Qt.rgba(0, 0, 0, 0.04) : Qt.rgba(0.078, 0.145, 0.29, 0.45)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 140 }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 140 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        Accessible.role: Accessible.Dialog
        Accessible.name: frame.accessibleName

        radius: 16
        color: Theme.background
        border.color: Theme.border
    }

    // The close cross sits on the popup's own item, beside the card and the content: the content item then
    // holds the dialog's one content child, which the popup takes its size from (a child of the card would
    // take no presses).
    readonly property Item closeCross: IconButton {
        parent: frame.contentItem.parent
        objectName: "closeButton"
        anchors.top: parent ? parent.top : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.margins: 10
        z: 1
        visible: frame.closeButton
        width: 28
        height: 28
        iconSize: 18
        source: "qrc:/assets/icons/close.png"
        tint: Theme.textSecondary
        accessibleName: qsTr("Close")
        onTapped: {
            frame.closeClicked();
            frame.close();
        }
    }
}
