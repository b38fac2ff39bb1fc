// Call notifications over an agent with a scripted far end: which incoming calls are announced (window, do
// not disturb), how every ending closes the announcement and which endings leave a missed call, the actions
// (answer, decline reaching the wire, the history), and a service that answers late or speaks of other
// programs' notifications.

#include "callharness.h"
#include "phone/callnotifications.h"

#include <QTest>
#include <sipua/call.h>
#include <utility>

using namespace merovox;

namespace {

// A notification service in memory: ids from 1, shown at once unless told to hold the answers back.
class FakeNotifier final : public Notifier {
public:
    // Keeps each notification in order of arrival, including those closed later, so tests can
    // compare announcements and closings separately.
    QList<Notification> shown;
    QList<quint32> closed;
    bool answerLater = false;
    // Callbacks held back while answerLater is set, each with the id it will be given.
    QList<std::pair<Shown, quint32>> pending;

    // The id is the count so far plus 100: the first notification gets 101 and the second 102,
    // which kFirst and kSecond name. It is fixed on arrival, so a late answer does not change it.
    void notify(const Notification& notification, Shown done) override {
        shown.append(notification);
        const quint32 id = quint32(shown.size()) + 100;
        if (answerLater)
            pending.append({std::move(done), id});
        else
            done(id);
    }
    void close(quint32 id) override { closed.append(id); }

    // Empties the list before running the callbacks, so one that leads to another notify() appends
    // to a fresh list and not to the one being walked.
    void answerPending() {
        const auto answers = std::exchange(pending, {});
        for (const auto& [done, id] : answers)
            done(id);
    }
    QStringList summaries() const {
        QStringList list;
        for (const Notification& notification : shown)
            list.append(notification.summary);
        return list;
    }
};

constexpr quint32 kFirst = 101;
constexpr quint32 kSecond = 102;

} // namespace

class CallNotificationsTest : public QObject {
    Q_OBJECT

private:
    // CallNotifications is built on the harness's agent and on the notifier, so both must exist
    // before it and outlast it.
    std::unique_ptr<CallHarness> m_harness;
    std::unique_ptr<FakeNotifier> m_notifier;
    std::unique_ptr<CallNotifications> m_notifications;
    bool m_attentive = false;
    bool m_dnd = false;
    // Calls handed to the answer hook. The hook merely records them, so a call "answered" this way
    // goes on ringing.
    QList<sipua::Call*> m_answered;
    int m_histories = 0;
    int m_windows = 0;

    // A CANCEL is matched to its INVITE by the request URI, the Via, From, To and Call-ID headers
    // and the CSeq number, so these are taken from the INVITE the peer sent; the method in CSeq is
    // the CANCEL's own.
    void cancelByCaller() {
        CallHarness& h = *m_harness;
        sipua::SipMessage cancel = sipua::SipMessage::request("CANCEL", h.peerInvite.requestUri());
        for (const char* name : {"Via", "From", "To", "Call-ID"})
            cancel.addHeader(name, h.peerInvite.header(name));
        cancel.addHeader("CSeq", "1 CANCEL");
        h.peer().sendMessage(cancel);
    }

private slots:
    // Runs before each test and is also called by hand within one, so it resets the counters and
    // flags as well as the objects.
    void init() {
        m_harness = std::make_unique<CallHarness>();
        QVERIFY(m_harness->startRegistered());
        m_notifier = std::make_unique<FakeNotifier>();
        m_attentive = false;
        m_dnd = false;
        m_answered.clear();
        m_histories = 0;
        m_windows = 0;
        CallNotificationHooks hooks;
        // The hooks read the members when they are called, so a test can change m_attentive or
        // m_dnd after this setup.
        hooks.windowAttentive = [this] { return m_attentive; };
        hooks.doNotDisturb = [this] { return m_dnd; };
        hooks.showWindow = [this] { ++m_windows; };
        hooks.answer = [this](sipua::Call* call) { m_answered.append(call); };
        hooks.showHistory = [this] { ++m_histories; };
        m_notifications = std::make_unique<CallNotifications>(m_harness->agent, *m_notifier, hooks);
    }

