// The remote candidates of a description as a hostile caller writes them: filtering ends, keeps no more
// than the cap per stream, keeps only candidates the judge takes, and changes nothing a second time.
#include "remotecandidates.h"

#include <cstdint>
#include <cstdlib>

namespace sdp = merovox::media::sdp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArrayList broadcasts{"192.168.1.255"};
    (void)sdp::isUsableRemoteCandidate(text, broadcasts);

    const QString filtered = sdp::withUsableCandidates(text, broadcasts);
    int inSection = 0;
    bool inMedia = false;
    for (QStringView line : QStringView(filtered).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("m="))) {
            inMedia = true;
            inSection = 0;
        } else if (line.startsWith(QLatin1String("a=candidate:"))) {
            if (!inMedia || ++inSection > sdp::kMaxRemoteCandidates ||
                !sdp::isUsableRemoteCandidate(line.sliced(2), broadcasts))
                std::abort();
        }
    }
    if (sdp::withUsableCandidates(filtered, broadcasts) != filtered)
        std::abort();
    return 0;
}
