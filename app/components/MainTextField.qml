import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components

// The single-line text field of the sign-in and contacts screens. `keyboard` is "text", "email",
// "number" or "password"; a password is shown as dots, with an eye at the end that shows and hides it.
// `searchSymbol` puts a magnifier in front. Every edit emits `changed`, and Enter emits `submitted`.
TextField {
    id: field

    property string hint
    property string keyboard: "text"
    property bool searchSymbol: false
    property bool passwordVisible: false
    readonly property bool isPassword: keyboard === "password"

    signal changed(string text)
    signal submitted(string text)

    implicitHeight: Theme.controlHeight
    implicitWidth: 320
    leftPadding: searchSymbol ? 44 : 16
    rightPadding: isPassword ? 48 : 16
    verticalAlignment: TextInput.AlignVCenter

    placeholderText: hint
    placeholderTextColor: Theme.hint
    color: Theme.text
    selectionColor: Theme.primaryStrong
    selectedTextColor: "white"
    font.pixelSize: Theme.fontBody
    selectByMouse: true

    echoMode: isPassword && !passwordVisible ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    inputMethodHints: keyboard === "email" ? Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    : keyboard === "number" ? Qt.ImhDialableCharactersOnly
                    : isPassword ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    : Qt.ImhNone

    Accessible.name: hint

    onTextEdited: changed(text)
    onAccepted: submitted(text)

    background: Rectangle {
        radius: Theme.radius
        color: Theme.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.primary : Theme.border

        TintedIcon {
            objectName: "searchSymbol"
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            visible: field.searchSymbol
            source: "qrc:/assets/icons/search.png"
            color: field.activeFocus ? Theme.primary : Theme.grey
        }
    }

    IconButton {
        objectName: "eyeToggle"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: field.isPassword
        iconSize: 22
        width: 28
        height: 28
        source: field.passwordVisible ? "qrc:/assets/icons/eye-off.png" : "qrc:/assets/icons/eye.png"
        tint: Theme.grey
        accessibleName: field.passwordVisible ? qsTr("Hide password") : qsTr("Show password")
        onTapped: field.passwordVisible = !field.passwordVisible
    }
}
