import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components

// A drop-down list of labels showing `shown` as chosen (nothing when it is not in the list); its open list is
// at most 250 high, and long labels end with an ellipsis.
ComboBox {
    id: list

    property string shown

    signal chosen(string label)

    implicitWidth: 380
    implicitHeight: 46
    currentIndex: model ? model.indexOf(shown) : -1
    displayText: currentIndex >= 0 ? shown : ""
    font.pixelSize: Theme.fontBody
    onActivated: index => list.chosen(list.textAt(index))

    // Qt 6.4 gives a combo box no value on the accessibility bus: the chosen label goes in its description,
    // which screen readers speak after its name and role.
    Accessible.description: displayText
    Accessible.onPressAction: list.popup.visible ? list.popup.close() : list.popup.open()

    background: Rectangle {
        radius: Theme.radius
        color: Theme.surface
        border.color: list.activeFocus ? Theme.primary : Theme.border

        FocusRing {
            radius: parent.radius + 3
            shown: list.visualFocus
        }
    }

    contentItem: PlainText {
        leftPadding: 14
        rightPadding: list.indicator.width + 8
        verticalAlignment: Text.AlignVCenter
        text: list.displayText
        color: Theme.text
        font: list.font
        elide: Text.ElideRight
    }

    delegate: ItemDelegate {
        id: entry

        required property int index
        required property string modelData

        width: list.width
        highlighted: list.highlightedIndex === index
        Accessible.role: Accessible.MenuItem
        Accessible.name: modelData
        Accessible.onPressAction: {
            list.popup.close();
            list.chosen(modelData);
        }

        contentItem: PlainText {
            text: entry.modelData
            color: Theme.text
            font.pixelSize: Theme.fontBody
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            color: entry.highlighted || list.currentIndex === entry.index ? Theme.primaryLight : "white"
        }
    }

    popup: Popup {
        y: list.height + 2
        width: list.width
        implicitHeight: Math.min(contentItem.implicitHeight, 250)
        padding: 1

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: list.popup.visible ? list.delegateModel : null // qmllint disable
            currentIndex: list.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            radius: 6
            border.color: Theme.border
            color: "white"
        }
    }
}
