#pragma once

#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

struct xcb_connection_t;

namespace merovox::testing {

// Looks at the top-level windows of the test session's X server (DISPLAY) from outside the program.
class X11Windows {
public:
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    struct Window {
        quint32 id = 0;
        QString title;
        QRect geometry;
    };

    // A viewable top-level window of process `pid` whose centre shows something other than black, that
    // is a window the program has mapped and painted. Tests running side by side share the X server, so
    // windows are told apart by their process.
    std::optional<Window> paintedWindow(qint64 pid);
    std::optional<Window> waitForPaintedWindow(qint64 pid, std::chrono::milliseconds timeout);

    // The same for a window of any process that `owner` accepts (given the process id).
    using Owner = std::function<bool(qint64 pid)>;
    std::optional<Window> paintedWindow(const Owner& owner);

private:
    QString titleOf(quint32 window);
    std::optional<qint64> processOf(quint32 window);
    bool centreIsPainted(quint32 window, QRect geometry);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_pidAtom = 0;
};

} // namespace merovox::testing
