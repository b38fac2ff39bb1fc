/*
 * Brings up the account service and the PBX on one shared database, then signs members in over
 * HTTP and launches bots against that PBX. start() must succeed first, because signIn() and
 * startBot() dereference the processes it creates. Both use the same demo password.
 */
#include "stack.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

bool Stack::start(QString* error) {
    if (!m_seed.start(error))
        return false;
    // The seed run is stopped before the PBX opens its database file. The second service then gets
    // that file plus the PBX address, which exists only once the PBX has started.
    m_seed.stop();
    m_pbx = std::make_unique<PbxProcess>(m_seed.databaseFile());
    if (!m_pbx->start(error))
        return false;
    AccountServiceProcess::Options options;
    options.databaseFile = m_seed.databaseFile();
    options.sipPrimary = m_pbx->wsUrl().toString();
    m_accounts = std::make_unique<AccountServiceProcess>(options);
    return m_accounts->start(error);
}

QJsonObject Stack::signIn(const QString& email) {
    QNetworkAccessManager network;
    QNetworkRequest request(
        m_accounts->origin().resolved(QUrl(QStringLiteral("/public/api/mobile/login_mobile"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), email);
    form.addQueryItem(QStringLiteral("password"), password());
    QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait to 10 seconds. A reply without valid JSON parses to a null document, which
    // gives an empty object.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer.value(QLatin1String("data")).toObject();
}

std::unique_ptr<BotProcess> Stack::startBot(const QString& user, const QString& mode, QString* error,
                                            int toneFrequency) {
    BotProcess::Options options;
    options.url = m_pbx->wsUrl().toString();
    options.user = user;
    options.realm = QString::fromLatin1(kRealm);
    options.password = password();
    options.mode = mode;
    options.toneFrequency = toneFrequency;
    // The name is visible to the called side: the tone bot's incoming call is checked for "Tone".
    options.displayName = mode == QLatin1String("tone") ? QStringLiteral("Tone") : QStringLiteral("Echo");
    auto bot = std::make_unique<BotProcess>(options);
    if (!bot->start(error))
        return nullptr;
    return bot;
}
