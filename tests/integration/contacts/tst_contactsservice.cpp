// The contact editor, the bulk import and the template against the local account service.
#include "accountfixture.h"
#include "clientbackend.h"
#include "contacts/bulkimport.h"
#include "contacts/contacteditor.h"

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace merovox;
using namespace merovox::accountservice;

// Stands in for the system's program for CSV files.
class Opener : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // Called by slot name through QDesktopServices, so the name, the slot marking and the single
    // QUrl parameter have to stay as they are.
    void open(const QUrl& url) { opened.append(url); }
};

// One service process serves the whole run, while the client and the backend are made anew for
// each test function and each data row.
class ContactsServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountServiceProcess> m_service;
    std::unique_ptr<ClientSide> m_client;
    std::unique_ptr<ClientBackend> m_backend;
    Opener m_opener;

    // Asks the service again on each call, so a check sees what is stored and not an editor's own
    // copy. An outcome without a value, or with a null one, gives an empty list.
    QList<Contact> listed() {
        const auto outcome = await(m_client->service().contactsList());
        return outcome.value && *outcome.value ? (**outcome.value)->contacts() : QList<Contact>();
    }

    std::optional<Contact> listedByNumber(const QString& number) {
        for (const Contact& contact : listed()) {
            if (contact.phone_number == number)
                return contact;
        }
        return std::nullopt;
    }

    QString writeCsv(const QString& name, const QByteArray& content) {
        QFile file(m_client->dir.filePath(name));
        // QVERIFY returns without a value and so can't be used in a function that returns a
        // string; a failed write ends the test program instead.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0)
            qFatal("cannot write %s", qPrintable(name));
        // The file is flushed and closed when `file` goes out of scope here, so the caller's
        // reader finds the full content.
        return file.fileName();
    }

    // Uploads `path` through the import page's logic; what the page then says.
    std::optional<bool> import(const QString& path) {
        BulkImport page(*m_backend, new ContactsTemplate(QString(), QUrl()));
        page.chooseFile(QUrl::fromLocalFile(path));
        // An empty result means the upload never ran its course: the file was not accepted, no
        // signal came in time, or the page did not return to its start view. A refusal by contrast
        // is false, so the tests can tell the two apart.
        if (page.view() != BulkImport::View::Ready)
            return std::nullopt;
        QSignalSpy finished(&page, &BulkImport::uploadFinished);
        page.upload();
        // wait() counts only signals that arrive while it runs, so the upload has to finish from
        // the event loop, not inside upload().
        if (!finished.wait(60000))
            return std::nullopt;
        if (page.view() != BulkImport::View::Start)
            return std::nullopt;
        return finished.first().first().toBool();
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<AccountServiceProcess>();
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        // From here on file URLs opened by this process go to `m_opener` and start no desktop
        // program; cleanupTestCase() undoes it.
        QDesktopServices::setUrlHandler("file", &m_opener, "open");
    }
    void init() {
        m_client = std::make_unique<ClientSide>(configFor(m_service->origin()));
        m_backend = std::make_unique<ClientBackend>(*m_client);
        // Each test and data row signs in afresh, so a row that expires the sessions leaves no
        // signed-out client to the next.
        QVERIFY(await(m_client->service().signIn("sam@demo.merovox.test",
                                                 AccountServiceProcess::demoPassword(), true))
                    .value.value_or(false));
    }
    void cleanup() {
        // The backend was built on `*m_client`, so it goes first.
        m_backend.reset();
        m_client.reset();
    }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler("file");
        m_service.reset();
    }

    void editorChangesReachTheService() {
        ContactEditor creator(*m_backend);
        // setProperty() takes the name as text: a misspelt one compiles and merely adds a dynamic
        // property, which shows only in the checks below.
        creator.setProperty("firstName", "Quinn");
        creator.setProperty("lastName", "Editor");
        creator.setProperty("phoneNumber", "+15557770001");
        QSignalSpy created(&creator, &ContactEditor::saved);
        QVERIFY(creator.save());
        QVERIFY(created.wait(30000));
        const std::optional<Contact> stored = listedByNumber("+15557770001");
        QVERIFY(stored);
        QCOMPARE(stored->last_name, QStringLiteral("Editor"));
        QCOMPARE(stored->shared, Contact::kNotShared);

        ContactEditor editor(*m_backend);
        // A second editor starts from the stored contact, so the save that follows changes an
        // existing entry with only two fields altered.
        editor.edit(stored->toJson().toVariantMap());
        editor.setProperty("companyName", "Acme");
        editor.setProperty("shared", true);
        QSignalSpy updated(&editor, &ContactEditor::saved);
        QVERIFY(editor.save());
        QVERIFY(updated.wait(30000));
        QCOMPARE(listedByNumber("+15557770001")->company_name, QStringLiteral("Acme"));
        QCOMPARE(listedByNumber("+15557770001")->shared, Contact::kShared);

        QSignalSpy removed(&editor, &ContactEditor::removed);
        editor.remove();
        QVERIFY(removed.wait(30000));
        QVERIFY(!listedByNumber("+15557770001"));
    }

    void anotherMembersContactIsNotChanged() {
        // The extension of another member: kind 3 entries belong to the service.
        std::optional<Contact> extension;
        // The last extension in the list is taken; any would do.
        for (const Contact& contact : listed()) {
            if (contact.shared == Contact::kExtension)
                extension = contact;
        }
        QVERIFY(extension);
        ContactEditor editor(*m_backend);
        editor.edit(extension->toJson().toVariantMap());
        QSignalSpy removed(&editor, &ContactEditor::removed);
        editor.remove();
        // Passing means waiting out the full three seconds. The lookup after it then shows that
        // the entry is still listed.
        QVERIFY(!removed.wait(3000));
        QVERIFY(listedByNumber(*extension->phone_number));
    }

    void importedFileIsListed() {
        QByteArray csv = "first_name,last_name,company_name,phone_number,shared\r\n";
        // Row 7 reads "Imported7,Person,Bulk Ltd,+1666000007,1": the number is padded to six
        // digits, so each row has its own, and odd rows are shared.
        for (int i = 0; i < 500; ++i)
            csv += QStringLiteral("Imported%1,Person,Bulk Ltd,+1666%2,%3\r\n")
                       .arg(i)
                       .arg(i, 6, 10, QChar('0'))
                       .arg(i % 2)
                       .toUtf8();
        QCOMPARE(import(writeCsv("team.csv", csv)), std::optional(true));
        int found = 0;
        for (const Contact& contact : listed())
            found += contact.company_name == QStringLiteral("Bulk Ltd") ? 1 : 0;
        // The exact count catches rows stored twice as well as rows lost.
        QCOMPARE(found, 500);
    }

    void refusedImportSaysSo_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("expireSession");
        QTest::newRow("no phone number column")
            << QByteArray("first_name,last_name\r\nAnn,Smith\r\n") << false;
        // This file has the phone number column, so the expired session is what the refusal comes
        // from.
        QTest::newRow("session expired") << QByteArray("first_name,phone_number\r\nAnn,1\r\n") << true;
    }

    void refusedImportSaysSo() {
        QFETCH(QByteArray, csv);
        QFETCH(bool, expireSession);
        if (expireSession)
            m_service->expireSessions();
        QCOMPARE(import(writeCsv("refused.csv", csv)), std::optional(false));
    }

    void templateIsDownloadedOnceThenOpened() {
        const QString path = m_client->dir.filePath("support/Merovox-Template.csv");
        ContactsTemplate contactsTemplate(
            path, m_service->origin().resolved(QUrl("/app-downloads/Merovox+Contacts+Template.csv")));
        QSignalSpy downloading(&contactsTemplate, &ContactsTemplate::downloading);
        // The opener is shared by all tests of the class, so earlier entries are dropped before
        // counting.
        m_opener.opened.clear();
        contactsTemplate.open();
        // Checked with no event loop run in between: the signal has to come from within open().
        QCOMPARE(downloading.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.opened.size(), 1, 30000);
        QCOMPARE(m_opener.opened.first(), QUrl::fromLocalFile(path));
        QFile stored(path);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readLine().startsWith("first_name,"));

        contactsTemplate.open();
        QCOMPARE(downloading.size(), 1);
        // No wait here, unlike the first time: a file already stored has to be opened before
        // open() returns.
        QCOMPARE(m_opener.opened.size(), 2);
    }
};

// QDesktopServices is part of Qt GUI, hence the main that creates a GUI application object.
QTEST_MAIN(ContactsServiceTest)
#include "tst_contactsservice.moc"
