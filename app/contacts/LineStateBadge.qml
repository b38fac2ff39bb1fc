import QtQuick
import Merovox.Components
import Merovox.Contacts

// A colleague's line state: a dot in the state's colour and its word. Nothing shows for a number whose line
// nobody watches or whose state is not known.
Row {
    id: badge

    required property string number
    property int lineState: ColleagueLines.stateOf(number)
    readonly property string stateText: ColleagueLines.textFor(lineState)

    visible: stateText.length > 0
    spacing: 5
    onNumberChanged: lineState = ColleagueLines.stateOf(number)

    Connections {
        target: ColleagueLines

        function onLineChanged(line: string) {
            if (line === badge.number)
                badge.lineState = ColleagueLines.stateOf(badge.number);
        }
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: badge.lineState === ColleagueLines.OnCall ? Theme.danger
             : badge.lineState === ColleagueLines.Ringing ? Theme.warning
             : badge.lineState === ColleagueLines.Idle ? Theme.success
             : Theme.grey
    }

    PlainText {
        objectName: "lineState"
        anchors.verticalCenter: parent.verticalCenter
        text: badge.stateText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSmall
    }
}
