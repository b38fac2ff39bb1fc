#include "phoneservices.h"

#include "core/config.h"
#include "sipaccount.h"

#include <QSslCertificate>
#include <QTimer>
#include <callmedia/enginemediafactory.h>
#include <callmedia/enginestream.h>
#include <media/mediaengine.h>
#include <sipua/useragent.h>

namespace merovox {

PhoneServices::PhoneServices(const Config& config, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_stunServer(config.stunServer)
    , m_iceAddresses(config.iceAddresses)
    , m_agent(std::make_unique<sipua::UserAgent>()) {
    m_agent->setMediaFactory(this);
    m_account = std::make_unique<SipAccount>(*m_agent, preferences, [this](const QVariantMap& constraints) {
        return callmedia::EngineStream::wrap(engine().getUserMedia(constraints));
    });
    // The CA trusted for the account service serves a wss:// PBX of the same company too.
    if (!config.caFile.isEmpty())
        m_account->settings().extraCaCertificates = QSslCertificate::fromPath(config.caFile);
    // Once registered, calls may come: the engine gets ready after the registration's listeners have run.
    connect(m_agent.get(), &sipua::UserAgent::registrationEvent, this,
            [this](const sipua::RegistrationEvent& event) {
                if (event.kind == sipua::RegistrationEvent::Registered && !m_engine)
                    QTimer::singleShot(0, this, [this] { engine(); });
            });
}

// The agent's calls hold sessions of the engine: the agent goes first (members end in reverse order).
PhoneServices::~PhoneServices() = default;

media::MediaEngine& PhoneServices::engine() {
    if (!m_engine) {
        media::MediaSettings settings;
        settings.stunServer = m_stunServer;
        settings.localAddresses = m_iceAddresses;
        m_engine = std::make_unique<media::MediaEngine>(settings);
        m_mediaFactory = std::make_unique<callmedia::EngineMediaFactory>(*m_engine);
    }
    return *m_engine;
}

std::unique_ptr<sipua::MediaSession> PhoneServices::createSession(const sipua::MediaStreamPtr& localStream,
                                                                  const sipua::CallOptions& options) {
    engine();
    return m_mediaFactory->createSession(localStream, options);
}

} // namespace merovox
