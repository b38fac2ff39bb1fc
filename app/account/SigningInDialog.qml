import QtQuick
import Merovox.Components

// Shown while the new attempt after a take-over waits for the PBX. A tap outside closes it; the attempt
// goes on all the same.
DialogFrame {
    id: dialog

    closeButton: false
    lightBarrier: true
    accessibleName: "Signing you in..."

    PlainText {
        width: dialog.availableWidth
        text: "Signing you in..."
        color: Theme.text
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter

        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
