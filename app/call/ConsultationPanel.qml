import QtQuick
import Merovox.Components
import Merovox.Call

// While the member consults before a transfer: the consultation's far party and where it stands, "Complete
// transfer", "Back to <first caller>" and hanging up the consultation. The first call, on hold, stays shown
// above.
Column {
    id: panel

    required property CallScreenController controller
    readonly property ConsultationController consultation: controller.consultation

    spacing: 12
    visible: consultation.active

    onVisibleChanged: if (visible) backButton.forceActiveFocus()

    Rectangle {
        objectName: "consultationCard"
        width: parent.width
        height: 60
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.18)

        Accessible.role: Accessible.StaticText
        Accessible.name: "Consultation with " + consultedName.text + " " + panel.consultation.number + ", "
                         + panel.consultation.statusLine

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            PlainText {
                id: consultedName

                objectName: "consultationName"
                width: parent.width
                text: panel.consultation.name
                color: "white"
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                elide: Text.ElideRight
            }

            PlainText {
                objectName: "consultationStatus"
                width: parent.width
                text: panel.consultation.number + "  ·  " + panel.consultation.statusLine
                color: "white"
                font.pixelSize: Theme.fontBody
                elide: Text.ElideRight
            }
        }
    }

    MainButton {
        objectName: "completeTransferButton"
        width: parent.width
        text: "Complete transfer"
        enabled: panel.consultation.canComplete || panel.consultation.completing
        loading: panel.consultation.completing
        onClicked: panel.consultation.complete()
    }

    MainButton {
        id: backButton

        objectName: "backToFirstCallButton"
        width: parent.width
        text: "Back to " + panel.controller.callerName
        color: Theme.primaryPressed
        enabled: !panel.consultation.completing
        onClicked: panel.consultation.back()
    }

    CallDisc {
        objectName: "hangUpConsultationButton"
        anchors.horizontalCenter: parent.horizontalCenter
        diameter: 56
        source: "qrc:/assets/images/call-1-2.png"
        color: Theme.danger
        focusColor: "white"
        accessibleName: "Hang up consultation"
        onTapped: panel.consultation.hangUp()
    }
}
