import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The floating message bar. `show()` opens it for `duration` milliseconds. The "dark" tone sits at the
// bottom of a white page; the "glass" tone (white at 25 %) sits at the top of the call screen, over its
// title strip: it lies on an opaque dark blue of its own, so the strip's name never shows through the words.
Popup {
    id: bar

    property string title
    property string message
    property url picture
    property string tone: "dark"
    property int duration: 3000
    // The room kept free under a "dark" bar: on the home pages it clears the bottom bar and the dial button.
    property int bottomSpace: 5

    function show(title, message, picture) {
        bar.title = title;
        bar.message = message === undefined ? "" : message;
        bar.picture = picture === undefined ? "" : picture;
        bar.open();
        lifetime.restart();
    }

    parent: T.Overlay.overlay
    x: 5
    y: tone === "glass" ? 5 : (parent ? parent.height - height - bottomSpace : 0)
    width: parent ? parent.width - 10 : 390
    padding: 0
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    // Above any open dialog.
    z: 10

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    SequentialAnimation {
        id: lifetime

        PauseAnimation { duration: bar.duration }
        ScriptAction { script: bar.close() }
    }

    background: Rectangle {
        radius: 5
        color: bar.tone === "glass" ? Theme.text : Qt.rgba(0.078, 0.145, 0.29, 0.94)

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: bar.tone === "glass"
            color: Qt.rgba(1, 1, 1, 0.25)
        }
    }

    contentItem: Row {
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.message.length > 0 ? bar.title + " " + bar.message : bar.title

        spacing: 10
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10

        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.picture.toString().length > 0
            width: 30
            height: 30
            source: bar.picture
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: bar.width - 24 - (bar.picture.toString().length > 0 ? 40 : 0)
            spacing: 2

            PlainText {
                width: parent.width
                text: bar.title
                color: "white"
                font.pixelSize: bar.message.length > 0 ? 16 : 14
                font.weight: bar.message.length > 0 ? Font.Bold : Font.Medium
                wrapMode: Text.WordWrap
            }

            PlainText {
                width: parent.width
                visible: bar.message.length > 0
                text: bar.message
                color: "white"
                font.pixelSize: 14
                elide: Text.ElideRight
            }
        }
    }
}
