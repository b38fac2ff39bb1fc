// A dial link as the desktop hands it over: the number it gives holds ASCII digits only, no more of them than
// the link has characters.
#include "shell/diallinkdigits.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString number = merovox::normalizeDialLink(link);
    if (number.size() > link.size())
        std::abort();
    for (const QChar character : number)
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            std::abort();
    return 0;
}
