import QtQuick

// A tappable area without highlight colours: a tap runs `tapped`, and, when `longPressEnabled`, a long press
// runs `longPressed` instead. Reachable from the keyboard (Space, Enter) and the accessibility tree.
MouseArea {
    id: inkWell

    property bool longPressEnabled: false
    property string accessibleName
    property string accessibleDescription
    property alias focusRadius: ring.radius
    // The focus ring's colour; white where the control sits on the call screen's dark blue.
    property color focusColor: Theme.focusRing

    signal tapped
    signal longPressed

    function activate() {
        if (enabled)
            tapped();
    }

    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    activeFocusOnTab: true

    onClicked: inkWell.activate()
    onPressAndHold: mouse => {
        if (inkWell.longPressEnabled)
            inkWell.longPressed();
        else
            mouse.accepted = false;
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            inkWell.activate();
            event.accepted = true;
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.focusable: true
    Accessible.onPressAction: inkWell.activate()

    FocusRing {
        id: ring

        radius: 6
        border.color: inkWell.focusColor
    }
}
