#pragma once

#include <functional>
#include <media/mediaengine.h>
#include <media/peerconnection.h>
#include <memory>

namespace merovox::media::testing {

// Settings that keep a test's calls on the loopback interface.
MediaSettings loopbackSettings();

// Runs offer and answer between two connections in this process; false when a step failed or timed out.
// `rewriteOffer` and `rewriteAnswer`, if given, change the offer or the answer on its way, as a far end that
// reads only part of it, or a relay between the two, would.
bool negotiate(PeerConnection& offerer, PeerConnection& answerer, int timeoutMs = 5000,
               const std::function<QString(const QString&)>& rewriteOffer = {},
               const std::function<QString(const QString&)>& rewriteAnswer = {});

// Loads a null sink into the test session's PulseAudio for as long as it lives. Its name carries the process
// id, so tests that run side by side never hear each other.
class NullSink {
public:
    NullSink(const QString& name, const QString& description);
    ~NullSink();
    QString name() const { return m_name; }
    QString monitor() const { return m_name + QStringLiteral(".monitor"); }
    bool loaded() const { return !m_module.isEmpty(); }

private:
    QString m_name;
    QString m_module;
};

// A microphone made from another source (a sink's monitor: a microphone next to that speaker) for as long as
// it lives.
class RemappedSource {
public:
    RemappedSource(const QString& master, const QString& name);
    ~RemappedSource();
    QString name() const { return m_name; }
    bool loaded() const { return !m_module.isEmpty(); }

private:
    QString m_name;
    QString m_module;
};

} // namespace merovox::media::testing
