// The file chooser portal as the program speaks it, against a stand-in portal on a private session bus
// (the test runs under dbus-run-session): what the request carries, how each answer ends, and the fall-back
// when the session has no portal.
#include "contacts/portalfilechooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

using merovox::PortalFileChooser;

namespace {

// One entry of a(sa(us)) as it reached the portal: the name and its glob patterns.
QPair<QString, QStringList> readFilter(const QDBusArgument& argument) {
    QPair<QString, QStringList> filter;
    argument.beginStructure();
    argument >> filter.first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint kind = 0;
        QString pattern;
        argument.beginStructure();
        argument >> kind >> pattern;
        argument.endStructure();
        if (kind == 0)
            filter.second.append(pattern);
    }
    argument.endArray();
    argument.endStructure();
    return filter;
}

class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)

public:
    uint version() const { return m_version; }

    uint m_version = 3;
    uint answer = 0;
    QStringList uris;
    QString parentWindow;
    QString title;
    QVariantMap options;
    QString requestPath;

public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QString& dialogTitle, const QVariantMap& given,
                             const QDBusMessage& message) {
        parentWindow = parent;
        title = dialogTitle;
        options = given;
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                          .arg(sender, given.value(QStringLiteral("handle_token")).toString());
        // The member answers later, after the call has returned its handle.
        QMetaObject::invokeMethod(this, &StandInPortal::respond, Qt::QueuedConnection);
        return QDBusObjectPath(requestPath);
    }

private:
    void respond() {
        QDBusMessage response = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << answer << QVariantMap{{QStringLiteral("uris"), uris}};
        QDBusConnection::sessionBus().send(response);
    }
};

} // namespace

class TestPortalFileChooser : public QObject {
    Q_OBJECT

    const PortalFileChooser::Request m_request{QStringLiteral("x11:2a"), QStringLiteral("Select a file"),
                                               QStringLiteral("CSV files"), QStringLiteral("*.csv"),
                                               QStringLiteral("/home/kim")};

    bool servePortal(StandInPortal* portal) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void stopPortal() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

private slots:
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus"); }

    void withoutAPortalTheCallerIsTold() {
        PortalFileChooser chooser;
        QSignalSpy unavailable(&chooser, &PortalFileChooser::unavailable);
        chooser.open(m_request);
        QTRY_COMPARE(unavailable.count(), 1);
    }

    void answers_data() {
        QTest::addColumn<uint>("version");
        QTest::addColumn<uint>("answer");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QUrl>("chosen");
        QTest::addColumn<bool>("folderSent");

        const QStringList picked{QStringLiteral("file:///home/kim/team%20list.csv")};
        QTest::newRow("a file chosen") << 3u << 0u << picked << QUrl(picked.first()) << true;
        QTest::newRow("cancelled") << 3u << 1u << QStringList() << QUrl() << true;
        QTest::newRow("ended otherwise") << 3u << 2u << QStringList() << QUrl() << true;
        QTest::newRow("success without a file") << 3u << 0u << QStringList() << QUrl() << true;
        QTest::newRow("an older portal: no starting folder") << 2u << 0u << picked << QUrl(picked.first()) << false;
    }

    void answers() {
        QFETCH(uint, version);
        QFETCH(uint, answer);
        QFETCH(QStringList, uris);
        QFETCH(QUrl, chosen);
        QFETCH(bool, folderSent);

        StandInPortal portal;
        portal.m_version = version;
        portal.answer = answer;
        portal.uris = uris;
        QVERIFY(servePortal(&portal));
        PortalFileChooser chooser;
        QSignalSpy chosenSpy(&chooser, &PortalFileChooser::chosen);
        QSignalSpy canceled(&chooser, &PortalFileChooser::canceled);
        QSignalSpy unavailable(&chooser, &PortalFileChooser::unavailable);
        chooser.open(m_request);
        QTRY_COMPARE(chosenSpy.count() + canceled.count(), 1);
        stopPortal();

        QCOMPARE(unavailable.count(), 0);
        QCOMPARE(chosenSpy.isEmpty() ? QUrl() : chosenSpy.first().first().toUrl(), chosen);
        QCOMPARE(portal.parentWindow, QStringLiteral("x11:2a"));
        QCOMPARE(portal.title, QStringLiteral("Select a file"));
        QCOMPARE(portal.options.value(QStringLiteral("multiple")).toBool(), false);
        QCOMPARE(portal.options.value(QStringLiteral("modal")).toBool(), true);

        // The own filter first and chosen, all files one choice away.
        const auto filters = portal.options.value(QStringLiteral("filters")).value<QDBusArgument>();
        QList<QPair<QString, QStringList>> offered;
        filters.beginArray();
        while (!filters.atEnd())
            offered.append(readFilter(filters));
        filters.endArray();
        const QList<QPair<QString, QStringList>> expected{{QStringLiteral("CSV files"), {QStringLiteral("*.csv")}},
                                                          {QStringLiteral("All files"), {QStringLiteral("*")}}};
        QCOMPARE(offered, expected);
        QCOMPARE(readFilter(portal.options.value(QStringLiteral("current_filter")).value<QDBusArgument>()),
                 expected.first());

        // The starting folder as the portal reads it: bytes ending in NUL.
        QCOMPARE(portal.options.contains(QStringLiteral("current_folder")), folderSent);
        if (folderSent)
            QCOMPARE(portal.options.value(QStringLiteral("current_folder")).toByteArray(),
                     QByteArray("/home/kim", 10));
    }
};

QTEST_GUILESS_MAIN(TestPortalFileChooser)

#include "tst_portalfilechooser.moc"
