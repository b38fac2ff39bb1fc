/*
 * Holds the state shared by the screens and refreshes it from the local store, the preferences and
 * the account service. One contact list feeds three places: the copy kept here, the contacts model
 * and the names shown in the call history, and they are replaced together before the change is
 * announced. The service call is asynchronous, so the old list stays in use until an answer
 * arrives.
 */
#include "homecontroller.h"

#include "core/preferences.h"
#include "core/whenfinished.h"

#include <QJSEngine>
#include <QPromise>
#include <memory>

namespace merovox {

HomeController::HomeController(LocalStore& store, ContactListModel::OwnerLookup owner, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_contacts(std::move(owner))
    , m_ringtonePlayer(Preferences::instance()) {}

HomeController& HomeController::instance() {
    static HomeController controller(LocalStore::instance(),
                                     [] { return Preferences::instance().signedInMember(); });
    return controller;
}

HomeController* HomeController::create(QQmlEngine*, QJSEngine*) {
    HomeController* controller = &instance();
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void HomeController::getCalls(const QVariant& status) {
    bool isNumber = false;
    // A value that does not convert, such as the default empty QVariant, leaves isNumber false and
    // so lists every entry; 0 is a number and does filter.
    const qint64 code = status.toLongLong(&isNumber);
    m_callHistory.setContactNames(ContactNames(m_store.contacts()));
    m_callHistory.setGroups(m_store.getAllCallHistory(isNumber ? std::optional(code) : std::nullopt));
}

void HomeController::addCall(const MyCall& call) {
    m_store.addCall(call);
    getCalls();
}

void HomeController::setHaveMissCall(bool flag) {
    if (m_haveMissCall == flag)
        return;
    m_haveMissCall = flag;
    emit haveMissCallChanged();
}

void HomeController::reloadCallWaiting() {
    const bool on = Preferences::instance().callWaiting().value_or(true);
    if (m_callWaiting == on)
        return;
    // The member starts as false, so the first reload with nothing stored turns it on and emits
    // the signal.
    m_callWaiting = on;
    emit callWaitingChanged();
}

void HomeController::reloadDnd() {
    connection()->reloadDnd();
}

QVariantList HomeController::contactListForQml() const {
    QVariantList list;
    list.reserve(m_contactList.size());
    for (const Contact& contact : m_contactList)
        list.append(contact.toJson().toVariantMap());
    return list;
}

void HomeController::refreshContacts() {
    setContact();
}

QFuture<void> HomeController::setContact() {
    using Fetched = std::optional<QList<Contact>>;
    // QPromise can only be moved, while the callbacks below are copied, so they share one promise
    // through the pointer.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // An empty optional is an answer, not a failure: the cached contacts are used and no second
    // call is made.
    const auto settle = [this, done](const Fetched& fetched) {
        // contactsList has already put a fetched list into the cache, replacing what was there.
        m_contactList = fetched ? *fetched : m_store.contacts();
        m_contacts.setContacts(m_contactList);
        m_callHistory.setContactNames(ContactNames(m_contactList));
        emit contactListChanged();
        done->finish();
    };
    const auto attempt = [this](auto onFetched, auto onFailure) {
        // result() rethrows what the call stored. Failures of another type are turned into a
        // ServiceFailure, so that the retry and the returned future deal with a single type.
        whenFinished(m_userService().contactsList(), this, [onFetched, onFailure](QFuture<Fetched> call) {
            try {
                onFetched(call.result());
            } catch (const ServiceFailure& failure) {
                onFailure(failure);
            } catch (...) {
                onFailure(
                    ServiceFailure(ServiceFailure::Kind::Other, QStringLiteral("The contacts call failed.")));
            }
        });
    };
    // The first failure is dropped and starts the second attempt; only the second failure reaches
    // the future, and the lists stay as they were.
    attempt(settle, [attempt, settle, done](const ServiceFailure&) {
        attempt(settle, [done](const ServiceFailure& failure) {
            done->setException(failure);
            done->finish();
        });
    });
    return done->future();
}

} // namespace merovox
