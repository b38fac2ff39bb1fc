import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Phone
import Merovox.Call

// The screen of one call: who it is, whether it rings or is connected, muted or on hold, how long it has
// lasted, the controls, and the calls waiting behind it. It closes itself when its call ends, or hands over
// to a waiting call.
FocusScope {
    id: screen

    property alias call: controller.call
    property alias acceptOnOpen: controller.acceptOnOpen
    readonly property alias controller: controller

    // The call ended: back to the screen below, or on to a waiting call.
    signal closeRequested
    signal handOverRequested(QtObject next, bool acceptOnOpen)

    objectName: "/CallScreen"
    focus: true

    Accessible.role: Accessible.Pane
    Accessible.name: "Call screen"

    CallScreenController {
        id: controller

        onCloseRequested: {
            screen.closeOverlays();
            screen.closeRequested();
        }
        onHandOverRequested: (next, accept) => {
            screen.closeOverlays();
            screen.handOverRequested(next, accept);
        }
        onTransferListReady: transferDialog.open()
    }

    function closeOverlays() {
        keypad.close();
        audioDialog.close();
        transferConfirm.close();
        transferDialog.close();
    }

    Component.onCompleted: {
        controller.open();
        screen.forceActiveFocus();
    }

    Keys.onReturnPressed: event => screen.answerByKey(event)
    Keys.onEnterPressed: event => screen.answerByKey(event)

    function answerByKey(event) {
        if (controller.ringing && controller.incoming && !controller.answering) {
            controller.accept();
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Image {
        anchors.fill: parent
        source: "qrc:/assets/images/background.png"
        fillMode: Image.PreserveAspectCrop
    }

    // The title strip: the drag area of the window, the product's name and the audio devices.
    Item {
        id: strip

        width: parent.width
        height: 56

        WindowDragArea {
            anchors.fill: parent
        }

        LogoText {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            light: true
        }

        CallQualityIndicator {
            objectName: "callQuality"
            anchors.right: audioDevicesButton.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            call: controller.call
            active: !controller.ringing
        }

        IconButton {
            id: audioDevicesButton

            objectName: "audioDevicesButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/icons/volumewithe.png"
            focusColor: "white"
            accessibleName: "Audio devices"
            onTapped: audioDialog.open()
        }
    }

    Column {
        anchors.top: strip.bottom
        anchors.topMargin: 24
        width: parent.width
        spacing: 10

        PlainText {
            objectName: "statusLine"
            width: parent.width
            height: 22
            horizontalAlignment: Text.AlignHCenter
            text: controller.statusLine
            color: controller.statusHighlighted ? Theme.highlight : "white"
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Medium

            // "On-Hold" and "Muted" in yellow sit on a dark pill: on the light blue alone they would be
            // too faint to read (2.6:1; over 5:1 on the pill).
            Rectangle {
                anchors.centerIn: parent
                z: -1
                width: parent.contentWidth + 24
                height: parent.contentHeight + 6
                radius: height / 2
                color: Theme.text
                opacity: 0.6
                visible: controller.statusHighlighted
            }

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ProfileImage {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/user.png"
            circleColor: "white"
            decorative: true
        }

        PlainText {
            objectName: "callerName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: controller.callerName
            color: "white"
            font.pixelSize: Theme.fontHeading
            font.weight: Font.Bold
            elide: Text.ElideRight

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainText {
            objectName: "callerNumber"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: controller.number
            color: "white"
            font.pixelSize: Theme.fontTitle

            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // The ringing layout: decline and answer for an incoming call, hang up for an outgoing one or for an
    // answer on its way. A failed call shows no controls while its screen says why.
    Row {
        objectName: "ringingControls"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: 110
        visible: controller.ringing && !controller.failed

        CallDisc {
            objectName: "declineButton"
            source: "qrc:/assets/images/call-1-2.png"
            color: Theme.danger
            focusColor: "white"
            accessibleName: controller.incoming && !controller.answering ? "Decline" : "Hang up"
            onTapped: controller.hangUp()
        }

        CallDisc {
            id: answerButton

            objectName: "answerButton"
            visible: controller.incoming && !controller.answering
            source: "qrc:/assets/images/call-2-2.png"
            color: Theme.primary
            focus: controller.ringing && controller.incoming
            focusColor: "white"
            accessibleName: "Answer"
            onTapped: controller.accept()
        }
    }

    // The connected layout: duration, hold, transfer, keypad, mute, and hang up.
    Column {
        objectName: "connectedControls"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: 26
        visible: !controller.ringing && !controller.failed && !controller.consultation.active

        PlainText {
            objectName: "duration"
            anchors.horizontalCenter: parent.horizontalCenter
            text: controller.timeLabel
            color: "white"
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Medium

            Accessible.role: Accessible.StaticText
            Accessible.name: "Duration " + text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40

            IconButton {
                objectName: "holdButton"
                source: "qrc:/assets/icons/pause.png"
                tint: controller.onHold ? Theme.highlight : "white"
                focusColor: "white"
                accessibleName: controller.onHold ? "Resume" : "Hold"
                onTapped: controller.toggleHold()
            }

            IconButton {
                objectName: "transferButton"
                source: "qrc:/assets/icons/data-transfer.png"
                tint: "white"
                focusColor: "white"
                accessibleName: "Transfer call"
                onTapped: controller.startTransfer()
            }

            IconButton {
                objectName: "keypadButton"
                source: "qrc:/assets/icons/dial-pad.png"
                tint: "white"
                focusColor: "white"
                accessibleName: "Keypad"
                onTapped: keypad.open()
            }

            IconButton {
                objectName: "muteButton"
                source: "qrc:/assets/icons/mute-audio.png"
                tint: controller.audioMuted ? Theme.highlight : "white"
                focusColor: "white"
                accessibleName: controller.audioMuted ? "Unmute" : "Mute"
                onTapped: controller.toggleMute()
            }
        }

        CallDisc {
            objectName: "hangUpButton"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/call-1-2.png"
            color: Theme.danger
            focusColor: "white"
            accessibleName: "Hang up"
            onTapped: controller.hangUp()
        }
    }

    ConsultationPanel {
        objectName: "consultationPanel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 36
        width: parent.width - 48
        controller: controller

        onVisibleChanged: if (!visible) screen.forceActiveFocus()
    }

    WaitingCallsList {
        anchors.top: strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        controller: controller
    }

    // The sheets and dialogs are made when first opened: the screen opens sooner without them.
    LazyPopup {
        id: keypad

        sourceComponent: InCallKeypad {
            controller: controller
        }
    }

    LazyPopup {
        id: audioDialog

        sourceComponent: InCallAudioDialog {
            devices: controller.devices
        }
    }

    LazyPopup {
        id: transferDialog

        sourceComponent: TransferDialog {
            onExtensionChosen: transferConfirm.open()
            onNumberChosen: number => controller.transferTo(number)
            onConsultNumberChosen: number => controller.consultation.consult(number)
            onClosed: TransferSearch.defaultValue()
        }
    }

    // Closing the confirmation, whichever way, closes the search too.
    LazyPopup {
        id: transferConfirm

        sourceComponent: TransferConfirmDialog {
            onConfirmed: extension => controller.transferTo(extension)
            onConsultChosen: extension => controller.consultation.consult(extension)
            onClosed: transferDialog.close()
        }
    }
}
