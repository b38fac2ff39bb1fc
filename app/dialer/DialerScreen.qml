import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Merovox.Components
import Merovox.Contacts
import Merovox.Dialer

// The dialer: the number being dialled, typed (digits, '-', '*' and '#' only) or put in with the keypad;
// under it the name of the cached contact with exactly that number, or "+ Add to contacts". The number
// field holds the page's focus; a keypad key pressed from the keyboard keeps it.
// Enter dials; the shell's round button dials `number` too. A fresh page starts empty, or with the number
// a dial link left waiting (`initialNumber`), whose contact is looked up at the first change.
FocusScope {
    id: page

    property string initialNumber
    readonly property alias number: field.text
    readonly property alias appBar: appBar

    signal callRequested(string number)
    signal addToContactsRequested
    signal historyListingRequested

    function pressKey(key, fromKeyboard) {
        if (!fromKeyboard)
            field.forceActiveFocus();
        filter.accepted = field.text + key;
        field.text = filter.accepted;
        field.cursorPosition = field.length;
        match.check(field.text);
    }

    function backspace(clearAll, fromKeyboard) {
        if (!fromKeyboard)
            field.forceActiveFocus();
        if (field.length > 0) {
            const shorter = clearAll ? "" : field.text.slice(0, -1);
            filter.accepted = shorter;
            field.text = shorter;
            match.check(field.text);
        }
        field.cursorPosition = field.length;
    }

    // A number from elsewhere (a dial link during a call) replaces the one being dialled.
    function showNumber(number) {
        filter.accepted = number;
        // Unchanged, the field is left alone: a caret move just before the page takes the focus makes a
        // screen reader take the field as focused already and not announce it.
        if (field.text === number)
            return;
        field.text = number;
        field.cursorPosition = field.length;
    }

    implicitWidth: 400
    implicitHeight: 614

    Accessible.role: Accessible.Pane
    Accessible.name: "Dialer"

    Component.onCompleted: page.showNumber(page.initialNumber)

    // The call history is listed again once the page is on screen.
    FirstFrame {
        window: page.Window.window
        onPassed: page.historyListingRequested()
    }

    DialerContactMatch {
        id: match
    }

    CustomAppbar {
        id: appBar

        width: parent.width
        title: "Dialer"
    }

    Flickable {
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: panel.height + 60
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            id: panel

            x: 20
            y: 14
            width: parent.width - 40
            height: content.height + 24
            radius: Theme.radius
            border.color: Theme.border
            color: Theme.background

            Column {
                id: content

                y: 12
                width: parent.width
                spacing: 6

                Item {
                    width: parent.width
                    height: 56

                    TextField {
                        id: field

                        objectName: "numberField"
                        focus: true
                        anchors.fill: parent
                        anchors.leftMargin: 48
                        anchors.rightMargin: 48
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        placeholderText: "Please dial a number"
                        placeholderTextColor: Theme.hint
                        color: Theme.text
                        font.pixelSize: field.length > 0 ? 28 : Theme.fontTitle
                        cursorVisible: true
                        inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
                        validator: DialerInputFilter {
                            id: filter
                        }
                        background: null
                        Accessible.name: "Please dial a number"

                        onTextChanged: filter.accepted = text
                        onTextEdited: match.check(text)
                        onAccepted: {
                            const trimmed = text.trim();
                            if (trimmed.length > 0)
                                page.callRequested(trimmed);
                        }
                    }

                    IconButton {
                        objectName: "backspace"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        source: "qrc:/assets/icons/backspace.png"
                        tint: Theme.grey
                        longPressEnabled: true
                        accessibleName: "Delete"
                        onTapped: page.backspace(false, activeFocus)
                        onLongPressed: page.backspace(true, activeFocus)
                    }
                }

                // The matched contact's name, or the link that adds the number to the contacts; an empty
                // line while neither applies, which the accessibility tree leaves out.
                Item {
                    width: parent.width
                    height: 22

                    CustomInkWell {
                        objectName: "matchLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: addText.implicitWidth + 16
                        height: parent.height
                        visible: match.showAddToContacts
                        accessibleName: addText.text
                        onTapped: page.addToContactsRequested()

                        PlainText {
                            id: addText

                            anchors.centerIn: parent
                            text: "+ Add to contacts"
                            color: Theme.primaryStrong
                            font.pixelSize: Theme.fontBody
                        }
                    }

                    // The name, and a colleague's line state beside it.
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        visible: !match.showAddToContacts && matchedName.text.length > 0

                        PlainText {
                            id: matchedName

                            objectName: "matchedName"
                            width: Math.min(implicitWidth, page.width - 64
                                            - (matchLine.visible ? matchLine.width + 10 : 0))
                            elide: Text.ElideRight
                            text: match.matchedContactName
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontBody

                            Accessible.role: Accessible.StaticText
                            Accessible.name: matchLine.visible ? text + ", " + matchLine.stateText : text
                        }

                        LineStateBadge {
                            id: matchLine

                            anchors.verticalCenter: parent.verticalCenter
                            number: field.text
                        }
                    }
                }

                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 1
                    color: Theme.border
                }

                Grid {
                    id: keypad

                    objectName: "keypad"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 8
                    columns: 3
                    columnSpacing: 36
                    rowSpacing: 12

                    Repeater {
                        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]

                        KeypadButton {
                            required property string modelData

                            label: modelData
                            onTapped: page.pressKey(modelData, activeFocus)
                        }
                    }
                }
            }
        }
    }
}
