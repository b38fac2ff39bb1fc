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

    Column {
        anchors.top: appBar.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        PlainText {
            text: "Microphone settings"
            color: Theme.text
            font.pixelSize: Theme.fontTitle
            font.weight: Font.DemiBold
        }

        DeviceList {
            objectName: "microphoneList"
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
        }

        DeviceList {
            objectName: "speakerList"
            model: AudioDevices.outputLabels
            shown: AudioDevices.shownOutputLabel
            Accessible.name: "Speaker"
            onChosen: label => AudioDevices.chooseOutput(label)
        }
    }
}
