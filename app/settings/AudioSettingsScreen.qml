import QtQuick
import Merovox.Components
import Merovox.Settings

// "Audio Settings": the microphone and the speaker for calls, from the devices the media engine reports.
// The lists follow devices plugged in or removed while the page is open; a choice is stored for the next
// call and never changes a call that is running.
Item {
    id: page

    readonly property alias appBar: appBar

    implicitWidth: 400
    implicitHeight: 614

    Accessible.role: Accessible.Pane
    Accessible.name: "Audio Settings"

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Audio Settings"
        volumeActive: true
    }

    // A bordered panel with the margins of the other pages.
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
            spacing: 10

            PlainText {
                text: "Microphone settings"
                color: Theme.text
                font.pixelSize: Theme.fontTitle
                font.weight: Font.DemiBold

                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            DeviceList {
                objectName: "microphoneList"
                width: parent.width
                model: AudioDevices.inputLabels
                shown: AudioDevices.shownInputLabel
                Accessible.name: "Microphone"
                onChosen: label => AudioDevices.chooseInput(label)
            }

            Item {
                width: 1
                height: 14
            }

            PlainText {
                text: "Speaker settings"
                color: Theme.text
                font.pixelSize: Theme.fontTitle
                font.weight: Font.DemiBold

                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            DeviceList {
                objectName: "speakerList"
                width: parent.width
                model: AudioDevices.outputLabels
                shown: AudioDevices.shownOutputLabel
                Accessible.name: "Speaker"
                onChosen: label => AudioDevices.chooseOutput(label)
            }
        }
    }
}
