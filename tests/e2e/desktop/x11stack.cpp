/*
 * Talks to the X server over its own xcb connection to cover the screen, compare the stacking of
 * windows and ask a window to close. The constructor keeps the connection only if it works; the
 * other methods use it unchecked, so callers must test isConnected() first. Queries wait for the
 * server's reply and treat a missing one as false or 0.
 */
#include "x11stack.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace merovox::testing {

namespace {

// xcb allocates replies with malloc, so they must be released with free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

} // namespace

X11Stack::X11Stack() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and that object must be released too.
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_rootVisual = screen->root_visual;
    m_width = screen->width_in_pixels;
    m_height = screen->height_in_pixels;
}

X11Stack::~X11Stack() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 X11Stack::coverScreen() {
    const xcb_window_t window = xcb_generate_id(m_connection);
    const quint32 background = 0x00404040;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, m_width, m_height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_rootVisual, XCB_CW_BACK_PIXEL, &background);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    // The server handles a connection's requests in order, so waiting for any reply ensures that
    // the requests above have been processed.
    reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return window;
}

bool X11Stack::isAbove(quint32 upper, quint32 lower) {
    const auto tree =
        reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return false;
    // Children come bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // -1 stands for not found. For children {5, 9, 7}, isAbove(7, 5) compares 2 with 0 and is
    // true; a window that is not a direct child of the root gives false.
    int upperIndex = -1;
    int lowerIndex = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (children[i] == upper)
            upperIndex = i;
        if (children[i] == lower)
            lowerIndex = i;
    }
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

bool X11Stack::isViewable(quint32 window) {
    const auto attributes = reply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void X11Stack::requestClose(quint32 window) {
    xcb_client_message_event_t event;
    // The whole event is sent as raw bytes, so unused fields must not hold stray data.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

quint32 X11Stack::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet.
    const auto answer = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<quint16>(std::strlen(name)), name),
        nullptr));
    return answer ? answer->atom : 0;
}

} // namespace merovox::testing
