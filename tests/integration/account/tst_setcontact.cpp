// HomeController.setContact against the account service: one retry after a failed call, the cache as the
// fallback when the service refuses, the cache holding exactly the fetched list, the notification.
#include "accountfixture.h"
#include "shell/homecontroller.h"

#include <QSignalSpy>

using namespace merovox;
using namespace merovox::accountservice;

namespace {

const QString kContacts = QStringLiteral("/public/api/mobile/contacts");

// The answer replaces the service's own for the next `times` contact list requests; after that the
// service answers for itself again, which the row "one failed call, then the list" depends on.
QJsonObject fault(int status, const QString& body, int times = 1) {
    return {{"method", "GET"}, {"path", kContacts}, {"status", status}, {"body", body}, {"times", times}};
}

int contactRequests(AccountServiceProcess& service) {
    int count = 0;
    for (const QJsonValue& request : service.requests())
        count += request.toObject().value("path").toString() == kContacts;
    return count;
}

} // namespace

// One service process serves all cases, while the client and the controller are rebuilt for each
// case and each data row, so a cached list or a sign-in does not carry over.
class SetContactTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AccountServiceProcess> m_service;
    std::unique_ptr<ClientSide> m_client;
    std::unique_ptr<HomeController> m_home;
    // A single entry, so that it cannot be mistaken for the fetched list, which the tests require
    // to be longer than five.
    const QList<Contact> m_cached{Contact{7, "Cached", "Entry", {}, 1, "555", "1"}};

    // Waits by running the event loop, which the network replies need in order to arrive. Blocking
    // on the future in this thread instead could stall the call it waits for.
    bool finishes(const QFuture<void>& future) {
        return QTest::qWaitFor([&] { return future.isFinished(); }, 30000);
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<AccountServiceProcess>();
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
    }
    void init() {
        m_client = std::make_unique<ClientSide>(configFor(m_service->origin()));
        m_home = std::make_unique<HomeController>(*m_client->store);
        m_home->setUserServiceFactory([this] { return m_client->service(); });
        // Signing in comes before the cache is filled and the request record is cleared, so a case
        // starts with a valid token, exactly m_cached in the store and no recorded requests.
        QVERIFY(await(m_client->service().signIn("sam@demo.merovox.test",
                                                 AccountServiceProcess::demoPassword(), true))
                    .value.value_or(false));
        m_client->store->addContacts(m_cached);
        m_service->clearRequests();
    }
    void cleanup() {
        // The controller goes first: it was given the client's store, and its factory reaches
        // through m_client.
        m_home.reset();
        m_client.reset();
    }
    void cleanupTestCase() { m_service.reset(); }

    void fetchedListReplacesCacheOnceInServiceOrder() {
        QSignalSpy changed(m_home.get(), &HomeController::contactListChanged);
        QVERIFY(finishes(m_home->setContact()));
        QCOMPARE(changed.count(), 1);
        const QList<Contact> list = m_home->contactList();
        QVERIFY(list.size() > 5);
        // Comparing whole lists checks the order too, and that the entry put there by init() is
        // gone rather than merged.
        QCOMPARE(m_client->store->contacts(), list);
        QCOMPARE(list.first().shared, Contact::kExtension);
        QCOMPARE(contactRequests(*m_service), 1);
        QCOMPARE(m_home->contactListForQml().size(), list.size());
    }

    // Status and body decide differently. A 500 with "{}" is a refusal and is not retried, so one
    // request is counted; a 200 with HTML is a failed call and is tried once more, so two are
    // counted.
    void outcomes_data() {
        QTest::addColumn<QList<QJsonObject>>("faults");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shows"); // "cache", "fetched", "empty", "unchanged"

        QTest::newRow("refused: the cache") << QList<QJsonObject>{fault(500, "{}")} << 1 << "cache";
        QTest::newRow("one failed call, then the list")
            << QList<QJsonObject>{fault(200, "<html></html>")} << 2 << "fetched";
        QTest::newRow("failed, then refused: the cache")
            << QList<QJsonObject>{fault(200, "<html></html>"), fault(503, "{}")} << 2 << "cache";
        QTest::newRow("two failed calls: nothing changes")
            << QList<QJsonObject>{fault(200, "<html></html>", 2)} << 2 << "unchanged";
        // The second request here is the repeat after signing in again, not the retry of a failed
        // call. As that repeat is refused as well, the count stays at 2 and the cache is shown.
        QTest::newRow("refused again after signing in again: the cache")
            << QList<QJsonObject>{fault(401, R"({"success":false})", 2)} << 2 << "cache";
        QTest::newRow("an empty list empties the cache")
            << QList<QJsonObject>{fault(200, R"({"success":true,"data":[]})")} << 1 << "empty";
    }
    void outcomes() {
        QFETCH(QList<QJsonObject>, faults);
        QFETCH(int, requests);
        QFETCH(QString, shows);
        for (const QJsonObject& f : faults)
            QVERIFY(m_service->addFault(f));
        QSignalSpy changed(m_home.get(), &HomeController::contactListChanged);

        QFuture<void> refresh = m_home->setContact();
        QVERIFY(finishes(refresh));
        QCOMPARE(contactRequests(*m_service), requests);
        if (shows == "unchanged") {
            bool failed = false;
            try {
                // The future is already finished, so this does not block; it is called because it
                // rethrows the exception stored in the future.
                refresh.waitForFinished();
            } catch (const ServiceFailure&) {
                failed = true;
            }
            QVERIFY(failed);
            QCOMPARE(changed.count(), 0);
            // The controller is new for this row and has loaded nothing, so its list is empty
            // although the store still holds m_cached.
            QVERIFY(m_home->contactList().isEmpty());
            QCOMPARE(m_client->store->contacts(), m_cached);
            return;
        }
        QCOMPARE(changed.count(), 1);
        if (shows == "cache") {
            QCOMPARE(m_home->contactList(), m_cached);
            QCOMPARE(m_client->store->contacts(), m_cached);
        } else if (shows == "empty") {
            QVERIFY(m_home->contactList().isEmpty());
            QVERIFY(m_client->store->contacts().isEmpty());
        } else {
            QVERIFY(m_home->contactList().size() > 5);
            QCOMPARE(m_client->store->contacts(), m_home->contactList());
        }
    }
};

QTEST_GUILESS_MAIN(SetContactTest)
#include "tst_setcontact.moc"
