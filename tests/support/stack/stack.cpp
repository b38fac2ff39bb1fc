#include "stack.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace merovox::testing {

using accountservice::AccountServiceProcess;
using bot::BotProcess;
using deskphone::DeskPhoneProcess;
using pbx::PbxProcess;

bool Stack::start(QString* error, Options options) {
    if (!m_seed.start(error))
        return false;
    m_seed.stop();
    // The relay first: the PBX checks at start-up that it answers.
    if (!m_relay.start(error))
        return false;
    PbxProcess::Options primary;
    primary.udp = true;
    primary.relayControlPort = m_relay.controlPort();
    primary.hostAddress = options.pbxHostAddress;
    m_primary = std::make_unique<PbxProcess>(m_seed.databaseFile(), primary);
    if (!m_primary->start(error))
        return false;
    AccountServiceProcess::Options service;
    service.databaseFile = m_seed.databaseFile();
    service.sipPrimary = m_primary->wsUrl().toString();
    service.extraArguments = {QStringLiteral("--pbx-rpc"), m_primary->rpcUrl().toString()};
    if (options.failover) {
        m_failover = std::make_unique<PbxProcess>(m_seed.databaseFile());
        if (!m_failover->start(error))
            return false;
        service.sipFailover = m_failover->wsUrl().toString();
        service.extraArguments << QStringLiteral("--pbx-rpc") << m_failover->rpcUrl().toString();
    }
    m_accounts = std::make_unique<AccountServiceProcess>(service);
    return m_accounts->start(error);
}

QJsonObject Stack::post(const QString& path, const QList<std::pair<QString, QString>>& fields) {
    QNetworkAccessManager network;
    QNetworkRequest request(m_accounts->origin().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QByteArray form;
    for (const auto& [name, value] : fields)
        form += (form.isEmpty() ? "" : "&") + name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    QNetworkReply* reply = network.post(request, form);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after ten seconds if no answer came. What was read by then is parsed, and
    // anything that is not a JSON object yields an empty one.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

QJsonObject Stack::signIn(const QString& email) {
    return post(QStringLiteral("/public/api/mobile/login_mobile"),
                {{QStringLiteral("email"), email}, {QStringLiteral("password"), password()}})
        .value(QLatin1String("data"))
        .toObject();
}

// Needs the data object of signIn(), from which it takes the company and device ids. An answer
// without a boolean `success` counts as false.
bool Stack::forceLogin(const QJsonObject& signIn) {
    const QJsonObject answer =
        post(QStringLiteral("/api/kazoo/send_notify_to_kz_device.php"),
             {{QStringLiteral("kz_company_uuid"), signIn.value(QLatin1String("kz_company_uuid")).toString()},
              {QStringLiteral("kz_device_uuid"), signIn.value(QLatin1String("kz_device_uuid")).toString()}});
    return answer.value(QLatin1String("success")).toBool();
}

std::unique_ptr<BotProcess> Stack::startBot(const QString& user, const QString& mode, QString* error,
                                            int toneFrequency, Pbx which) {
    BotProcess::Options options;
    options.url = pbx(which).wsUrl().toString();
    options.user = user;
    options.realm = QString::fromLatin1(kRealm);
    options.password = password();
    options.mode = mode;
    options.toneFrequency = toneFrequency;
    // Any mode other than "tone" is shown as "Echo".
    options.displayName = mode == QLatin1String("tone") ? QStringLiteral("Tone") : QStringLiteral("Echo");
    auto bot = std::make_unique<BotProcess>(options);
    // On failure the bot is destroyed here and the caller gets null, with `error` passed to the
    // bot's start().
    if (!bot->start(error))
        return nullptr;
    return bot;
}

std::unique_ptr<DeskPhoneProcess> Stack::startDeskPhone(const QString& user, const QString& displayName,
                                                        int toneFrequency, const QString& codecs,
                                                        QString* error) {
    DeskPhoneProcess::Options options;
    options.user = user;
    options.password = password();
    options.displayName = displayName;
    options.realm = QString::fromLatin1(kRealm);
    options.pbxAddress = m_primary->udpAddress();
    options.toneFrequency = toneFrequency;
    options.codecs = codecs;
    options.sink = QStringLiteral("merovox_desk_") + user;
    auto phone = std::make_unique<DeskPhoneProcess>(options);
    if (!phone->start(error))
        return nullptr;
    return phone;
}

bool Stack::isRegistered(const QString& user, Pbx which) {
    const QJsonValue found =
        pbx(which).rpc(QStringLiteral("ul.lookup"),
                       {QStringLiteral("location"), user + QLatin1Char('@') + QString::fromLatin1(kRealm)});
    return found.isObject() && !found[QLatin1String("Contacts")].toArray().isEmpty();
}

} // namespace merovox::testing