    // The notifications go first because they work on the harness's agent. The notifier can stay:
    // init() replaces it while no CallNotifications exists.
    void cleanup() {
        m_notifications.reset();
        m_harness.reset();
    }

    void announcedOnlyWhileTheMemberLooksElsewhere_data() {
        QTest::addColumn<bool>("attentive");
        QTest::addColumn<bool>("dnd");
        QTest::addColumn<bool>("announced");
        QTest::newRow("window hidden or without focus") << false << false << true;
        QTest::newRow("window in front") << true << false << false;
        QTest::newRow("do not disturb") << false << true << false;
    }

    void announcedOnlyWhileTheMemberLooksElsewhere() {
        QFETCH(bool, attentive);
        QFETCH(bool, dnd);
        QFETCH(bool, announced);
        // Both flags must be set before the call comes in, as the announcement is decided on its
        // arrival.
        m_attentive = attentive;
        m_dnd = dnd;
        QVERIFY(m_harness->incoming("ringing"));
        QCOMPARE(m_notifier->shown.size(), announced ? 1 : 0);
        // With nothing shown there is no first entry to look at.
        if (!announced)
            return;
        const Notifier::Notification& shown = m_notifier->shown.first();
        QCOMPARE(shown.summary, QStringLiteral("Incoming call"));
        QCOMPARE(shown.body, QStringLiteral("Sam Rivera\n202"));
        // Actions come as pairs of key and label; the key is what actionInvoked() brings back.
        // "default" stands for a click on the notification itself.
        QCOMPARE(shown.actions, (QStringList{"default", "Show", "answer", "Answer", "decline", "Decline"}));
        QCOMPARE(shown.category, QStringLiteral("call.incoming"));
        QVERIFY(shown.urgent);
    }

