/*
 * Checks what the call history shows: the look of a status, the texts of a card, a card's place in
 * its day, and the label of the day. Card tests put groups of calls into a CallHistoryModel and
 * read them back through its roles, while label tests ask a DayLabeler about single instants. The
 * label tests set the time zone of the whole process while they run, so they must not run beside
 * other code that reads local time.
 */
#include "core/daylabeler.h"
#include "history/callhistorymodel.h"
#include "history/callstatuslook.h"

#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace merovox;
using namespace std::chrono;

namespace {

// Goes through milliseconds since the epoch, so the result is the same moment whatever zone the
// QDateTime has, and it carries no zone itself.
Instant at(const QDateTime& moment) {
    return Instant(milliseconds(moment.toMSecsSinceEpoch()));
}

MyCall call(const QString& number, qint64 status, Instant time) {
    return {QStringLiteral("17"), QStringLiteral("Sam Rivera"), number, status, time};
}

// The row of a card, found by its place as the page identifies the expanded card.
int rowAt(const CallHistoryModel& model, const QString& day, int indexInDay) {
    // The place in the day starts at 0 again for each day, so the label has to match as well.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (model.data(index, CallHistoryModel::DayLabelRole) == day &&
            model.data(index, CallHistoryModel::IndexInDayRole) == indexInDay)
            return row;
    }
    return -1;
}

// Runs with the process's local time zone set to `zone`, and puts the previous one back.
class LocalZone {
public:
    // The zone is put back in the destructor because a failing QCOMPARE returns from the test at
    // once, and the next test would otherwise run in the wrong zone.
    explicit LocalZone(const QByteArray& zone)
        : m_previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again, as it may go on using the zone it read before.
        tzset();
    }
    ~LocalZone() {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

} // namespace

class CallHistoryModelTest : public QObject {
    Q_OBJECT

private slots:
    // Statuses 1, 5 and 6 look like missed calls, and only 1 and 5 add a label. Status 4 and an
    // absent status fall back to the look of an outgoing call.
    void statusLook_data() {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("pictureDescription");
        QTest::addColumn<QString>("label");
        const QString missed = QStringLiteral("qrc:/assets/images/missed_call.png");
        const QString outbound = QStringLiteral("qrc:/assets/images/outbound_call.png");
        QTest::newRow("1 incoming failed") << QVariant(1) << missed << "Missed call" << "BUSY";
        QTest::newRow("2 outgoing") << QVariant(2) << outbound << "Outgoing call" << "";
        QTest::newRow("3 answered") << QVariant(3) << "qrc:/assets/images/Inbound_call.png"
                                    << "Incoming call" << "";
        QTest::newRow("5 do-not-disturb") << QVariant(5) << missed << "Missed call" << "DND";
        QTest::newRow("6 cancelled by the caller") << QVariant(6) << missed << "Missed call" << "";
        QTest::newRow("4 never written") << QVariant(4) << outbound << "Outgoing call" << "";
        QTest::newRow("absent") << QVariant() << outbound << "Outgoing call" << "";
    }

    void statusLook() {
        QFETCH(QVariant, status);
        QFETCH(QString, picture);
        QFETCH(QString, pictureDescription);
        QFETCH(QString, label);
        // toLongLong() gives 0 for an invalid QVariant, so without this check the absent row would
        // test status 0.
        const auto look =
            callStatusLook(status.isValid() ? std::optional(status.toLongLong()) : std::nullopt);
        // The outer brackets are needed because the preprocessor would take the commas inside the
        // braces as separators between macro arguments.
        QCOMPARE(look, (CallStatusLook{picture, pictureDescription, label}));
    }

