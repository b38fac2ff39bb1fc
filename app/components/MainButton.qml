import QtQuick
import QtQuick.Controls.Basic

// The full-width primary button, 50 high. While `loading` it shows a spinner and "Loading" in place of its
// label and ignores presses, so one action is not started twice.
Button {
    id: button

    property bool loading: false
    property color color: Theme.primaryStrong

    // The spinner and the label, centred; elided when the button is too narrow.
    component Content: Item {
        id: content

        property string text
        property font font
        property bool loading

        implicitWidth: row.implicitWidth
        implicitHeight: label.implicitHeight

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 10

            Spinner {
                objectName: "spinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: content.loading
                width: 20
                height: 20
                color: "white"
            }

            PlainText {
                id: label

                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.width - (content.loading ? 30 : 0))
                text: content.text
                font: content.font
                color: "white"
                elide: Text.ElideRight
            }
        }
    }

    function activate() {
        if (enabled && !loading)
            clicked();
    }

    implicitHeight: Theme.controlHeight
    implicitWidth: 320
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    font.pixelSize: Theme.fontTitle
    font.weight: Font.DemiBold

    Accessible.name: loading ? qsTr("Loading") : text
    Accessible.onPressAction: button.activate()

    Keys.onReturnPressed: button.activate()
    Keys.onEnterPressed: button.activate()
    Keys.onSpacePressed: event => event.accepted = button.loading

    contentItem: Content {
        text: button.loading ? qsTr("Loading") : button.text
        font: button.font
        loading: button.loading
    }

    background: Rectangle {
        radius: Theme.radius
        color: !button.enabled ? Theme.grey
             : button.down && !button.loading ? Qt.darker(button.color, 1.15)
             : button.hovered && !button.loading ? Qt.lighter(button.color, 1.08)
             : button.color
        opacity: button.loading ? 0.85 : 1

        FocusRing {
            radius: parent.radius + 3
            shown: button.visualFocus
        }

        Behavior on color {
            ColorAnimation { duration: 120 }
        }
    }

    // Presses while loading land here rather than on the button; unlike disabling it, this keeps its
    // colour and its place in the focus chain.
    MouseArea {
        anchors.fill: parent
        visible: button.loading
        acceptedButtons: Qt.AllButtons
    }
}
