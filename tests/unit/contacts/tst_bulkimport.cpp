/*
 * Drives the bulk import page from choosing or dropping a file to the upload's answer, and checks
 * how it opens the CSV template. Uploads go to the fake service, which answers on a later turn of
 * the event loop, so the importing view can be checked before the test waits. For the whole run,
 * file URLs are routed to Opener, which records them instead of starting a program. Each test
 * builds its own page, but the folder, the service and the opener are shared.
 */
#include "contacts/bulkimport.h"
#include "fakecontactsbackend.h"

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace merovox;
using merovox::testing::FakeContactsBackend;

// Stands in for the system's program for CSV files.
class Opener : public QObject {
    Q_OBJECT

public:
    // Grows across tests, so a test that reads it empties it first.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class BulkImportTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeContactsBackend m_service;
    Opener m_opener;

    // By default the file holds a CSV header line, whatever its name. It is closed on return, so
    // the page reads the finished content, and an existing file of that name is overwritten.
    QUrl file(const QString& name, const QByteArray& content = "first_name,last_name\n") {
        QFile out(m_dir.filePath(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) < 0)
            qFatal("cannot write %s", qPrintable(name));
        return QUrl::fromLocalFile(out.fileName());
    }

    // The template points to the local machine, so no outside server is needed. The page takes the
    // template in its constructor, so the template can become its child only afterwards; from then
    // on it is deleted with the page and can be reached through findChild.
    std::unique_ptr<BulkImport> page() {
        auto* contactsTemplate = new ContactsTemplate(m_dir.filePath("Merovox-Template.csv"),
                                                      QUrl("http://127.0.0.1:9/template.csv"));
        auto import = std::make_unique<BulkImport>(m_service, contactsTemplate);
        contactsTemplate->setParent(import.get());
        return import;
    }

private slots:
    // The handler calls the slot by its name, so renaming open() would break it without a compile
    // error. It is unset at the end because the opener goes away with this test object.
    void initTestCase() { QDesktopServices::setUrlHandler("file", &m_opener, "open"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init() { m_service.reset(); }

    void uploadEndsInTheStartViewWithItsAnswer_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("imported");
        QTest::newRow("accepted") << true << false << true;
        QTest::newRow("refused") << false << false << false;
        // The answer is true here, so the expected false can come only from the error.
        QTest::newRow("failed") << true << true << false;
    }

    void uploadEndsInTheStartViewWithItsAnswer() {
        QFETCH(bool, answer);
        QFETCH(bool, fails);
        QFETCH(bool, imported);
        m_service.answer = answer;
        m_service.fails = fails;
        auto import = page();
        const QUrl chosen = file("contacts.csv");
        import->chooseFile(chosen);
        QCOMPARE(import->view(), BulkImport::View::Ready);
        QCOMPARE(import->fileName(), QStringLiteral("contacts.csv"));

        QSignalSpy finished(import.get(), &BulkImport::uploadFinished);
        import->upload();
        // The event loop has not run since upload(), so the answer cannot have arrived yet.
        QCOMPARE(import->view(), BulkImport::View::Importing);
        QCOMPARE(m_service.requests.first().toList(), QVariantList({"upload", chosen.toLocalFile()}));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), imported);
        QCOMPARE(import->view(), BulkImport::View::Start);
    }

    void refusedFileShowsWhy_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("notCsv");
        // This file has the same content as the accepted contacts.csv, so it is the name that gets
        // it refused. The file in the next row is not created at all.
        QTest::newRow("not csv") << file("contacts.txt") << "The file uploaded is not a CSV file" << true;
        QTest::newRow("unreadable") << QUrl::fromLocalFile(m_dir.filePath("gone.csv"))
                                    << "The file cannot be read" << false;
    }

    void refusedFileShowsWhy() {
        QFETCH(QUrl, url);
        QFETCH(QString, error);
        QFETCH(bool, notCsv);
        auto import = page();
        import->dropFiles({url});
        QCOMPARE(import->view(), BulkImport::View::Refused);
        QCOMPARE(import->importError(), error);
        QCOMPARE(import->notCsv(), notCsv);
        import->upload();
        // With a refused file, upload() must not reach the service.
        QVERIFY(m_service.requests.isEmpty());
        import->forgetFile();
        QCOMPARE(import->view(), BulkImport::View::Start);
        QCOMPARE(import->importError(), QString());
    }

    // The second file is no CSV file, yet causes no refusal, since just the first one is looked
    // at. Dropping also ends the dragging state.
    void dropTakesTheFirstFile() {
        auto import = page();
        import->setDragging(true);
        import->dropFiles({file("first.csv"), file("second.txt")});
        QVERIFY(!import->dragging());
        QCOMPARE(import->view(), BulkImport::View::Ready);
        QCOMPARE(import->fileName(), QStringLiteral("first.csv"));
    }

    void storedTemplateOpensAtOnce() {
        auto import = page();
        // Created after the page, so the page has to look for the stored template when it is asked
        // to open it, not when it is built.
        file("Merovox-Template.csv");
        QSignalSpy downloading(import.get(), &BulkImport::templateDownloading);
        m_opener.opened.clear();
        import->openTemplate();
        QCOMPARE(downloading.size(), 0);
        QCOMPARE(m_opener.opened, QList<QUrl>({QUrl::fromLocalFile(m_dir.filePath("Merovox-Template.csv"))}));
        // The folder is shared, and the failed download test that follows needs the template to be
        // absent.
        QFile::remove(m_dir.filePath("Merovox-Template.csv"));
    }

    void failedDownloadOpensNothing() {
        auto import = page();
        QSignalSpy downloading(import.get(), &BulkImport::templateDownloading);
        QSignalSpy failed(import->findChild<ContactsTemplate*>(), &ContactsTemplate::downloadFailed);
        m_opener.opened.clear();
        import->openTemplate();
        // The start of the download is reported before openTemplate() returns, while its failure
        // comes through the event loop.
        QCOMPARE(downloading.size(), 1);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(m_opener.opened.isEmpty());
        // A file left by a failed download would be taken for a stored template the next time.
        QVERIFY(!QFile::exists(m_dir.filePath("Merovox-Template.csv")));
    }
};

// QDesktopServices belongs to Qt Gui, so this test runs with a GUI application.
QTEST_MAIN(BulkImportTest)
#include "tst_bulkimport.moc"
