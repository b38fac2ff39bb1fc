#pragma once

class QQuickWindow;

namespace merovox {

class SingleInstance;

// Joins the window to the desktop once it exists: the window service, the tray entry, the running
// instance's answer to a later start (dial its link, come to the front), and the orderly way out when the
// window is closed through the system or the program is told to end.
void setUpDesktop(QQuickWindow& window, SingleInstance& singleInstance);

} // namespace merovox
