// The program killed (SIGKILL) while history records are being written: the next start opens the store, and
// every record written before the kill is there; at most the record in flight is missing. A helper process
// writes the records through the program's store; it is killed at a different moment each round.
#include "core/localstore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <set>

using namespace merovox;

class HistoryCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLosesAtMostTheRecordInFlight() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        qint64 next = 0;
        for (int round = 0; round < 8; ++round) {
            QProcess writer;
            writer.setProgram(QStringLiteral(MEROVOX_HISTORY_WRITER));
            writer.setArguments({folder.path(), QString::number(next)});
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start();
            QVERIFY(writer.waitForStarted());
            // Some records first, then the kill at a moment of its own.
            QByteArray output;
            while (output.count('\n') < 20 && writer.waitForReadyRead(10000))
                output += writer.readAllStandardOutput();
            QVERIFY2(output.count('\n') >= 20, "the writer wrote nothing");
            QTest::qWait(QRandomGenerator::global()->bounded(1, 200));
            writer.kill();
            QVERIFY(writer.waitForFinished());
            output += writer.readAllStandardOutput();
            qint64 lastWritten = -1;
            for (const QByteArray& line : output.split('\n'))
                if (line.startsWith("written "))
                    lastWritten = line.mid(8).toLongLong();
            QVERIFY(lastWritten >= next);

            LocalStore store([] { return std::optional<qint64>(17); });
            QString error;
            QVERIFY2(store.open(folder.path(), &error), qPrintable(error));
            std::multiset<qint64> stored;
            for (const CallHistoryDay& day : store.getAllCallHistory())
                for (const MyCall& call : day.calls)
                    stored.insert(call.phone_number.value_or(QString()).toLongLong());
            store.close();
            QCOMPARE(qint64(std::set<qint64>(stored.begin(), stored.end()).size()), qint64(stored.size()));
            for (qint64 number = 0; number <= lastWritten; ++number)
                QVERIFY2(stored.count(number), qPrintable(QStringLiteral("record %1 is lost").arg(number)));
            QVERIFY2(*stored.rbegin() <= lastWritten + 1, "a record that was never written is stored");
            next = *stored.rbegin() + 1;
        }
    }
};

QTEST_MAIN(HistoryCrashTest)
#include "tst_historycrash.moc"
