import QtQuick
import Merovox.Components
import Merovox.Contacts

// "Edit Contact": changes or deletes the contact last tapped on the contacts page (NavBarController).
// Deleting asks first; an accepted change reports `contactsChanged` and goes back.
Item {
    id: page

    readonly property alias appBar: appBar

    signal contactsChanged
    signal backRequested

    function accepted() {
        page.contactsChanged();
        page.backRequested();
    }

    implicitWidth: 400
    implicitHeight: 662

    Accessible.role: Accessible.Pane
    Accessible.name: "Edit Contact"

    Component.onCompleted: editor.edit(NavBarController.contactToEdit)

    ContactEditor {
        id: editor

        onSaved: page.accepted()
        onRemoved: page.accepted()
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Edit Contact"
        actions: [
            IconButton {
                objectName: "deleteIcon"
                source: "qrc:/assets/icons/delete.png"
                accessibleName: "Delete"
                onTapped: confirmDelete.open()
            },
            IconButton {
                objectName: "cancelIcon"
                source: "qrc:/assets/icons/remove.png"
                accessibleName: "Cancel"
                onTapped: page.backRequested()
            },
            IconButton {
                objectName: "saveIcon"
                source: "qrc:/assets/icons/accept.png"
                accessibleName: "Save"
                onTapped: editor.save()
            }
        ]
    }

    ContactForm {
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        editor: editor
    }

    ConfirmDialog {
        id: confirmDelete

        objectName: "confirmDelete"
        picture: "qrc:/assets/icons/delete.png"
        message: "Are you sure you want delete this contact?"
        onConfirmed: editor.remove()
    }
}
