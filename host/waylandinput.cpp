#include "waylandinput.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstring>
#include <wayland-client.h>

namespace merovox {

namespace {

// The platform Qt will load: `-platform` on the command line, then QT_QPA_PLATFORM, then the session's type.
bool waylandPlatformChosen(int argc, char* argv[]) {
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    if (!platform.isEmpty())
        return platform.startsWith("wayland");
    return qgetenv("XDG_SESSION_TYPE") == "wayland";
}

void countSeat(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        ++*static_cast<int*>(data);
}

void ignoreRemoval(void*, wl_registry*, uint32_t) {}

// Whether the compositor announces a seat; true when it cannot be asked (Qt then meets the same failure).
bool compositorHasSeat() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return true;
    int seats = 0;
    static const wl_registry_listener listener = {countSeat, ignoreRemoval};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seats);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return !answered || seats > 0;
}

} // namespace

void avoidSeatlessWaylandInputMethod(int argc, char* argv[]) {
    // A socket handed over by the compositor (WAYLAND_SOCKET) can be connected once only: it is Qt's.
    if (qEnvironmentVariableIsSet("QT_IM_MODULE") || qEnvironmentVariableIsSet("WAYLAND_SOCKET") ||
        !waylandPlatformChosen(argc, argv))
        return;
    if (!compositorHasSeat())
        qputenv("QT_IM_MODULE", "compose");
}

} // namespace merovox
