import QtQuick

// The keyboard focus of a control: a ring in the theme's focus colour just outside its parent, shown while
// `shown` (by default while the parent holds the active focus). Round controls set `radius` to match.
Rectangle {
    property bool shown: parent ? parent.activeFocus : false

    anchors.fill: parent
    anchors.margins: -3
    z: 100
    radius: Theme.radius
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: shown
}
