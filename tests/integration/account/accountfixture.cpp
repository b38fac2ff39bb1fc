/*
 * Builds the client half of an account test in a temporary directory and supplies helpers for
 * reading what the service recorded. The constructor opens the preferences file and the box store
 * and aborts the process if either fails, so a test body can use both at once. The destructor
 * removes the password and token entries from the vault, whose name carries a new UUID so that
 * clients do not share entries. A request found by lastRequest holds its body as text, which
 * formFields can split.
 */
#include "accountfixture.h"

#include <QUuid>

using namespace merovox;
using namespace merovox::accountservice;

ClientSide::ClientSide(const Config& config)
    : vaultService(QStringLiteral("merovox-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , preferences(
          std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.ini")), vaultService))
    , store(std::make_unique<LocalStore>([] { return std::optional<qint64>(1); }))
    , http(std::make_unique<AccountHttp>(config)) {
    // The two open() calls report in opposite ways: this one gives a true value on failure, the
    // store's gives true on success.
    if (preferences->open())
        qFatal("cannot open the test preferences");
    if (!store->open(dir.filePath(QStringLiteral("boxes"))))
        qFatal("cannot open the test boxes");
}

ClientSide::~ClientSide() {
    for (const QString& key : {UserSecrets::passwordKey, UserSecrets::tokenKey}) {
        CredentialVault vault(vaultService, key);
        const QFuture<CredentialVault::Result> removed = vault.remove();
        if (!QTest::qWaitFor([&] { return removed.isFinished(); }, 10000))
            qWarning("a test vault entry was not removed");
    }
}

Config configFor(const QUrl& origin) {
    Config config = Config::defaults();
    config.accountApiOrigin = origin;
    return config;
}

QList<QPair<QString, QString>> formFields(const QString& body) {
    QList<QPair<QString, QString>> fields;
    for (QByteArray pair : body.toUtf8().split('&')) {
        // Plus signs become spaces before percent-decoding. The other way round, an encoded plus
        // would be lost: "A%2BB+C" has to give "A+B C".
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return fields;
}

QJsonObject lastRequest(AccountServiceProcess& service, const QString& path) {
    const QJsonArray requests = service.requests();
    for (qsizetype i = requests.size() - 1; i >= 0; --i)
        if (requests[i].toObject().value(QLatin1String("path")).toString() == path)
            return requests[i].toObject();
    return {};
}

QJsonObject loginData(const QString& token) {
    return {{"username", "201"},
            {"realm", "demo.merovox.test"},
            {"server_id", 1},
            {"server_url", "ws://127.0.0.1:1"},
            {"company_name", "Merovox Demo"},
            {"lang", "en"},
            {"token", token},
            {"member_id", 1},
            {"full_name", "Alex Morgan"},
            {"kz_company_uuid", "c"},
            {"kz_device_uuid", "d"}};
}
