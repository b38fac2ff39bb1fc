import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Contacts

// The fields of the contact editor pages: the person picture, first name, last name, company and phone
// number, and the "Shared with team" switch, bound to `editor`.
Flickable {
    id: form

    required property ContactEditor editor

    contentHeight: column.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    component Field: ContactTextField {
        width: column.width
    }

    Column {
        id: column

        y: 20
        x: 40
        width: form.width - 80
        spacing: 14

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            source: "qrc:/assets/images/user.png"
            fillMode: Image.PreserveAspectFit
        }

        Field {
            objectName: "firstNameField"
            hint: "First Name"
            required: form.editor.firstNameRequired
            text: form.editor.firstName
            input.onTextEdited: form.editor.firstName = text
        }

        Field {
            objectName: "lastNameField"
            hint: "Last Name"
            text: form.editor.lastName
            input.onTextEdited: form.editor.lastName = text
        }

        Field {
            objectName: "companyNameField"
            hint: "Company Name"
            text: form.editor.companyName
            input.onTextEdited: form.editor.companyName = text
        }

        Field {
            objectName: "phoneNumberField"
            hint: "Phone number"
            required: form.editor.phoneNumberRequired
            text: form.editor.phoneNumber
            input.onTextEdited: form.editor.phoneNumber = text
        }

        Item {
            width: parent.width
            height: 44

            PlainText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "Shared with team"
                color: Theme.text
                font.pixelSize: Theme.fontBody
            }

            Switch {
                id: sharedSwitch

                // What a tap does, for the accessibility actions too: the switch's own toggle action
                // would flip it on screen without telling the editor.
                function flip() {
                    sharedSwitch.toggle();
                    form.editor.shared = sharedSwitch.checked;
                }

                objectName: "sharedSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: form.editor.shared
                onToggled: form.editor.shared = checked
                Accessible.name: "Shared with team"
                Accessible.onPressAction: sharedSwitch.flip()
                Accessible.onToggleAction: sharedSwitch.flip()
            }
        }
    }
}
