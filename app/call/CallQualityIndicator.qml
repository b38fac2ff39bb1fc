import QtQuick
import QtQuick.Controls.Basic
import Merovox.Components
import Merovox.Call

// Three bars that rate the call's audio as the network delivers it: three green bars for good, two orange
// for fair, one red for poor. Hovering shows the figures; the accessible name carries the rating and them.
Item {
    id: indicator

    property alias call: meter.call
    property alias active: meter.active

    readonly property int bars: meter.level === "good" ? 3 : meter.level === "fair" ? 2 : 1
    readonly property color barColor: meter.level === "good" ? Theme.success
                                    : meter.level === "fair" ? Theme.warning : Theme.danger

    implicitWidth: 20
    implicitHeight: 16
    visible: meter.known

    Accessible.role: Accessible.Indicator
    Accessible.name: meter.accessibleName

    CallQualityMeter {
        id: meter
    }

    Row {
        anchors.fill: parent
        spacing: 2

        Repeater {
            model: 3

            Rectangle {
                required property int index

                y: indicator.height - height
                width: 5
                height: 6 + index * 5
                radius: 1
                color: index < indicator.bars ? indicator.barColor : "#66FFFFFF"
            }
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.delay: 300
    ToolTip.text: meter.details
}
