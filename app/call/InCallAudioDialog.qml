import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Merovox.Components
import Merovox.Call

// The microphone and speaker of the running call, at the top of the window; the lists follow devices that
// come and go while it is open. A choice is stored for later calls too.
DialogFrame {
    id: dialog

    required property CallDeviceChoice devices

    anchors.centerIn: undefined
    x: parent ? (parent.width - width) / 2 : 0
    y: 20
    implicitWidth: 340
    closeButton: false
    lightBarrier: true
    accessibleName: "Audio devices"

    onOpened: devices.openDialog()
    onClosed: devices.closeDialog()

    // Entries stand for device ids and show labels; the chosen entry is the controller's, whose list and
    // choice change together, and a choice made here comes back from it.
    component DeviceList: ComboBox {
        id: list

        required property var devices
        required property int chosenIndex

        signal chosen(string deviceId)

        width: parent.width
        model: devices
        textRole: "label"
        valueRole: "deviceId"
        // Read again when the entries arrive, which may come after the choice.
        currentIndex: count > 0 ? chosenIndex : -1
        displayText: currentIndex >= 0 ? currentText : ""
        onActivated: index => list.chosen(list.valueAt(index))

        Accessible.description: displayText
        Accessible.onPressAction: list.popup.visible ? list.popup.close() : list.popup.open()

        delegate: Component {
            ItemDelegate {
                id: entry

                required property int index
                required property var modelData

                width: list.width
                text: modelData.label
                highlighted: list.highlightedIndex === index
                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.label
                Accessible.onPressAction: {
                    list.popup.close();
                    list.chosen(modelData.deviceId);
                }
                onClicked: {
                    list.popup.close();
                    list.chosen(modelData.deviceId);
                }
            }
        }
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
            devices: dialog.devices.microphones
            chosenIndex: dialog.devices.chosenMicrophoneIndex
            onChosen: deviceId => dialog.devices.chooseMicrophone(deviceId)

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
            devices: dialog.devices.speakers
            chosenIndex: dialog.devices.chosenSpeakerIndex
            onChosen: deviceId => dialog.devices.chooseSpeaker(deviceId)

            Accessible.name: "Speaker settings"
        }
    }
}
