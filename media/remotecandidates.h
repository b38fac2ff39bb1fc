#pragma once

// Which ICE candidates of a remote description the agent may send connectivity checks to. The caller
// chooses them, so they could aim our STUN packets at a multicast group, a broadcast address or any number
// of hosts: only candidates of a usable unicast address are kept, and a bounded number per stream.

#include <QtCore/QByteArrayList>
#include <QtCore/QString>

namespace merovox::media::sdp {

// A real peer offers a handful (host, server-reflexive and relayed, per address family and interface).
inline constexpr int kMaxRemoteCandidates = 30;

// Whether one a=candidate value (RFC 8839 section 5.1, "candidate:" in front or not) can be checked: a UDP
// candidate of component 1 to 256, a port from 1, a known type, and as address an IPv4 or IPv6 literal that
// is not unspecified, multicast, the limited broadcast, reserved (240.0.0.0/4) nor one of
// `broadcastAddresses` (this computer's subnet broadcasts), or an mDNS name (".local"). A caller's other
// host names are not looked up.
bool isUsableRemoteCandidate(QStringView candidate, const QByteArrayList& broadcastAddresses = {});

// The description with only its usable candidates, at most kMaxRemoteCandidates per m-section in the order
// given; candidate lines outside a media section are dropped.
QString withUsableCandidates(const QString& sdp, const QByteArrayList& broadcastAddresses = {});

// The subnet broadcast addresses of this computer's IPv4 interfaces, as text ("192.168.1.255").
QByteArrayList localBroadcastAddresses();

} // namespace merovox::media::sdp
