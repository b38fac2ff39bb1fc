import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The frame of the program's modal dialogs: a white card with rounded corners, centred over a barrier, with
// an optional close cross at the top right. `dismissible` lets a tap on the barrier close it; a
// `lightBarrier` leaves the screen behind almost fully visible.
Popup {
    id: frame

    property bool closeButton: true
    property bool dismissible: true
    property bool lightBarrier: false
    property string accessibleName

    signal closeClicked

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(implicitWidth, parent ? parent.width - 32 : implicitWidth)
    implicitWidth: 360
    modal: true
    focus: true
    padding: 20
    topPadding: closeButton ? 36 : 20
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose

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

    // Part of the content rather than of the background, which does not take presses; it sits in the top
    // padding, at the right.
    IconButton {
        objectName: "closeButton"
        x: frame.availableWidth + frame.rightPadding - width - 10
        y: -frame.topPadding + 10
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
