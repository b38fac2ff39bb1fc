/*
 * Runs HomeController against a real LocalStore in a temporary folder, with the clock held at a
 * fixed time. Before each test a fresh store is opened and a controller is built on it; tests then
 * add calls or contacts, ask the controller for calls and read the rows back from its history
 * model. The last test works differently: it installs a separate process-wide store and checks
 * that QML and C++ reach the same controller.
 */
#include "shell/homecontroller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// A statically linked QML module is registered through its plugin class. Without this reference
// the linker may drop it, and the import of Merovox.Shell in the QML test would fail.
Q_IMPORT_QML_PLUGIN(Merovox_ShellPlugin)

using namespace merovox;
using namespace std::chrono;

class HomeControllerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Day labels depend on this time, taken as local. From 15:30 on 10 December, two hours back is
    // still the same day, while 30 hours back is 09:30 on the 9th.
    Instant m_now = Instant(milliseconds(QDateTime(QDate(2024, 12, 10), QTime(15, 30)).toMSecsSinceEpoch()));
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<HomeController> m_controller;
    // The process's store, under the instance QML gets.
    LocalStore m_processStore{[] { return std::nullopt; }};

    // The leading "17" matches the id that the store's first callback returns in init().
    MyCall call(qint64 status, Instant time, QString number = QStringLiteral("202")) {
        return {QStringLiteral("17"), QStringLiteral("Sam Rivera"), number, status, time};
    }

private slots:
    void init() {
        // The counter gives each run of init() its own subfolder of m_dir, so calls stored by one
        // test or data row cannot turn up in the next.
        static int folder = 0;
        m_store =
            std::make_unique<LocalStore>([] { return std::optional<qint64>(17); }, [this] { return m_now; });
        QVERIFY(m_store->open(m_dir.filePath(QString::number(++folder))));
        m_controller = std::make_unique<HomeController>(*m_store);
    }

    void cleanup() {
        // The controller is built on *m_store, so it has to go before the store does.
        m_controller.reset();
        m_store.reset();
    }

    void recordingACallListsAllCallsAgain() {
        m_store->addCall(call(MyCall::kOutgoing, m_now - hours(30), QStringLiteral("out")));
        m_store->addCall(call(MyCall::kCancelled, m_now - hours(2), QStringLiteral("missed")));
        CallHistoryModel* model = m_controller->callHistory();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);

        // Narrows the list to one call first, so that the three rows further down prove the filter
        // was lifted and not just that a row was added.
        m_controller->getCalls(MyCall::kCancelled);
        QCOMPARE(model->rowCount(), 1);

        m_controller->addCall(call(MyCall::kAnswered, m_now - minutes(1), QStringLiteral("new")));
        // One reset comes from getCalls() and one from addCall(), so recording a call refreshes
        // the list exactly once.
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model->rowCount(), 3);
        const auto at = [&](int row, int role) { return model->data(model->index(row), role); };
        QCOMPARE(at(0, CallHistoryModel::PhoneNumberRole), QStringLiteral("new"));
        QCOMPARE(at(0, CallHistoryModel::DayLabelRole), QStringLiteral("Today"));
        // Written as a bare number, so changing the value behind MyCall::kAnswered fails here.
        QCOMPARE(at(0, CallHistoryModel::CallStatusRole), 3);
        QCOMPARE(at(1, CallHistoryModel::PhoneNumberRole), QStringLiteral("missed"));
        QCOMPARE(at(2, CallHistoryModel::DayLabelRole), QStringLiteral("yesterday"));
        // The calls at 15:29 and 13:30 share one day group and the call at 09:30 the day before
        // forms the second.
        QCOMPARE(model->groups().size(), 2);
    }

    void getCallsWithoutANumberLiftsTheFilter_data() {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<int>("rows");
        QTest::newRow("no argument") << QVariant() << 2;
        // A null and a missing argument are different QVariants, one holding nullptr and one
        // invalid. Both have to list the two stored calls.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << 2;
        QTest::newRow("outgoing") << QVariant(2) << 1;
        // JavaScript numbers can arrive as doubles, so 2.0 must select the same single call as 2.
        QTest::newRow("outgoing as a JavaScript number") << QVariant(2.0) << 1;
    }

    void getCallsWithoutANumberLiftsTheFilter() {
        QFETCH(QVariant, status);
        QFETCH(int, rows);
        m_store->addCall(call(MyCall::kOutgoing, m_now - hours(1)));
        m_store->addCall(call(MyCall::kAnswered, m_now - hours(1)));
        m_controller->getCalls(status);
        QCOMPARE(m_controller->callHistory()->rowCount(), rows);
    }

    void historyNamesComeFromTheContactCache() {
        m_store->addContacts({{1, "Ann", "Smith", std::nullopt, 0, "202", "17"}});
        m_store->addCall(call(MyCall::kAnswered, m_now - hours(1)));
        m_store->addCall(call(MyCall::kAnswered, m_now - hours(2), QStringLiteral("303")));
        m_controller->getCalls();
        CallHistoryModel* model = m_controller->callHistory();
        QCOMPARE(model->data(model->index(0), CallHistoryModel::DisplayNameRole),
                 QStringLiteral("Ann Smith"));
        // No contact has number 303, so the row shows the number itself, even though the call
        // carries the name Sam Rivera.
        QCOMPARE(model->data(model->index(1), CallHistoryModel::DisplayNameRole), QStringLiteral("303"));
    }

    void missedCallMarkNotifiesOnChange() {
        QSignalSpy changes(m_controller.get(), &HomeController::haveMissCallChanged);
        m_controller->setHaveMissCall(true);
        m_controller->setHaveMissCall(true);
        m_controller->setHaveMissCall(false);
        // The repeated true changes nothing and stays silent; only the first true and the final
        // false are announced.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(m_controller->haveMissCall(), false);
    }

    void qmlSeesTheProcessInstance() {
        // The store must be installed before the QML below first touches the process-wide
        // controller. It is a member of the test object, so it outlives the engine.
        LocalStore::install(&m_processStore);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Merovox.Shell\nQtObject {\n"
                          "    property var controller: HomeController\n"
                          "    property int rows: HomeController.callHistory.count\n"
                          "    property bool missed: HomeController.haveMissCall\n}",
                          QUrl());
        // create() hands ownership to the caller. Declared after the engine, the object is
        // destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("controller").value<QObject*>(), &HomeController::instance());
        HomeController::instance().setHaveMissCall(true);
        QCOMPARE(object->property("missed").toBool(), true);
        // The process-wide controller outlives this test, so its mark is put back.
        HomeController::instance().setHaveMissCall(false);
    }
};

QTEST_MAIN(HomeControllerTest)
#include "tst_homecontroller.moc"
