// The account service failing while a contact is saved or a file is imported: an HTML page with a 500 or
// with a 200 where JSON belongs, an answer that comes after the transfer time-out, and the service gone. The change is not reported as done,
// the import page is back at its start, the form keeps what was typed, and the contact cache is untouched.
#include "accountfixture.h"
#include "clientbackend.h"
#include "contacts/bulkimport.h"
#include "contacts/contacteditor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace merovox;
using namespace merovox::accountservice;

namespace {

enum class Fault { ServerError, HtmlPage, TooLate, ServiceGone };

// Becomes the client's transfer time-out in init(), and the waits and the late answer below are
// multiples of it, so changing it scales them together.
constexpr int kTimeoutMs = 1500;

// A contact without a number is listed as an empty string, so the result keeps one entry per
// contact, in store order. Comparing two such lists therefore also notices added, dropped or
// reordered contacts.
QStringList numbers(const QList<Contact>& contacts) {
    QStringList listed;
    for (const Contact& contact : contacts)
        listed.append(contact.phone_number.value_or(QString()));
    return listed;
}

} // namespace

class ContactsFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountServiceProcess> m_service;
    std::unique_ptr<ClientSide> m_client;
    std::unique_ptr<ClientBackend> m_backend;
    // The numbers in the client's store right after the first listing; each test compares the
    // store with them after its fault.
    QStringList m_cached;

    void inject(Fault fault, const QString& path) {
        switch (fault) {
        case Fault::ServerError:
            QVERIFY(m_service->addFault({{"path", path},
                                         {"status", 500},
                                         {"content_type", "text/html"},
                                         {"body", "<html><body>Internal Server Error</body></html>"}}));
            break;
        case Fault::HtmlPage:
            QVERIFY(m_service->addFault({{"path", path},
                                         {"status", 200},
                                         {"content_type", "text/html"},
                                         {"body", "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>"}}));
            break;
        case Fault::TooLate:
            // The answer is held back for 3 * 1500 = 4500 ms, while the client gives up after 1500
            // ms.
            QVERIFY(m_service->addFault({{"path", path}, {"delay_ms", kTimeoutMs * 3}}));
            break;
        case Fault::ServiceGone:
            // This fault ignores the path: the whole process stops, and nothing in the test starts
            // it again.
            m_service->stop();
            break;
        }
    }

    static void faultRows() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("500 with an HTML page") << Fault::ServerError;
        QTest::newRow("200 with an HTML page") << Fault::HtmlPage;
        QTest::newRow("answer after the time-out") << Fault::TooLate;
        QTest::newRow("service gone") << Fault::ServiceGone;
    }

private slots:
    void init() {
        // Qt Test calls init() before each data row, so each row gets its own process. A row that
        // stopped the service or left a fault behind cannot affect the next.
        m_service = std::make_unique<AccountServiceProcess>();
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        Config config = configFor(m_service->origin());
        // Has to be set before the ClientSide is built from this configuration.
        config.transferTimeoutMs = kTimeoutMs;
        m_client = std::make_unique<ClientSide>(config);
        m_backend = std::make_unique<ClientBackend>(*m_client);
        QVERIFY(await(m_client->service().signIn("sam@demo.merovox.test",
                                                 AccountServiceProcess::demoPassword(), true))
                    .value.value_or(false));
        const auto listed = await(m_client->service().contactsList());
        QVERIFY(listed.value && *listed.value);
        m_cached = numbers(m_client->store->contacts());
        // With an empty cache the later comparisons would pass without proving anything.
        QVERIFY(!m_cached.isEmpty());
    }
    void cleanup() {
        m_backend.reset();
        m_client.reset();
        m_service.reset();
    }

    void saveFails_data() { faultRows(); }
    void saveFails() {
        QFETCH(Fault, fault);
        ContactEditor editor(*m_backend);
        editor.setProperty("firstName", "Robin");
        editor.setProperty("phoneNumber", "+15550001234");
        QSignalSpy saved(&editor, &ContactEditor::saved);
        inject(fault, "/public/api/mobile/contacts");
        // A true result says only that the save was started. It is expected even with the service
        // gone; the outcome shows in whether saved() follows.
        QVERIFY(editor.save());
        // When the test passes, this waits the full 4500 ms, three times the time-out, so a
        // time-out at 1500 ms has long been handled when the form is checked.
        QVERIFY(!saved.wait(kTimeoutMs * 3));
        QCOMPARE(editor.property("firstName").toString(), QStringLiteral("Robin"));
        QCOMPARE(editor.property("phoneNumber").toString(), QStringLiteral("+15550001234"));
        QCOMPARE(numbers(m_client->store->contacts()), m_cached);
        // Saving again once the service answers works.
        if (fault == Fault::ServiceGone)
            return;
        // The same editor is used again without refilling it, which shows that the failure left it
        // ready to save. It relies on an injected fault not applying to this second request.
        QVERIFY(editor.save());
        QVERIFY(saved.wait(30000));
    }

    void importFails_data() { faultRows(); }
    void importFails() {
        QFETCH(Fault, fault);
        QFile csv(m_client->dir.filePath("team.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The row is well formed, with only the company left empty, so that the injected fault is
        // what makes the import fail.
        csv.write("first_name,last_name,company_name,phone_number,shared\r\nAnn,Smith,,+15550009876,0\r\n");
        csv.close();
        BulkImport page(*m_backend, new ContactsTemplate(QString(), QUrl()));
        page.chooseFile(QUrl::fromLocalFile(csv.fileName()));
        QCOMPARE(page.view(), BulkImport::View::Ready);
        QSignalSpy finished(&page, &BulkImport::uploadFinished);
        inject(fault, "/public/api/mobile/contacts/bulks");
        page.upload();
        // Checked before the event loop runs again, so upload() itself has to switch the view.
        QCOMPARE(page.view(), BulkImport::View::Importing);
        // Unlike a failed save, a failed import is announced, with false as the argument. The
        // limit of 6000 ms leaves room for the 1500 ms time-out.
        QVERIFY(finished.wait(kTimeoutMs * 4));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(page.view(), BulkImport::View::Start);
        QCOMPARE(numbers(m_client->store->contacts()), m_cached);
    }
};

QTEST_MAIN(ContactsFaultsTest)
#include "tst_contactsfaults.moc"
