import QtQuick

// The program's loading indicator and call avatar: four concentric circles pulse outward, one cycle per
// second, around an optional 80 x 80 picture, with an optional caption below. The splash form is 160 wide
// with white circles; the other form is 175 wide with blue circles.
Item {
    id: profile

    property bool splash: false
    property url source
    property string caption
    property color circleColor: splash ? "white" : Theme.primary
    // The caption is white over the splash background and dark on the white pages.
    property color captionColor: splash ? "white" : Theme.text
    property bool running: visible
    // A picture only (the call's avatar): the accessibility tree leaves it out, where the loading
    // indicator is announced by its caption.
    property bool decorative: false
    property real phase

    readonly property int diameter: splash ? 160 : 175
    readonly property int pictureSize: 80

    implicitWidth: diameter
    implicitHeight: diameter + (caption.length > 0 ? captionText.implicitHeight + 16 : 0)

    Accessible.role: Accessible.Animation
    Accessible.name: caption.length > 0 ? caption : qsTr("Loading")
    Accessible.ignored: decorative

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1000
        loops: Animation.Infinite
        running: profile.running
    }

    Item {
        id: rings

        width: profile.diameter
        height: profile.diameter
        anchors.horizontalCenter: parent.horizontalCenter

        Repeater {
            model: 4

            Rectangle {
                required property int index
                // Where this ring is in its growth, from the picture's edge (0) to the outside (1).
                readonly property real growth: (profile.phase + index / 4) % 1

                anchors.centerIn: parent
                width: profile.pictureSize * 0.9 + (profile.diameter - profile.pictureSize * 0.9) * growth
                height: width
                radius: width / 2
                color: profile.circleColor
                opacity: (1 - growth) * (profile.splash ? 0.35 : 0.3)
            }
        }

        Rectangle {
            anchors.centerIn: parent
            width: profile.pictureSize * 0.9
            height: width
            radius: width / 2
            color: profile.circleColor
            opacity: profile.splash ? 0.35 : 0.25
        }

        Image {
            anchors.centerIn: parent
            width: profile.pictureSize
            height: profile.pictureSize
            visible: profile.source.toString().length > 0
            source: profile.source
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }

    PlainText {
        id: captionText

        anchors.top: rings.bottom
        anchors.topMargin: 16
        width: parent.width
        visible: profile.caption.length > 0
        text: profile.caption
        color: profile.captionColor
        font.pixelSize: Theme.fontBody
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
}
