#pragma once

#include <QtGlobal>

struct xcb_connection_t;

namespace merovox::testing {

// The stacking order and window-manager requests of the test session's X server, seen from outside.
// There is no window manager under the test X server: a window mapped later lies above, and a
// program's own raise request is what brings its window back to the top.
class X11Stack {
public:
    X11Stack();
    ~X11Stack();
    X11Stack(const X11Stack&) = delete;
    X11Stack& operator=(const X11Stack&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // Maps a window of this test over the whole screen, above every window mapped so far.
    quint32 coverScreen();
    // Whether `upper` lies above `lower` in the root window's stacking order.
    bool isAbove(quint32 upper, quint32 lower);
    bool isViewable(quint32 window);
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(quint32 window);

private:
    quint32 atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_rootVisual = 0;
    quint16 m_width = 0;
    quint16 m_height = 0;
};

} // namespace merovox::testing
