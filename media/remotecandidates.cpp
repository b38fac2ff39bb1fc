/*
 * Decides which ICE candidates of a remote description are kept. The description is walked line by
 * line; each candidate line is parsed and its address judged as an IPv4 literal, an IPv6 literal
 * or an mDNS name, while other lines pass through as they are. Subnet broadcasts are gathered
 * separately as text and handed in by the caller, and addresses are compared with them in that
 * form.
 */
#include "remotecandidates.h"

#include "icecandidate.h"
#include "logging.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace merovox::media::sdp {

namespace {

// `text` must be the same address as `a` in plain dotted form, since the broadcast list is
// searched for an exact match.
bool isUsableIpv4(const std::array<quint8, 4>& a, const QByteArrayList& broadcastAddresses,
                  const QByteArray& text) {
    if (a[0] == 0) // 0.0.0.0/8: this host, unspecified
        return false;
    if (a[0] >= 224) // 224.0.0.0/4 multicast, 240.0.0.0/4 reserved and 255.255.255.255
        return false;
    return !broadcastAddresses.contains(text);
}

// An IP literal is judged; `literal` tells whether the text was one.
bool isUsableAddress(const QString& address, const QByteArrayList& broadcastAddresses, bool& literal) {
    const QByteArray text = address.toLatin1();
    std::array<quint8, 4> v4{};
    std::array<quint8, 16> v6{};
    // Set before parsing, so that a refused address still counts as a literal; only text that is
    // neither IPv4 nor IPv6 clears it at the end.
    literal = true;
    if (inet_pton(AF_INET, text.constData(), v4.data()) == 1)
        return isUsableIpv4(v4, broadcastAddresses, text);
    if (inet_pton(AF_INET6, text.constData(), v6.data()) == 1) {
        static constexpr std::array<quint8, 16> unspecified{};
        if (v6 == unspecified || v6[0] == 0xff) // :: and ff00::/8 multicast
            return false;
        static constexpr quint8 mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(v6.data(), mappedPrefix, sizeof mappedPrefix) == 0) {
            const std::array<quint8, 4> inner{v6[12], v6[13], v6[14], v6[15]};
            char buffer[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, inner.data(), buffer, sizeof buffer);
            return isUsableIpv4(inner, broadcastAddresses, QByteArray(buffer));
        }
        return true;
    }
    literal = false;
    return false;
}

// An mDNS name as browsers hide their host addresses behind (a UUID and ".local").
bool isMdnsName(QStringView name) {
    if (!name.endsWith(QLatin1String(".local"), Qt::CaseInsensitive) || name.size() > 255)
        return false;
    // Takes off the six characters of ".local"; what is left may itself contain dots, but not be
    // empty.
    const QStringView label = name.chopped(6);
    // isLetterOrNumber also accepts letters of other scripts, hence the ASCII limit.
    return !label.isEmpty() && std::all_of(label.begin(), label.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.'));
    });
}

} // namespace

bool isUsableRemoteCandidate(QStringView candidate, const QByteArrayList& broadcastAddresses) {
    if (candidate.startsWith(QLatin1String("candidate:")))
        candidate = candidate.sliced(10);
    const auto read = ice::parseCandidate(candidate.toString());
    static const QStringList types{QStringLiteral("host"), QStringLiteral("srflx"), QStringLiteral("prflx"),
                                   QStringLiteral("relay")};
    if (!read || read->component < 1 || read->component > 256 || read->transport != QLatin1String("UDP") ||
        !types.contains(read->type))
        return false;
    bool literal = false;
    const bool usable = isUsableAddress(read->address, broadcastAddresses, literal);
    // A refused literal stays refused; the name test is only for text that is no address.
    return literal ? usable : isMdnsName(read->address);
}

QString withUsableCandidates(const QString& sdp, const QByteArrayList& broadcastAddresses) {
    static const QLatin1String prefix("a=candidate:");
    QStringList kept;
    bool inMedia = false;
    int acceptedInSection = 0;
    int unusable = 0;
    int beyondCap = 0;
    for (QStringView line : QStringView(sdp).split(QLatin1Char('\n'))) {
        // The carriage return is ignored for matching only. `line` keeps it, so the kept lines are
        // joined with the endings they came with.
        const QStringView content = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
        if (content.startsWith(QLatin1String("m="))) {
            inMedia = true;
            acceptedInSection = 0;
        } else if (content.startsWith(prefix)) {
            // Taking off "a=" leaves "candidate:" in front, which isUsableRemoteCandidate accepts.
            if (!inMedia || !isUsableRemoteCandidate(content.sliced(2), broadcastAddresses)) {
                ++unusable;
                continue;
            }
            // Only usable candidates count towards the cap: of 35 usable and 5 unusable ones in a
            // section, the first 30 usable are kept, 5 are counted as beyond the cap and 5 as
            // unusable.
            if (acceptedInSection == kMaxRemoteCandidates) {
                ++beyondCap;
                continue;
            }
            ++acceptedInSection;
        }
        kept.append(line.toString());
    }
    if (unusable || beyondCap)
        qCInfo(lcMedia).noquote() << "remote candidates left out:" << unusable << "unusable," << beyondCap
                                  << "beyond" << kMaxRemoteCandidates << "per stream";
    return kept.join(QLatin1Char('\n'));
}

QByteArrayList localBroadcastAddresses() {
    QByteArrayList addresses;
    ifaddrs* interfaces = nullptr;
    // On failure the list is empty, and candidates are then judged by the fixed ranges alone.
    if (getifaddrs(&interfaces) != 0)
        return addresses;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // The broadcast address shares its storage with a point-to-point peer's address, so it
        // means a broadcast only when the flag is set.
        if (!(entry->ifa_flags & IFF_BROADCAST) || !entry->ifa_broadaddr ||
            entry->ifa_broadaddr->sa_family != AF_INET)
            continue;
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
        if (inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer))
            addresses.append(QByteArray(buffer));
    }
    freeifaddrs(interfaces);
    return addresses;
}

} // namespace merovox::media::sdp
