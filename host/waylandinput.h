#pragma once

namespace merovox {

// Qt's Wayland input method (the compositor's text-input protocol) reaches through the compositor's first
// seat, and Qt 6.4 crashes there when the compositor has none (a headless or kiosk compositor): laying out an
// empty text asks it for the writing direction. Run before the application object exists: on a Wayland
// session whose compositor has no seat, and unless the user chose an input method, the program takes Qt's
// compose input method instead, which needs no seat (with no seat there is no keyboard to type with).
void avoidSeatlessWaylandInputMethod(int argc, char* argv[]);

} // namespace merovox
