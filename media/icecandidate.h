#pragma once

// ICE candidates as an m-line lists them (RFC 8839 section 5.1), and the default one that a complete
// description states in its c= and m= lines for peers that do not speak ICE.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace merovox::media::ice {

struct Candidate {
    int component = 0;
    QString transport; // upper case: UDP, TCP
    quint32 priority = 0;
    QString address;
    int port = 0;
    QString type; // host, srflx, prflx, relay

    bool isIpv6() const { return address.contains(QLatin1Char(':')); }
};

// Reads the value of an a=candidate attribute (the text after "candidate:").
std::optional<Candidate> parseCandidate(const QString& value);

// The candidate most likely to reach the peer without any check (RFC 8445 section 5.1.3), chosen as browsers
// do: a UDP candidate of the RTP component, IPv4 before IPv6, relayed before reflexive before host, then the
// highest priority. None when no candidate fits.
std::optional<Candidate> defaultCandidate(const QList<Candidate>& candidates);

} // namespace merovox::media::ice