    void cardTexts() {
        CallHistoryModel model;
        // The seconds are cut off, not rounded: 15:07:59 shows as 03:07 PM. The second call is
        // twelve hours earlier, at 03:07:59, and shows as 03:07 AM.
        const QDateTime moment(QDate(2024, 12, 5), QTime(15, 7, 59));
        model.setGroups({{QStringLiteral("Dec 5, 2024"),
                          {call("555", 1, at(moment)), call("555 ", 2, at(moment.addSecs(-12 * 3600)))}}});
        // The names arrive after the groups, so cards already listed have to take them up. Two
        // contacts have 555, and the first one names the card.
        model.setContactNames(ContactNames({
            {1, "Ann", "Smith", std::nullopt, 0, "555", "17"},
            {2, "Other", "Ann", std::nullopt, 0, "555", "17"},
            {3, "Bo", std::nullopt, std::nullopt, 0, "556", "17"},
        }));
        const auto value = [&](int row, int role) { return model.data(model.index(row), role); };
        QCOMPARE(value(0, CallHistoryModel::DisplayNameRole), QStringLiteral("Ann Smith"));
        QCOMPARE(value(0, CallHistoryModel::HasContactRole), true);
        QCOMPARE(value(0, CallHistoryModel::DateTextRole), QStringLiteral("Dec 5, 2024"));
        QCOMPARE(value(0, CallHistoryModel::TimeTextRole), QStringLiteral("03:07 PM"));
        QCOMPARE(value(0, CallHistoryModel::StatusLabelRole), QStringLiteral("BUSY"));
        // Numbers are compared exactly: a trailing space is another number.
        QCOMPARE(value(1, CallHistoryModel::DisplayNameRole), QStringLiteral("555 "));
        QCOMPARE(value(1, CallHistoryModel::HasContactRole), false);
        QCOMPARE(value(1, CallHistoryModel::TimeTextRole), QStringLiteral("03:07 AM"));
        QCOMPARE(value(1, CallHistoryModel::IndexInDayRole), 1);
    }

    // An expanded card is known by its day and place, not by its call. Place 1 of today holds t1
    // at first, and t0 once the new call is on top.
    void expansionFollowsThePlaceInTheDay() {
        const QDateTime today(QDate(2024, 12, 10), QTime(12, 0));
        const CallHistoryDay yesterday{QStringLiteral("yesterday"), {call("y0", 2, at(today.addDays(-1)))}};
        CallHistoryModel model;
        model.setGroups(
            {{QStringLiteral("Today"), {call("t0", 2, at(today)), call("t1", 2, at(today.addSecs(-60)))}},
             yesterday});
        // The card expanded is the second of today; a new call comes in.
        model.setGroups({{QStringLiteral("Today"),
                          {call("new", 3, at(today.addSecs(60))), call("t0", 2, at(today)),
                           call("t1", 2, at(today.addSecs(-60)))}},
                         yesterday});
        const auto number = [&](int row) {
            return model.data(model.index(row), CallHistoryModel::PhoneNumberRole).toString();
        };
        QCOMPARE(number(rowAt(model, "Today", 1)), QStringLiteral("t0"));
        QCOMPARE(number(rowAt(model, "yesterday", 0)), QStringLiteral("y0"));
        // Today now fills rows 0 to 2, so yesterday's call moves from row 2 to row 3, while its
        // day and place stay the same.
        QCOMPARE(rowAt(model, "yesterday", 0), 3);
    }

