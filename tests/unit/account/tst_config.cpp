#include "core/config.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace merovox;

class ConfigTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeIni(const QByteArray& text) {
        const QString name = m_dir.filePath(QStringLiteral("settings.ini"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("cannot write the settings file");
        return name;
    }

private slots:
    void defaultsPointAtTheLocalStack() {
        const auto loaded = Config::load(m_dir.filePath(QStringLiteral("absent.ini")), QProcessEnvironment());
        QVERIFY(std::holds_alternative<Config>(loaded));
        const Config& config = std::get<Config>(loaded);
        QCOMPARE(config.accountApiOrigin.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(config.templateDownloadUrl.path().endsWith("/app-downloads/Merovox+Contacts+Template.csv"));
        QVERIFY(config.pushRegistrationToken.isEmpty());
        QCOMPARE(config.transferTimeoutMs, 30000);
    }

    void environmentOverridesTheFile() {
        const QString ini = writeIni("[account]\napi_origin=https://api.example.com\npush_token=from-file\n"
                                     "timeout_ms=1500\n[network]\nstun_server=stun:stun.example.com:3478\n");
        QProcessEnvironment environment;
        environment.insert("MEROVOX_PUSH_TOKEN", "from-environment");
        environment.insert("MEROVOX_WEB_APP_ORIGIN", "https://app.example.com");
        const auto loaded = Config::load(ini, environment);
        QVERIFY(std::holds_alternative<Config>(loaded));
        const Config& config = std::get<Config>(loaded);
        QCOMPARE(config.accountApiOrigin, QUrl("https://api.example.com"));
        QCOMPARE(config.webAppOrigin, QUrl("https://app.example.com"));
        QCOMPARE(config.pushRegistrationToken, QByteArray("from-environment"));
        QCOMPARE(config.transferTimeoutMs, 1500);
        QCOMPARE(config.stunServer, QStringLiteral("stun:stun.example.com:3478"));
    }

    void refusesOriginsThatWouldExposePasswords_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("https anywhere") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                        << "https://api.example.com" << true;
        QTest::newRow("http to 127.0.0.1") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                           << "http://127.0.0.1:9000" << true;
        QTest::newRow("http to 127.0.0.2") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                           << "http://127.0.0.2" << true;
        QTest::newRow("http to ::1") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                     << "http://[::1]:9000" << true;
        QTest::newRow("http to localhost") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                           << "http://localhost:9000" << true;
        QTest::newRow("http to a name") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                        << "http://api.example.com" << false;
        QTest::newRow("http to a LAN address") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                               << "http://192.168.1.5" << false;
        QTest::newRow("loopback look-alike name") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                                  << "http://127.0.0.1.example.com" << false;
        QTest::newRow("other scheme") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                      << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "MEROVOX_ACCOUNT_API_ORIGIN"
                                 << "https://" << false;
        QTest::newRow("website over http") << "MEROVOX_ACCOUNT_WEBSITE_ORIGIN"
                                           << "http://example.com" << false;
        QTest::newRow("template over http") << "MEROVOX_TEMPLATE_URL"
                                            << "http://example.com/t.csv" << false;
        QTest::newRow("time-out not a number") << "MEROVOX_HTTP_TIMEOUT_MS"
                                               << "soon" << false;
        QTest::newRow("CA file missing") << "MEROVOX_CA_FILE"
                                         << "/nonexistent/ca.pem" << false;
    }
    void refusesOriginsThatWouldExposePasswords() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QProcessEnvironment environment;
        environment.insert(variable, value);
        const auto loaded = Config::load(m_dir.filePath(QStringLiteral("absent.ini")), environment);
        QCOMPARE(std::holds_alternative<Config>(loaded), accepted);
        if (!accepted)
            QVERIFY(!std::get<QString>(loaded).isEmpty());
    }

    void refusalDoesNotRepeatTheSecret() {
        QProcessEnvironment environment;
        environment.insert("MEROVOX_ACCOUNT_API_ORIGIN", "http://user:hunter2@api.example.com");
        const auto loaded = Config::load(m_dir.filePath(QStringLiteral("absent.ini")), environment);
        QVERIFY(std::holds_alternative<QString>(loaded));
        QVERIFY(!std::get<QString>(loaded).contains("hunter2"));
    }
};

QTEST_GUILESS_MAIN(ConfigTest)
#include "tst_config.moc"
