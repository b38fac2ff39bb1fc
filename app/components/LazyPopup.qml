import QtQuick
import QtQuick.Templates as T

// A popup made the first time it opens, so that a screen does not pay for dialogs nobody opens. It covers its
// parent, which the popup sees as its own parent; `open()` and `close()` stand for the popup's.
Loader {
    readonly property T.Popup popup: item as T.Popup

    function open() {
        active = true;
        popup.open();
    }

    function close() {
        if (popup)
            popup.close();
    }

    anchors.fill: parent
    active: false
}
