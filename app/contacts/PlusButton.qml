import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components

// The contacts page's floating round plus button and its menu. Each entry closes the menu, then runs its
// own action.
CustomInkWell {
    id: button

    signal createContactChosen
    signal bulkImportChosen

    component Entry: MenuItem {
        id: entry

        implicitHeight: 40
        Accessible.onPressAction: entry.triggered()

        contentItem: PlainText {
            leftPadding: 8
            text: entry.text
            color: Theme.text
            font.pixelSize: Theme.fontBody
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            color: entry.highlighted ? Theme.primaryLight : "transparent"
        }
    }

    width: 56
    height: 56
    accessibleName: "Add contacts"
    onTapped: menu.open()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.pressed ? Theme.primaryPressed : Theme.primary
        border.width: 1
        border.color: Theme.shadow

        TintedIcon {
            anchors.centerIn: parent
            width: 28
            height: 28
            source: "qrc:/assets/icons/plus.png"
            color: "white"
        }
    }

    Menu {
        id: menu

        x: button.width - width
        y: -height - 8
        width: 170
        padding: 4
        // The keyboard starts on the first entry, and returns to the button when the menu closes.
        onOpened: menu.currentIndex = 0

        readonly property FocusReturn focusReturn: FocusReturn {
            popup: menu
        }

        background: Rectangle {
            radius: 8
            color: Theme.background
            border.color: Theme.border
        }

        Entry {
            objectName: "addNewEntry"
            text: "Add new"
            onTriggered: {
                menu.close();
                button.createContactChosen();
            }
        }

        Entry {
            objectName: "bulkImportEntry"
            text: "Bulk Import"
            onTriggered: {
                menu.close();
                button.bulkImportChosen();
            }
        }
    }
}
