import QtQuick

// Drags the frameless window by this area. The window manager moves the window where it can
// (startSystemMove); otherwise the window follows the pointer.
MouseArea {
    id: dragArea

    property real pressOffsetX
    property real pressOffsetY

    acceptedButtons: Qt.LeftButton

    onPressed: mouse => {
        const window = Window.window;
        if (!window || window.startSystemMove())
            return;
        const global = mapToGlobal(mouse.x, mouse.y);
        pressOffsetX = global.x - window.x;
        pressOffsetY = global.y - window.y;
    }
    onPositionChanged: mouse => {
        const window = Window.window;
        if (!window || !pressed)
            return;
        const global = mapToGlobal(mouse.x, mouse.y);
        window.x = global.x - pressOffsetX;
        window.y = global.y - pressOffsetY;
    }
}
