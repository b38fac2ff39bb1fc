/*
 * Asks the X server for the root's children and picks the first that is viewable, belongs to an
 * accepted process and has a non-black pixel at its centre. The private helpers each make one
 * blocking request and treat a missing reply as a plain "no", since a window can vanish between
 * two requests. The connection is opened once and shared by all queries, and without one the
 * search finds nothing.
 */
#include "x11windows.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace merovox::testing {

namespace {

// XCB replies are allocated with malloc, so the caller has to release them with free. A null reply
// is fine to hold and tests as false.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

bool owns(const X11Windows::Owner& owner, std::optional<qint64> pid) {
    return pid && owner(*pid);
}

} // namespace

X11Windows::X11Windows() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that one too must be released with
    // xcb_disconnect. The member stays null, which isConnected() reports.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const char name[] = "_NET_WM_PID";
    // The length excludes the terminating zero: sizeof is 12, the name has 11 characters. The 0
    // before it has the server create the atom if it does not exist yet.
    const auto atom = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr));
    if (atom)
        m_pidAtom = atom->atom;
}

X11Windows::~X11Windows() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

// The limit of 256 counts 4-byte units, so at most 1024 bytes of the title are read.
QString X11Windows::titleOf(quint32 window) {
    const auto property = reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!property)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property.get())),
                             xcb_get_property_value_length(property.get()));
}

std::optional<qint64> X11Windows::processOf(quint32 window) {
    const auto property = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // A process id is one 32-bit value. A window without the property has a length of 0 and so has
    // no known owner.
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
}

// Coordinates are relative to the window, so a window of 800 by 600 is sampled at (400, 300)
// wherever it stands on the screen.
bool X11Windows::centreIsPainted(quint32 window, QRect geometry) {
    const auto image =
        reply(xcb_get_image_reply(m_connection,
                                  xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                static_cast<int16_t>(geometry.width() / 2),
                                                static_cast<int16_t>(geometry.height() / 2), 1, 1, ~0u),
                                  nullptr));
    if (!image)
        return false;
    const uint8_t* pixel = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    // Looks at three bytes at most. In the usual 32-bit little-endian layout the fourth is padding
    // or alpha, which could make a black pixel seem painted.
    for (int i = 0; i < length && i < 3; ++i) {
        if (pixel[i] != 0)
            return true;
    }
    return false;
}

std::optional<X11Windows::Window> X11Windows::paintedWindow(qint64 pid) {
    return paintedWindow([pid](qint64 owner) { return owner == pid; });
}

std::optional<X11Windows::Window> X11Windows::paintedWindow(const Owner& owner) {
    if (!m_connection)
        return std::nullopt;
    const auto tree =
        reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children from the bottom of the stack to the top, so among several matches
    // the lowest one is returned.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        const auto attributes = reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, child), nullptr));
        // The map state is tested first, which spares hidden windows the extra round trip for
        // their process id.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !owns(owner, processOf(child)))
            continue;
        const auto geometry =
            reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr));
        if (!geometry)
            continue;
        const QRect rect(geometry->x, geometry->y, geometry->width, geometry->height);
        if (centreIsPainted(child, rect))
            return Window{child, titleOf(child), rect};
    }
    return std::nullopt;
}

std::optional<X11Windows::Window> X11Windows::waitForPaintedWindow(qint64 pid,
                                                                   std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    // A timeout of zero gives up without looking even once. The sleep does not run the event loop,
    // so a window that this same thread must paint would not appear during the wait.
    while (clock.elapsed() < timeout.count()) {
        if (auto window = paintedWindow(pid))
            return window;
        QThread::msleep(2);
    }
    return std::nullopt;
}

} // namespace merovox::testing
