import QtQuick
import Merovox.Components
import Merovox.Contacts

// "Create a Contact": a new contact, with `phoneNumber` filled in (the dialer's number, or the number of
// the history card that opened the page). Saving needs a first name and a phone number; an accepted save
// reports `contactsChanged` and goes back.
Item {
    id: page

    property string phoneNumber
    readonly property alias appBar: appBar

    signal contactsChanged
    signal backRequested

    implicitWidth: 400
    implicitHeight: 662

    Accessible.role: Accessible.Pane
    Accessible.name: "Create a Contact"

    Component.onCompleted: editor.phoneNumber = page.phoneNumber

    ContactEditor {
        id: editor

        onSaved: {
            page.contactsChanged();
            page.backRequested();
        }
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Create a Contact"
        actions: [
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
}
