#pragma once

#include "account/userservice.h"
#include "contacts/contactlistmodel.h"
#include "core/contact.h"
#include "core/localstore.h"
#include "core/mycall.h"
#include "history/callhistorymodel.h"
#include "phone/connectionindicator.h"
#include "phone/ringtoneplayer.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace merovox {

// The application-wide state that the screens watch. It stays a thin facade: the listing rules belong to
// LocalStore, the presentation to the models it exposes.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(merovox::CallHistoryModel* callHistory READ callHistory CONSTANT)
    Q_PROPERTY(bool haveMissCall READ haveMissCall WRITE setHaveMissCall NOTIFY haveMissCallChanged)
    Q_PROPERTY(QVariantList contactList READ contactListForQml NOTIFY contactListChanged)
    Q_PROPERTY(merovox::ContactListModel* contacts READ contacts CONSTANT)
    // Whether the agent is believed usable (isConnection) and the do-not-disturb choice the strip shows.
    Q_PROPERTY(merovox::ConnectionIndicator* connection READ connection CONSTANT)
    // The one player of the ringtone, the call-waiting tone and the ringtone preview.
    Q_PROPERTY(merovox::RingtonePlayer* ringtonePlayer READ ringtonePlayer CONSTANT)
    // Whether a call that comes during a call may wait; off only when stored off.
    Q_PROPERTY(bool callWaiting READ callWaiting NOTIFY callWaitingChanged)

public:
    // `owner` names the signed-in member whose contacts may be edited; without it none may.
    explicit HomeController(LocalStore& store, ContactListModel::OwnerLookup owner = {},
                            QObject* parent = nullptr);

    // The one instance of the process, over LocalStore::instance(); QML gets the same one.
    static HomeController& instance();
    static HomeController* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    CallHistoryModel* callHistory() { return &m_callHistory; }
    ConnectionIndicator* connection() { return &ConnectionIndicator::instance(); }
    bool haveMissCall() const { return m_haveMissCall; }
    RingtonePlayer* ringtonePlayer() { return &m_ringtonePlayer; }
    bool callWaiting() const { return m_callWaiting; }

    // Copies the stored call-waiting choice ("callwaiting", on when never stored).
    Q_INVOKABLE void reloadCallWaiting();
    // Copies the stored do-not-disturb choice into the connection indicator.
    Q_INVOKABLE void reloadDnd();

    // Lists the history again, only the entries with `status` when it is a number.
    Q_INVOKABLE void getCalls(const QVariant& status = QVariant());
    // Records a call and lists the whole history again, whatever filter was chosen.
    void addCall(const MyCall& call);
    void setHaveMissCall(bool flag);

    QList<Contact> contactList() const { return m_book->contacts(); }
    qsizetype contactCount() const { return m_book->size(); }
    QVariantList contactListForQml() const;
    // Refreshes the contacts from the account service, trying twice when a call fails; falls back to the
    // cached contacts when the service refuses. Fails only when both calls fail, changing nothing. The
    // list is made ready for the screens in the background; when refreshes overlap, the one asked for
    // last that has settled is shown.
    QFuture<void> setContact();
    // setContact for the pages, which do not wait for it.
    Q_INVOKABLE void refreshContacts();
    // The contacts page's list with its search.
    ContactListModel* contacts() { return &m_contacts; }
    // How setContact makes its account API client; by default as every caller does, from the stored user.
    void setUserServiceFactory(std::function<UserService()> factory) { m_userService = std::move(factory); }

signals:
    void haveMissCallChanged();
    void contactListChanged();
    void callWaitingChanged();

private:
    LocalStore& m_store;
    CallHistoryModel m_callHistory;
    void showBook(SharedContactBook book);

    bool m_haveMissCall = false;
    SharedContactBook m_book = std::make_shared<const ContactBook>();
    // Refreshes numbered as they settle, and the number of the one whose list is shown (0: none yet).
    quint64 m_booksAsked = 0;
    quint64 m_bookShown = 0;
    ContactListModel m_contacts;
    std::function<UserService()> m_userService = [] { return UserService(); };
    RingtonePlayer m_ringtonePlayer;
    bool m_callWaiting = false;
};

} // namespace merovox
