/*
 * Exercises the call history and the contact cache of LocalStore. The store takes the signed-in
 * member and the time from callbacks that read m_member and m_now, so a case can change either one
 * after opening and the next call sees it. getAllCallHistory does two jobs: it returns the listed
 * calls grouped by day, and it deletes expired calls of the signed-in member. Cases about deletion
 * therefore call it first and then look at the table with storedCalls, which uses a connection of
 * its own and sees other owners too.
 */
#include "core/localstore.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace merovox;
using namespace std::chrono;

namespace {

// QDateTime takes the date and time in the local zone, the one whose midnights separate the day
// labels.
Instant localInstant(QDate date, QTime time) {
    return Instant(milliseconds(QDateTime(date, time).toMSecsSinceEpoch()));
}

// Exactly 86400 seconds, held in microseconds so that a case can stop one microsecond short of a
// limit.
const microseconds kDay = days(1);

} // namespace

// The box store on a real SQLite file, with a clock and a signed-in account that each case sets.
class LocalStoreTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_store, so the folder outlives the open database when the members are
    // destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    Instant m_now;
    std::optional<qint64> m_member = 17;
    std::unique_ptr<LocalStore> m_store;

    // The owner defaults to 17, the member that init signs in, so a plain call belongs to the
    // current account.
    MyCall call(Instant time, qint64 status = MyCall::kOutgoing, QString owner = QStringLiteral("17"),
                QString number = QStringLiteral("202")) {
        return {owner, QStringLiteral("Sam Rivera"), number, status, time};
    }

    // Entries of the history table, read straight from the file: owner, number, key.
    QList<std::tuple<QString, QString, qint64>> storedCalls() const {
        QList<std::tuple<QString, QString, qint64>> rows;
        {
            // The enclosing block ends the life of the query and the database handle before
            // removeDatabase, which otherwise warns that the connection is still in use.
            auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
            database.setDatabaseName(m_dir->filePath(QStringLiteral("boxes/boxes.sqlite")));
            database.open();
            QSqlQuery query(
                QStringLiteral("SELECT id, phone_number, entry_key FROM call_history ORDER BY entry_key"),
                database);
            while (query.next())
                rows.append(
                    {query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong()});
        }
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return rows;
    }

    QStringList labels(const CallHistoryGroups& groups) const {
        QStringList labels;
        for (const auto& day : groups)
            labels.append(day.label);
        return labels;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_now = localInstant(QDate(2024, 12, 10), QTime(15, 30));
        m_member = 17;
        m_store = std::make_unique<LocalStore>([this] { return m_member; }, [this] { return m_now; });
        QVERIFY(m_store->open(m_dir->filePath(QStringLiteral("boxes"))));
    }

    // Closes the database before the next init replaces, and so deletes, the temporary folder.
    void cleanup() { m_store.reset(); }

    void emptyHistoryGivesEmptyMap() { QVERIFY(m_store->getAllCallHistory().isEmpty()); }

    // Two limits apply to the age. A call is listed while it is younger than 90 days and deleted
    // once it reaches 91, which fits counting whole days: 90 days and 5 hours is 90 whole days,
    // too old to list but not yet above 90. In between, the call is hidden and still stored.
    void retention_data() {
        QTest::addColumn<microseconds>("age");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("kept");

        QTest::newRow("just now") << microseconds(0) << true << true;
        QTest::newRow("89 days 23 hours") << microseconds(89 * kDay + hours(23)) << true << true;
        QTest::newRow("exactly 90 days") << microseconds(90 * kDay) << false << true;
        QTest::newRow("90 days and some hours") << microseconds(90 * kDay + hours(5)) << false << true;
        QTest::newRow("a microsecond short of 91 days")
            << microseconds(91 * kDay - microseconds(1)) << false << true;
        QTest::newRow("exactly 91 days") << microseconds(91 * kDay) << false << false;
        QTest::newRow("400 days") << microseconds(400 * kDay) << false << false;
        QTest::newRow("in the future") << microseconds(-kDay) << true << true;
    }

    void retention() {
        QFETCH(microseconds, age);
        QFETCH(bool, listed);
        QFETCH(bool, kept);

        m_store->addCall(call(m_now - age));
        const auto groups = m_store->getAllCallHistory();
        QCOMPARE(!groups.isEmpty(), listed);
        QCOMPARE(storedCalls().size(), kept ? 1 : 0);
    }

    // Both rows of account 99 survive, even the one 100 days old, while the equally old row of
    // account 17 is deleted.
    void otherAccountsAreNeitherListedNorPurged() {
        m_store->addCall(call(m_now - 100 * kDay, 2, QStringLiteral("99")));
        m_store->addCall(call(m_now - kDay, 2, QStringLiteral("99")));
        m_store->addCall(call(m_now - 100 * kDay, 2, QStringLiteral("17")));
        QVERIFY(m_store->getAllCallHistory().isEmpty());
        const auto rows = storedCalls();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(std::get<0>(rows[0]), QStringLiteral("99"));
        QCOMPARE(std::get<0>(rows[1]), QStringLiteral("99"));
    }

    void nobodySignedInListsAndPurgesNothing() {
        m_member.reset();
        // The call still goes in, because its owner comes from the entry and not from the
        // signed-in member.
        m_store->addCall(call(m_now - 100 * kDay));
        QVERIFY(m_store->getAllCallHistory().isEmpty());
        QCOMPARE(storedCalls().size(), 1);
    }

    // Labels go by calendar day and not by elapsed hours: the 65 minutes from 23:00 on 29 February
    // to 00:05 on 1 March already make yesterday, while 8 December 23:59:59 is less than 48 hours
    // before the clock and yet gets its date.
    void dayLabels_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("recorded");
        QTest::addColumn<QString>("label");

        const QDateTime dec10(QDate(2024, 12, 10), QTime(15, 30));
        QTest::newRow("earlier today") << dec10 << QDateTime(QDate(2024, 12, 10), QTime(0, 0)) << "Today";
        QTest::newRow("yesterday 23:59")
            << dec10 << QDateTime(QDate(2024, 12, 9), QTime(23, 59)) << "yesterday";
        QTest::newRow("yesterday 00:00")
            << dec10 << QDateTime(QDate(2024, 12, 9), QTime(0, 0)) << "yesterday";
        QTest::newRow("two days ago")
            << dec10 << QDateTime(QDate(2024, 12, 8), QTime(23, 59, 59)) << "Dec 8, 2024";
        QTest::newRow("single-digit day")
            << dec10 << QDateTime(QDate(2024, 12, 5), QTime(9, 0)) << "Dec 5, 2024";
        QTest::newRow("across a month end") << QDateTime(QDate(2024, 3, 1), QTime(0, 5))
                                            << QDateTime(QDate(2024, 2, 29), QTime(23, 0)) << "yesterday";
        QTest::newRow("across a year end") << QDateTime(QDate(2025, 1, 1), QTime(8, 0))
                                           << QDateTime(QDate(2024, 12, 31), QTime(12, 0)) << "yesterday";
        QTest::newRow("last year") << QDateTime(QDate(2025, 1, 1), QTime(8, 0))
                                   << QDateTime(QDate(2024, 12, 30), QTime(12, 0)) << "Dec 30, 2024";
    }

    void dayLabels() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, recorded);
        QFETCH(QString, label);

        m_now = Instant(milliseconds(now.toMSecsSinceEpoch()));
        m_store->addCall(call(Instant(milliseconds(recorded.toMSecsSinceEpoch()))));
        const auto groups = m_store->getAllCallHistory();
        QCOMPARE(labels(groups), QStringList{label});
    }

    void newestFirstGroupedByDay() {
        const QDate today(2024, 12, 10);
        // Appended out of time order on purpose.
        m_store->addCall(call(localInstant(today.addDays(-1), QTime(8, 0)), 2, "17", "a"));
        m_store->addCall(call(localInstant(today, QTime(9, 0)), 2, "17", "b"));
        m_store->addCall(call(localInstant(today.addDays(-5), QTime(10, 0)), 2, "17", "c"));
        m_store->addCall(call(localInstant(today, QTime(14, 0)), 2, "17", "d"));
        m_store->addCall(call(localInstant(today.addDays(-1), QTime(20, 0)), 2, "17", "e"));

        const auto groups = m_store->getAllCallHistory();
        QCOMPARE(labels(groups), QStringList({"Today", "yesterday", "Dec 5, 2024"}));
        QStringList numbers;
        for (const auto& day : groups) {
            for (const auto& entry : day.calls)
                numbers.append(*entry.phone_number);
        }
        // Days run from newest to oldest and so do the calls within a day: d at 14:00 before b at
        // 9:00, then e at 20:00 before a at 8:00, then c.
        QCOMPARE(numbers, QStringList({"d", "b", "e", "a", "c"}));
    }

    void statusFilter_data() {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<int>("count");
        QTest::newRow("all") << QVariant() << 5;
        QTest::newRow("incoming failed") << QVariant(1) << 2;
        QTest::newRow("answered") << QVariant(3) << 1;
        QTest::newRow("never written") << QVariant(4) << 0;
    }

    void statusFilter() {
        QFETCH(QVariant, status);
        QFETCH(int, count);
        // All five share one time, so this also shows that calls with equal times do not replace
        // one another.
        for (const qint64 code : {1, 1, 2, 3, 6})
            m_store->addCall(call(m_now - hours(1), code));
        // An invalid QVariant becomes nullopt, the request for calls of every status.
        const auto groups =
            m_store->getAllCallHistory(status.isValid() ? std::optional(status.toLongLong()) : std::nullopt);
        qsizetype listed = 0;
        for (const auto& day : groups) {
            listed += day.calls.size();
            for (const auto& entry : day.calls)
                QVERIFY(!status.isValid() || entry.call_status == status.toLongLong());
        }
        QCOMPARE(listed, count);
    }

    void appendIsListedAtOnceWithItsMicroseconds() {
        // 123457 microseconds is no whole number of milliseconds, so the comparison fails if the
        // store rounds the time: 15:30:00 becomes 15:29:59.876543.
        const MyCall entry{QStringLiteral("17"), QStringLiteral("Kim Lee"), QStringLiteral("203"),
                           MyCall::kAnswered, m_now - microseconds(123457)};
        m_store->addCall(entry);
        const auto groups = m_store->getAllCallHistory();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].calls, QList<MyCall>{entry});
    }

    void keysKeepGrowingAfterDeletes() {
        m_store->addCall(call(m_now - 200 * kDay));
        m_store->addCall(call(m_now - 150 * kDay));
        m_store->getAllCallHistory(); // purges both
        QVERIFY(storedCalls().isEmpty());
        m_store->addCall(call(m_now));
        const auto rows = storedCalls();
        QCOMPARE(rows.size(), 1);
        // The deleted rows had keys 1 and 2; the next key is 3 even though the table was empty, so
        // freed keys are not handed out again.
        QCOMPARE(std::get<2>(rows[0]), 3);
    }

    void historySurvivesReopening() {
        m_store->addCall(call(m_now - hours(2)));
        // The assignment destroys the old store before the new one opens the same folder.
        m_store = std::make_unique<LocalStore>([this] { return m_member; }, [this] { return m_now; });
        QVERIFY(m_store->open(m_dir->filePath(QStringLiteral("boxes"))));
        QCOMPARE(m_store->getAllCallHistory().size(), 1);
    }

    void contactCacheIsReplacedWhole() {
        const Contact kim{44, QStringLiteral("Kim"), QStringLiteral("Lee"), {},
                          3,  QStringLiteral("203"), QStringLiteral("9")};
        const Contact sam{12, QStringLiteral("Sam"),    {}, QStringLiteral("Acme"),
                          1,  QStringLiteral("+1 555"), {}};
        m_store->addContacts({kim, sam});
        QCOMPARE(m_store->contacts(), QList<Contact>({kim, sam}));
        m_store->addContacts({sam});
        QCOMPARE(m_store->contacts(), QList<Contact>({sam}));
        // An empty list clears the cache and is not ignored.
        m_store->addContacts({});
        QVERIFY(m_store->contacts().isEmpty());
    }

    void unusableFolderIsReported() {
        // An ordinary file stands where a parent folder is needed, so the boxes folder cannot be
        // created below it.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        LocalStore store([] { return std::optional<qint64>(17); });
        QString error;
        // Has to come before open, since the message is expected during that call; the case fails
        // if it does not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The local store cannot be opened")));
        QVERIFY(!store.open(blocker.fileName() + QStringLiteral("/boxes"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!store.isOpen());
    }

    // A store that was never opened drops writes and returns empty results instead of failing.
    void closedStoreDoesNothing() {
        LocalStore closed([] { return std::optional<qint64>(17); });
        closed.addCall(call(m_now));
        closed.addContacts({Contact{}});
        QVERIFY(closed.getAllCallHistory().isEmpty());
        QVERIFY(closed.contacts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(LocalStoreTest)
#include "tst_localstore.moc"
