#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace merovox {

// The home shell's page table and its dial button. One page is shown at a time; every page is reached
// through the actions its neighbours are given, and the shell opens on the dialer.
class HomeShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int activePage READ activePage NOTIFY activePageChanged)

public:
    enum Page {
        ContactsPage,
        DialerPage,
        HistoryPage,
        CreateContactPage,
        BulkImportPage,
        AudioSettingsPage,
        EditContactPage,
        CreateContactForNumberPage,
        CallOptionsPage,
    };
    Q_ENUM(Page)

    // What a page can ask for: the app bar's two icons and the pages' own links.
    enum Action {
        VolumeAction,
        SettingsAction,
        CreateContactAction,
        BulkImportAction,
        EditContactAction,
        AddContactAction,
        BackAction,
    };
    Q_ENUM(Action)

    using QObject::QObject;

    int activePage() const { return m_activePage; }

    // The page that `action` leads to from `page`, or -1 when that page is not given the action.
    Q_INVOKABLE static int target(int page, int action);
    Q_INVOKABLE void changeActivePage(int page);
    // Follows `action` from the page shown; an action the page is not given does nothing.
    Q_INVOKABLE void act(int action);
    // On the dialer, asks to dial `number` without its surrounding white space (nothing when that leaves
    // nothing); on any other page, shows the dialer.
    Q_INVOKABLE void pressDialButton(const QString& number);

signals:
    void activePageChanged();
    void dialRequested(const QString& number);

private:
    int m_activePage = DialerPage;
};

} // namespace merovox
