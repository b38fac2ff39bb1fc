import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Merovox.Components
import Merovox.Call

// The microphone and speaker of the running call, at the top of the window; the lists follow devices that
// come and go while it is open. A choice is stored for later calls too.
DialogFrame {
    id: dialog

    required property CallScreenController controller

    anchors.centerIn: undefined
    x: parent ? (parent.width - width) / 2 : 0
    y: 20
    implicitWidth: 340
    closeButton: false
    lightBarrier: true
    accessibleName: "Audio devices"

    onOpened: controller.openAudioDialog()
    onClosed: controller.closeAudioDialog()

    component DeviceList: ComboBox {
        id: list

        required property var devices
        required property string chosenId

        signal chosen(string deviceId)

        width: parent.width
        model: devices
        textRole: "label"
        valueRole: "deviceId"
        currentIndex: indexOfValue(chosenId)
        displayText: currentIndex >= 0 ? currentText : ""
        onActivated: index => list.chosen(list.valueAt(index))
    }

    Column {
        width: dialog.availableWidth
        spacing: 10

        PlainText {
            text: "Microphone settings"
            color: Theme.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.Bold
        }

        DeviceList {
            objectName: "microphoneList"
            devices: dialog.controller.microphones
            chosenId: dialog.controller.chosenMicrophone
            onChosen: deviceId => dialog.controller.chooseMicrophone(deviceId)

            Accessible.name: "Microphone settings"
        }

        PlainText {
            text: "Speaker settings"
            color: Theme.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.Bold
        }

        DeviceList {
            objectName: "speakerList"
            devices: dialog.controller.speakers
            chosenId: dialog.controller.chosenSpeaker
            onChosen: deviceId => dialog.controller.chooseSpeaker(deviceId)

            Accessible.name: "Speaker settings"
        }
    }
}
