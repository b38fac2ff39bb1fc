pragma Singleton

import QtQuick

// The program's one light theme: a blue primary swatch on a white background, the status colours and the
// dark blue of the texts. Controls and screens take every colour and size from here. Texts read at 4.5:1
// against what they stand on at least, controls and icons at 3:1.
QtObject {
    // The blue of the dial button, icons and rings; 3.2:1 on white, too faint for text.
    readonly property color primary: "#0F93F3"
    // The blue of texts and links on white and light blue, and of fills under white text (5.8:1 on white).
    readonly property color primaryStrong: "#0865BC"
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

    // Error texts, "Yes" and the hang-up disc (5.1:1 on white).
    readonly property color danger: "#D0302B"
    readonly property color warning: "#F87720"
    readonly property color success: "#27B769"
    // Icons, borders and disabled fills (3.5:1 on white).
    readonly property color grey: "#7F8B97"
    readonly property color highlight: "#FCD900"
    // Colours the product's design fixes as they are: "Do not Disturb" in the header and the switches'
    // "OFF" (and "ON" in `success`).
    readonly property color doNotDisturb: "#FD4B46"
    readonly property color switchOff: "#95A1AC"

    readonly property color text: "#14254A"
    readonly property color textSecondary: "#5B6B7C"
    // Hints inside fields, on `surface` (4.5:1).
    readonly property color hint: "#66737F"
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
