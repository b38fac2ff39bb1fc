import QtQuick

// Text shown as it stands. Much of what the screens show comes from outside (callers, the account service,
// links), and Text would otherwise guess from the text itself whether it is markup: a caller's name could
// then load pictures from the network or draw lines of its own. Only a screen's own fixed words may use
// markup, with a Text whose textFormat says so.
Text {
    textFormat: Text.PlainText
}
