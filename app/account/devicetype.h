#pragma once

#include <QtGlobal>

namespace merovox::Utils {

// The platform code the account API knows: 1 Windows, 2 macOS, 3 Android, 4 any other platform.
constexpr int getDeviceType() {
#if defined(Q_OS_WIN)
    return 1;
#elif defined(Q_OS_MACOS)
    return 2;
#elif defined(Q_OS_ANDROID)
    return 3;
#else
    return 4;
#endif
}

} // namespace merovox::Utils
