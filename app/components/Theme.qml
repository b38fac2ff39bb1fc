pragma Singleton

import QtQuick

// The program's one light theme: a blue primary swatch on a white background, the status colours and the
// dark blue of the texts. Controls and screens take every colour and size from here.
QtObject {
    readonly property color primary: "#0F93F3"
    readonly property color primaryPressed: "#0B7CD0"
    readonly property color primaryLight: "#E4F3FE"
    readonly property color primaryRing: "#B9E0FC"
    // The ring around the control that has the keyboard focus (4.6:1 on white).
    readonly property color focusRing: "#0A75CF"
    readonly property var primarySwatch: ({
        "50": "#E4F3FE",
        "100": "#BCE1FC",
        "200": "#90CEFA",
        "300": "#63BAF7",
        "400": "#40AAF5",
        "500": "#0F93F3",
        "600": "#0D86E3",
        "700": "#0A75CF",
        "800": "#0865BC",
        "900": "#04489A"
    })

    readonly property color danger: "#FD4B46"
    readonly property color warning: "#F87720"
    readonly property color success: "#27B769"
    readonly property color grey: "#95A1AC"
    readonly property color highlight: "#FCD900"

    readonly property color text: "#14254A"
    readonly property color textSecondary: "#5B6B7C"
    readonly property color hint: "#95A1AC"
    readonly property color background: "#FFFFFF"
    readonly property color surface: "#F4F7FA"
    readonly property color border: "#E1E7EE"
    readonly property color shadow: "#2614254A"

    readonly property string fontFamily: "Inter"
    readonly property int fontCaption: 10
    readonly property int fontSmall: 12
    readonly property int fontBody: 14
    readonly property int fontTitle: 16
    readonly property int fontHeading: 24

    readonly property int radius: 10
    readonly property int controlHeight: 50
    readonly property int iconSize: 25
    readonly property int spacing: 8
}
