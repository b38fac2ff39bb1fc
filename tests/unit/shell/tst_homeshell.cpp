// The home shell's page table (which page each page's actions lead to) and its dial button.

#include "shell/homeshell.h"

#include <QSignalSpy>
#include <QTest>

using namespace merovox;

// Each test function, and each data row, makes a HomeShell of its own, so no page carries over
// from one case to the next.
class HomeShellTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheDialer() {
        HomeShell shell;
        // QCOMPARE needs the same type on both sides, and activePage() gives an int, hence the
        // cast of the enumerator.
        QCOMPARE(shell.activePage(), int(HomeShell::DialerPage));
    }

    void actions_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("target");
        // The value HomeShell::target() returns when an action leads nowhere from a page.
        constexpr int none = -1;
        // Taking ints converts the enumerators on the way in. Streamed directly, their type would
        // not match the int columns and Qt Test would stop the run.
        const auto row = [](const char* name, int page, int action, int target) {
            QTest::newRow(name) << page << action << target;
        };
        row("contacts: volume", HomeShell::ContactsPage, HomeShell::VolumeAction,
            HomeShell::AudioSettingsPage);
        row("contacts: settings", HomeShell::ContactsPage, HomeShell::SettingsAction,
            HomeShell::CallOptionsPage);
        row("contacts: create", HomeShell::ContactsPage, HomeShell::CreateContactAction,
            HomeShell::CreateContactPage);
        row("contacts: import", HomeShell::ContactsPage, HomeShell::BulkImportAction,
            HomeShell::BulkImportPage);
        row("contacts: edit", HomeShell::ContactsPage, HomeShell::EditContactAction,
            HomeShell::EditContactPage);
        // Pairs expected to lead nowhere are listed too, so an action that gains a target by
        // accident is noticed.
        row("contacts: no back", HomeShell::ContactsPage, HomeShell::BackAction, none);
        row("dialer: volume", HomeShell::DialerPage, HomeShell::VolumeAction, HomeShell::AudioSettingsPage);
        row("dialer: add", HomeShell::DialerPage, HomeShell::AddContactAction, HomeShell::CreateContactPage);
        row("dialer: settings", HomeShell::DialerPage, HomeShell::SettingsAction, HomeShell::CallOptionsPage);
        row("dialer: no edit", HomeShell::DialerPage, HomeShell::EditContactAction, none);
        // Adding from the history opens a different page than adding from the dialer, which leads
        // to CreateContactPage. The difference decides where Back returns to.
        row("history: add", HomeShell::HistoryPage, HomeShell::AddContactAction,
            HomeShell::CreateContactForNumberPage);
        row("history: settings", HomeShell::HistoryPage, HomeShell::SettingsAction,
            HomeShell::CallOptionsPage);
        row("create: back", HomeShell::CreateContactPage, HomeShell::BackAction, HomeShell::ContactsPage);
        row("create: volume", HomeShell::CreateContactPage, HomeShell::VolumeAction,
            HomeShell::AudioSettingsPage);
        row("create: no settings", HomeShell::CreateContactPage, HomeShell::SettingsAction, none);
        row("import: settings", HomeShell::BulkImportPage, HomeShell::SettingsAction,
            HomeShell::CallOptionsPage);
        row("import: no back", HomeShell::BulkImportPage, HomeShell::BackAction, none);
        row("audio: settings", HomeShell::AudioSettingsPage, HomeShell::SettingsAction,
            HomeShell::CallOptionsPage);
        // The volume action opens this very page elsewhere, so on the page itself it has no
        // target. Settings on the options page behaves alike.
        row("audio: volume leads nowhere", HomeShell::AudioSettingsPage, HomeShell::VolumeAction, none);
        row("edit: back", HomeShell::EditContactPage, HomeShell::BackAction, HomeShell::ContactsPage);
        row("edit: no volume", HomeShell::EditContactPage, HomeShell::VolumeAction, none);
        // Back returns to the history here, while the create and edit pages return to the
        // contacts.
        row("history number: back", HomeShell::CreateContactForNumberPage, HomeShell::BackAction,
            HomeShell::HistoryPage);
        row("options: volume", HomeShell::CallOptionsPage, HomeShell::VolumeAction,
            HomeShell::AudioSettingsPage);
        row("options: settings leads nowhere", HomeShell::CallOptionsPage, HomeShell::SettingsAction, none);
    }

    // Each row is checked twice: once against the static table and once through a live shell, so
    // the two cannot drift apart unnoticed.
    void actions() {
        QFETCH(int, page);
        QFETCH(int, action);
        QFETCH(int, target);
        QCOMPARE(HomeShell::target(page, action), target);

        HomeShell shell;
        shell.changeActivePage(page);
        // Read back after the switch, as this is the page that must still be shown when there is
        // no target. For import with Back, target is -1 and the import page stays; for create with
        // Back, the contacts page appears.
        const int before = shell.activePage();
        shell.act(action);
        QCOMPARE(shell.activePage(), target < 0 ? before : target);
    }

    // An empty "dialled" value means that no dial request may be sent at all, not that one is sent
    // with an empty number.
    void dialButton_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("dialled");
        QTest::addColumn<int>("shownAfter");
        QTest::newRow("dialer, number") << int(HomeShell::DialerPage) << "901"
                                        << "901" << int(HomeShell::DialerPage);
        // Only the outer spaces are trimmed. The dash and the star inside reach the dial request
        // unchanged.
        QTest::newRow("dialer, spaces around") << int(HomeShell::DialerPage) << " 12-3* "
                                               << "12-3*" << int(HomeShell::DialerPage);
        QTest::newRow("dialer, empty") << int(HomeShell::DialerPage) << ""
                                       << "" << int(HomeShell::DialerPage);
        // Trimming happens before the check for an empty number: two spaces leave nothing to dial.
        QTest::newRow("dialer, only spaces") << int(HomeShell::DialerPage) << "  "
                                             << "" << int(HomeShell::DialerPage);
        // Away from the dialer the button only brings the dialer up. The number is not dialled,
        // even though one is given.
        QTest::newRow("contacts, number") << int(HomeShell::ContactsPage) << "901"
                                          << "" << int(HomeShell::DialerPage);
        QTest::newRow("history, number") << int(HomeShell::HistoryPage) << "901"
                                         << "" << int(HomeShell::DialerPage);
        QTest::newRow("options, empty") << int(HomeShell::CallOptionsPage) << ""
                                        << "" << int(HomeShell::DialerPage);
    }

    void dialButton() {
        QFETCH(int, page);
        QFETCH(QString, number);
        QFETCH(QString, dialled);
        QFETCH(int, shownAfter);
        HomeShell shell;
        shell.changeActivePage(page);
        QSignalSpy dials(&shell, &HomeShell::dialRequested);
        shell.pressDialButton(number);
        QCOMPARE(shell.activePage(), shownAfter);
        // Counting the signals catches both a missing request and a doubled one.
        QCOMPARE(dials.size(), dialled.isEmpty() ? 0 : 1);
        // When nothing is to be dialled the spy is empty, and first() must not be called on an
        // empty list.
        if (!dials.isEmpty())
            QCOMPARE(dials.first().first().toString(), dialled);
    }

    void switchingAnnouncesOnlyChanges() {
        HomeShell shell;
        QSignalSpy changes(&shell, &HomeShell::activePageChanged);
        // The dialer is already the starting page, so asking for it again is no change.
        shell.changeActivePage(HomeShell::DialerPage);
        // 42 is not a page. The request is ignored without a signal, and the target lookup below
        // answers -1 for it.
        shell.changeActivePage(42);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(HomeShell::target(42, HomeShell::VolumeAction), -1);
        shell.changeActivePage(HomeShell::HistoryPage);
        QCOMPARE(changes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(HomeShellTest)

#include "tst_homeshell.moc"
