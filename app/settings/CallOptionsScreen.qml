import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Phone
import Merovox.Settings

// "Settings": call waiting and do-not-disturb, stored as they are switched (and announced, so that the
// program's copies follow), and the ringtone with a preview that plays once on the chosen speaker.
Item {
    id: page

    property RingtonePlayer player
    readonly property alias appBar: appBar
    readonly property alias options: options

    signal callWaitingStored
    signal dndStored

    implicitWidth: 400
    implicitHeight: 614

    Accessible.role: Accessible.Pane
    Accessible.name: "Settings"

    CallOptions {
        id: options

        player: page.player
        onCallWaitingChanged: page.callWaitingStored()
        onDndChanged: page.dndStored()
    }

    Component.onCompleted: options.open()

    component OptionRow: Item {
        id: row

        property alias label: label.text
        property alias checked: toggle.checked

        signal toggled(bool checked)

        width: parent.width
        height: 44

        PlainText {
            id: label

            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.text
            font.pixelSize: Theme.fontBody
        }

        OnOffSwitch {
            id: toggle

            objectName: label.text
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: label.text
            onToggled: checked => row.toggled(checked)
        }
    }

    component Heading: PlainText {
        color: Theme.text
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Settings"
        settingsEnabled: false
    }

    Rectangle {
        anchors.top: appBar.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 40
        height: panel.height + 32
        radius: Theme.radius
        border.color: Theme.border

        Column {
            id: panel

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4

            Heading {
                text: "Call options"
            }

            OptionRow {
                label: "Call Waiting"
                checked: options.callWaiting
                onToggled: checked => options.callWaiting = checked
            }

            OptionRow {
                label: "DND"
                checked: options.dnd
                onToggled: checked => options.dnd = checked
            }

            Item {
                width: 1
                height: 8
            }

            Heading {
                text: "Ringtone"
            }

            Item {
                width: parent.width
                height: 56

                DeviceList {
                    objectName: "ringtoneList"
                    anchors.left: parent.left
                    anchors.right: previewButton.left
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    model: options.ringtoneNames
                    shown: options.ringtone
                    Accessible.name: "Ringtone"
                    onChosen: name => options.chooseRingtone(name)
                }

                IconButton {
                    id: previewButton

                    objectName: "previewButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconSize: 48
                    source: options.previewing ? "qrc:/assets/icons/pause-circle.png"
                                               : "qrc:/assets/icons/play-circle.png"
                    tint: Theme.primary
                    accessibleName: options.previewing ? "Stop the ringtone" : "Play the ringtone"
                    onTapped: options.togglePreview()
                }
            }
        }
    }
}
