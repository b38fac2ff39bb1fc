import QtQuick

// A popup made the first time it opens, so that a screen does not pay for dialogs nobody opens. It covers its
// parent, which the popup sees as its own parent; `open()` and `close()` stand for the popup's.
Loader {
    anchors.fill: parent
    active: false

    function open() {
        active = true;
        item.open();
    }

    function close() {
        if (item)
            item.close();
    }
}
