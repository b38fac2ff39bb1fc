/*
 * Checks how a chosen contacts file is accepted or refused by its name, its size and whether it
 * can be read. The check rows create a real file of the wanted size in a temporary folder and
 * compare the whole result. The unreadable rows pass URLs that end in .csv, so the extension
 * cannot be what refuses them.
 */
#include "contacts/contactsfilecheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace merovox;

class ContactsFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString makeFile(const QString& relativePath, qint64 size) {
        const QString path = m_dir.filePath(relativePath);
        // QFile creates no folders, so rows such as export.v2/contacts.csv need theirs made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot make %s", qPrintable(path));
        return path;
    }

private slots:
    void check_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        constexpr qint64 mib = 1024 * 1024;
        const QString notCsv = QStringLiteral("The file uploaded is not a CSV file");
        QTest::newRow("csv") << "contacts.csv" << qint64(120) << "";
        QTest::newRow("upper-case extension") << "contacts.CSV" << qint64(120) << notCsv;
        QTest::newRow("dotted folder") << "export.v2/contacts.csv" << qint64(120) << "";
        QTest::newRow("csv then txt") << "contacts.csv.txt" << qint64(120) << notCsv;
        QTest::newRow("no extension") << "contacts" << qint64(120) << notCsv;
        QTest::newRow("dotted folder, no extension") << "export.csv/contacts" << qint64(120) << notCsv;
        QTest::newRow("empty") << "empty.csv" << qint64(0) << "";
        QTest::newRow("exactly 2 MiB") << "limit.csv" << 2 * mib << "";
        // The size in the message is in units of 1024 * 1024 bytes, rounded up to one decimal:
        // 2097153 bytes is just over 2.0 and reads 2.1. In the next row 2.4 * mib is cut to
        // 2516582, just under 2.4, and reads 2.4.
        QTest::newRow("one byte more")
            << "over.csv" << 2 * mib + 1 << "Your file size is 2.1 MB which is more than 2MB Limit";
        QTest::newRow("2.4 MiB") << "big.csv" << qint64(2.4 * mib)
                                 << "Your file size is 2.4 MB which is more than 2MB Limit";
        QTest::newRow("3 MiB") << "bigger.csv" << 3 * mib
                               << "Your file size is 3.0 MB which is more than 2MB Limit";
    }

    void check() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        const QString path = makeFile(name, size);
        const ContactsFileCheck check = ContactsFileCheck::of(QUrl::fromLocalFile(path));
        QCOMPARE(check.error, error);
        QCOMPARE(check.filePath, path);
        // A refused file keeps its path but gets an empty fileName.
        QCOMPARE(check.fileName, error.isEmpty() ? QFileInfo(path).fileName() : QString());
    }

    void unreadable_data() {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("gone") << QUrl::fromLocalFile(m_dir.filePath("gone.csv"));
        QTest::newRow("a folder") << QUrl::fromLocalFile(m_dir.path() + "/folder.csv");
        QTest::newRow("not a local file") << QUrl("https://example.com/contacts.csv");
    }

    void unreadable() {
        QFETCH(QUrl, url);
        // The data function only builds the URLs, so the folder is made here; this repeats for
        // each row, which mkpath accepts.
        QDir(m_dir.path()).mkpath("folder.csv");
        QCOMPARE(ContactsFileCheck::of(url).error, QStringLiteral("The file cannot be read"));
    }
};

QTEST_GUILESS_MAIN(ContactsFileTest)
#include "tst_contactsfile.moc"
