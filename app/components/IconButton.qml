import QtQuick
import Merovox.Components

// A picture that acts as a button (the icons of the app bar, the window buttons, the field toggles). When
// `tint` is set the picture is drawn in that colour.
CustomInkWell {
    id: button

    property url source
    property color tint: "transparent"
    property int iconSize: Theme.iconSize

    implicitWidth: iconSize
    implicitHeight: iconSize
    opacity: enabled ? 1 : 0.4

    TintedIcon {
        anchors.centerIn: parent
        width: button.iconSize
        height: button.iconSize
        source: button.source
        color: button.tint
        opacity: button.pressed ? 0.6 : 1
    }
}