    // Both moments count by their date in the given zone: the same date is Today, the date before
    // it is yesterday, and the older ones here are written out.
    void dayLabelsInTimeZones_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("recorded");
        QTest::addColumn<QString>("label");
        const auto local = [](const char* zone, QDate date, QTime time) {
            return QDateTime(date, time, QTimeZone(zone));
        };
        // Auckland is 13 hours ahead in December, so 23:30 UTC on the 9th is 12:30 on the 10th
        // there.
        QTest::newRow("ahead of UTC: the UTC day before is today")
            << QByteArray("Pacific/Auckland") << local("Pacific/Auckland", {2024, 12, 10}, {15, 0})
            << QDateTime(QDate(2024, 12, 9), QTime(23, 30), QTimeZone::utc()) << "Today";
        // Los Angeles is 8 hours behind in December, so 03:00 UTC on the 11th is 19:00 on the 10th
        // there.
        QTest::newRow("behind UTC: the UTC day after is today")
            << QByteArray("America/Los_Angeles") << local("America/Los_Angeles", {2024, 12, 10}, {20, 0})
            << QDateTime(QDate(2024, 12, 11), QTime(3, 0), QTimeZone::utc()) << "Today";
        // Only twenty minutes lie between the two moments, but midnight does too.
        QTest::newRow("half-hour zone, before its midnight")
            << QByteArray("Asia/Kolkata") << local("Asia/Kolkata", {2024, 12, 10}, {0, 10})
            << local("Asia/Kolkata", {2024, 12, 9}, {23, 50}) << "yesterday";
        QTest::newRow("23-hour day is yesterday all through")
            << QByteArray("America/New_York") << local("America/New_York", {2024, 3, 11}, {0, 30})
            << local("America/New_York", {2024, 3, 10}, {0, 10}) << "yesterday";
        // The clocks went forward on 10 March, so only 23 hours and 31 minutes have passed. Two
        // midnights lie between, though, and a label based on elapsed hours would say yesterday.
        QTest::newRow("before the 23-hour day")
            << QByteArray("America/New_York") << local("America/New_York", {2024, 3, 11}, {0, 30})
            << local("America/New_York", {2024, 3, 9}, {23, 59}) << "Mar 9, 2024";
        // This is 01:30 in New York for the second time that night, after the clocks went back. It
        // is given in UTC because the local time alone would fit both.
        QTest::newRow("25-hour day, its repeated hour")
            << QByteArray("America/New_York") << local("America/New_York", {2024, 11, 4}, {0, 30})
            << QDateTime(QDate(2024, 11, 3), QTime(6, 30), QTimeZone::utc()) << "yesterday";
        QTest::newRow("25-hour day, its last minute")
            << QByteArray("America/New_York") << local("America/New_York", {2024, 11, 4}, {0, 30})
            << local("America/New_York", {2024, 11, 3}, {23, 59}) << "yesterday";
        // The clocks went from 00:00 straight to 01:00, so 01:05 is five minutes into the day. A
        // start of day taken as 00:00 would be a time that did not exist.
        QTest::newRow("a day without a midnight")
            << QByteArray("America/Sao_Paulo") << local("America/Sao_Paulo", {2018, 11, 4}, {12, 0})
            << local("America/Sao_Paulo", {2018, 11, 4}, {1, 5}) << "Today";
        QTest::newRow("the evening before a day without a midnight")
            << QByteArray("America/Sao_Paulo") << local("America/Sao_Paulo", {2018, 11, 4}, {12, 0})
            << local("America/Sao_Paulo", {2018, 11, 3}, {23, 59}) << "yesterday";
    }

    void dayLabelsInTimeZones() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, recorded);
        QFETCH(QString, label);
        // Has to come before localDate and the labeler, which turn instants into dates in the
        // process's zone.
        const LocalZone local(zone);
        DayLabeler labeler(localDate(at(now)));
        QCOMPARE(labeler.labelFor(at(recorded)), label);
    }

    // Asks one labeler for all entries, where dayLabelsInTimeZones makes a new one for each row.
    // Whatever it keeps between calls must hold when the day changes, so the entries lie close to
    // both ends of a day.
    void oneLabelerThroughSeveralDays() {
        const LocalZone local("America/New_York");
        const QTimeZone york("America/New_York");
        DayLabeler labeler(QDate(2024, 11, 4));
        // Newest first, as the listing asks, across the 25-hour day.
        const QList<std::pair<QDateTime, QString>> entries = {
            {QDateTime(QDate(2024, 11, 4), QTime(9, 0), york), "Today"},
            {QDateTime(QDate(2024, 11, 4), QTime(0, 0), york), "Today"},
            {QDateTime(QDate(2024, 11, 3), QTime(23, 59, 59), york), "yesterday"},
            {QDateTime(QDate(2024, 11, 3), QTime(0, 0), york), "yesterday"},
            {QDateTime(QDate(2024, 11, 2), QTime(23, 59), york), "Nov 2, 2024"},
        };
        for (const auto& [moment, label] : entries)
            QCOMPARE(labeler.labelFor(at(moment)), label);
    }
};

QTEST_GUILESS_MAIN(CallHistoryModelTest)
#include "tst_callhistorymodel.moc"
