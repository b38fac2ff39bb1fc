// What a local connection sends the running program as a second start's arguments: reading ends, refuses
// what is longer than the limit, and the arguments a start sends arrive unchanged.
#include "shell/launchmessage.h"

#include <cstdint>
#include <cstdlib>

namespace launchmessage = merovox::launchmessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto arguments = launchmessage::decode(message);
    if (arguments && message.size() > launchmessage::kMaxSize)
        std::abort();

    // The same bytes as the arguments of a start (split at NUL, as a command line is).
    const QStringList sent = QString::fromUtf8(message).split(QChar(0));
    const QByteArray encoded = launchmessage::encode(sent);
    if (encoded.size() <= launchmessage::kMaxSize && launchmessage::decode(encoded) != sent)
        std::abort();
    return 0;
}
