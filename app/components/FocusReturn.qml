import QtQuick
import QtQuick.Templates as T

// Gives the keyboard back, when `popup` closes, to the control that had it when the popup opened, unless
// something else took it meanwhile (a screen the popup's answer opened). Closing alone leaves the focus on
// the window's root item, where no key does anything.
QtObject {
    id: focusReturn

    required property T.Popup popup
    property Item previous: null

    function windowFocus(): Item {
        return popup.parent ? popup.parent.Window.activeFocusItem : null;
    }

    readonly property Connections watcher: Connections {
        target: focusReturn.popup

        function onAboutToShow() {
            focusReturn.previous = focusReturn.windowFocus();
        }

        function onClosed() {
            const back = focusReturn.previous;
            focusReturn.previous = null;
            const holder = focusReturn.windowFocus();
            const window = focusReturn.popup.parent ? focusReturn.popup.parent.Window : null;
            const unclaimed = holder === null || holder === focusReturn.popup.parent
                              || holder === focusReturn.popup.contentItem.parent
                              || (window !== null && holder === window.contentItem);
            if (back && unclaimed && back.visible && back.enabled)
                back.forceActiveFocus(Qt.PopupFocusReason);
        }
    }
}
