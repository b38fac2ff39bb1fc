import QtQuick

// The minimise and close buttons of the frameless window. Closing only hides the window: the program keeps
// running in the tray. With `controlsWindow` off they only emit their signals.
Row {
    id: buttons

    property bool controlsWindow: true
    property color color: Theme.grey

    signal minimizeClicked
    signal closeClicked

    spacing: 4

    IconButton {
        objectName: "minimizeButton"
        width: 28
        height: 28
        iconSize: 18
        source: "qrc:/assets/icons/minimize.png"
        tint: buttons.color
        accessibleName: qsTr("Minimize")
        onTapped: {
            buttons.minimizeClicked();
            if (buttons.controlsWindow && Window.window)
                Window.window.showMinimized();
        }
    }

    IconButton {
        objectName: "closeButton"
        width: 28
        height: 28
        iconSize: 18
        source: "qrc:/assets/icons/close.png"
        tint: buttons.color
        accessibleName: qsTr("Close")
        onTapped: {
            buttons.closeClicked();
            if (buttons.controlsWindow && Window.window)
                Window.window.hide();
        }
    }
}