    void everyEndingClosesTheAnnouncement_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<bool>("missed");
        QTest::newRow("answered in the window") << QByteArray("answer") << false;
        QTest::newRow("declined in the window") << QByteArray("decline") << false;
        QTest::newRow("cancelled by the caller") << QByteArray("cancel") << true;
        QTest::newRow("never answered") << QByteArray("timeout") << true;
    }

    void everyEndingClosesTheAnnouncement() {
        QFETCH(QByteArray, how);
        QFETCH(bool, missed);
        sipua::Call* call = m_harness->incoming("ringing");
        QVERIFY(call);
        // These endings come from the call, the far end or the clock and not from a notification
        // action, so closing the announcement is up to CallNotifications. The last branch lets the
        // call ring until its own timeout.
        if (how == "answer")
            QVERIFY(call->answer(std::make_shared<sipua::testing::FakeStream>()));
        else if (how == "decline")
            QVERIFY(call->hangup());
        else if (how == "cancel")
            cancelByCaller();
        else
            m_harness->clock.advance(sipua::Call::kNoAnswerTimeoutMs);
        // Exactly one closing, of the announcement; the missed-call notification must stay for the
        // member to find.
        QCOMPARE(m_notifier->closed, QList<quint32>{kFirst});
        QCOMPARE(m_notifier->summaries(),
                 missed ? QStringList({"Incoming call", "Missed call"}) : QStringList{"Incoming call"});
        if (!missed)
            return;
        QCOMPARE(m_notifier->shown.last().body, QStringLiteral("Sam Rivera\n202"));
        QCOMPARE(m_notifier->shown.last().category, QStringLiteral("call.unanswered"));
        QVERIFY(!m_notifier->shown.last().urgent);
        // The missed call is the second notification, hence 102. Its default action opens the
        // history, whereas that of an incoming call shows the window.
        emit m_notifier->actionInvoked(kSecond, QStringLiteral("default"));
        QCOMPARE(m_histories, 1);
    }

    void aMissedCallSeenInTheWindowIsNotAnnounced() {
        m_attentive = true;
        QVERIFY(m_harness->incoming("ringing"));
        cancelByCaller();
        // A window in front holds back both the announcement and the missed call, so there is
        // nothing to close either.
        QVERIFY(m_notifier->shown.isEmpty());
        QVERIFY(m_notifier->closed.isEmpty());
    }

    void answerAndDeclineActOnTheCall() {
        sipua::Call* call = m_harness->incoming("ringing");
        // The test emits the signal in place of the service; the id tells which notification was
        // acted on.
        emit m_notifier->actionInvoked(kFirst, QStringLiteral("answer"));
        QCOMPARE(m_answered, QList<sipua::Call*>{call});
        QVERIFY(m_notifier->closed.isEmpty());

        // The service closes a notification whose action was picked; the call's end closes nothing more.
        m_harness->peer().clearSent();
        // Hanging up an incoming call that still rings refuses it, which the caller sees as status
        // 480.
        QVERIFY(call->hangup());
        QCOMPARE(m_harness->nextResponse()->statusCode(), 480);
        QVERIFY(m_notifier->closed.isEmpty());
        QCOMPARE(m_notifier->shown.size(), 1);

        // Starts the next case afresh, so ids begin at 101 again and the records are empty.
        cleanup();
        init();
        sipua::Call* second = m_harness->incoming("ringing");
        // Drops the responses sent while ringing, so that the next one found is the refusal.
        m_harness->peer().clearSent();
        emit m_notifier->actionInvoked(kFirst, QStringLiteral("decline"));
        QVERIFY(second->isEnded());
        QCOMPARE(m_harness->nextResponse()->statusCode(), 480);
        QVERIFY(m_answered.isEmpty());
        // Declining is a choice of the member, so no missed call follows.
        QCOMPARE(m_notifier->summaries(), QStringList{"Incoming call"});

        cleanup();
        init();
        QVERIFY(m_harness->incoming("ringing"));
        emit m_notifier->actionInvoked(kFirst, QStringLiteral("default"));
        QCOMPARE(m_windows, 1);
        QVERIFY(m_answered.isEmpty());
    }

    void actionsOfOtherNotificationsAreIgnored() {
        sipua::Call* call = m_harness->incoming("ringing");
        // Id 151 was not given out here, so it stands for a notification that belongs to another
        // program on the same service.
        emit m_notifier->actionInvoked(kFirst + 50, QStringLiteral("answer"));
        emit m_notifier->actionInvoked(kFirst + 50, QStringLiteral("default"));
        QVERIFY(m_answered.isEmpty());
        QCOMPARE(m_histories, 0);
        QVERIFY(!call->isEnded());
    }

    void aCallOverBeforeTheServiceAnsweredIsClosedOnItsAnswer() {
        // Has to be set before the call arrives, so that its announcement gets no id yet.
        m_notifier->answerLater = true;
        QVERIFY(m_harness->incoming("ringing"));
        cancelByCaller();
        // Without an id there is nothing that could be closed, so the closing has to wait for the
        // answer.
        QVERIFY(m_notifier->closed.isEmpty());
        m_notifier->answerPending();
        // Once the answers are in, the announcement is closed by its late id, while 102, the
        // missed call, stays open.
        QCOMPARE(m_notifier->closed, QList<quint32>{kFirst});
        QCOMPARE(m_notifier->summaries(), QStringList({"Incoming call", "Missed call"}));
    }

    void callerText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("name and number") << "Tone "
                                         << "902"
                                         << "Tone\n902";
        // An empty name must not leave an empty first line.
        QTest::newRow("no name") << ""
                                 << "902"
                                 << "902";
        // A name that merely repeats the number is shown once.
        QTest::newRow("the name is the number") << "902"
                                                << "902"
                                                << "902";
    }

    void callerText() {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, text);
        QCOMPARE(merovox::callerText(name, number), text);
    }
};

QTEST_GUILESS_MAIN(CallNotificationsTest)
#include "tst_callnotifications.moc"
