#pragma once

namespace merovox::assets {

// Registers the bundled Inter faces and makes Inter the application's default font, so that every text of
// the program uses it. Call once, after the QGuiApplication exists and before the first window is built.
void installFonts();

} // namespace merovox::assets
