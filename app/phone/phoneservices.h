#pragma once

#include <QObject>
#include <memory>
#include <sipua/media.h>

namespace merovox::sipua {
class UserAgent;
}

namespace merovox {

namespace callmedia {
class EngineMediaFactory;
}
namespace media {
class MediaEngine;
}

struct Config;
class Preferences;
class SipAccount;

// The program's telephone: the one user agent with the media engine behind it, and the account that starts
// it. The engine (GStreamer and the device monitor) comes up when it is first needed — shortly after the
// first registration, or at once for a call — so that start-up and registration never wait for it.
class PhoneServices : public QObject, private sipua::MediaFactory {
    Q_OBJECT

public:
    PhoneServices(const Config& config, Preferences& preferences, QObject* parent = nullptr);
    ~PhoneServices() override;

    SipAccount& account() { return *m_account; }
    media::MediaEngine& engine();

private:
    std::unique_ptr<sipua::MediaSession> createSession(const sipua::MediaStreamPtr& localStream,
                                                       const sipua::CallOptions& options) override;

    QString m_stunServer;
    QStringList m_iceAddresses;
    std::unique_ptr<media::MediaEngine> m_engine;
    std::unique_ptr<callmedia::EngineMediaFactory> m_mediaFactory;
    std::unique_ptr<sipua::UserAgent> m_agent;
    std::unique_ptr<SipAccount> m_account;
};

} // namespace merovox
