/*
 * Feeds the call history and the contact list from the local store and the user service.
 * setContact() gets a book, from the service's answer or the cache, and showBook() hands it to
 * both models and announces it. Books are shared and numbered, so that a late one cannot replace a
 * newer one. Until the first is shown, the history finds its names in the store.
 */
#include "homecontroller.h"

#include "core/preferences.h"
#include "core/whenfinished.h"

#include <QJSEngine>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <malloc.h>
#include <memory>
#include <utility>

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
    const qint64 code = status.toLongLong(&isNumber);
    // Before the first refresh has settled the names are looked up in the cache, number by number: a
    // company's cache is too long to read whole while the first page waits.
    LocalStore* store = &m_store;
    m_callHistory.setContactNames(m_bookShown ? ContactNames(m_book)
                                              : ContactNames([store](const QString& number) {
                                                    return store->contactWithNumber(number);
                                                }));
    // A status that does not convert to a number, an invalid QVariant included, asks the store
    // without a status.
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
    // Never stored counts as on, as it does in CallOptions::open().
    const bool on = Preferences::instance().callWaiting().value_or(true);
    if (m_callWaiting == on)
        return;
    m_callWaiting = on;
    emit callWaitingChanged();
}

void HomeController::reloadDnd() {
    connection()->reloadDnd();
}

QVariantList HomeController::contactListForQml() const {
    QVariantList list;
    list.reserve(m_book->size());
    for (const Contact& contact : contactList())
        list.append(contact.toJson().toVariantMap());
    return list;
}

void HomeController::refreshContacts() {
    setContact();
}

void HomeController::showBook(SharedContactBook book) {
    SharedContactBook previous = std::exchange(m_book, std::move(book));
    // Both models have the new book before the signal goes out, so a listener that reads them
    // finds the same contacts as in contactList().
    m_contacts.setBook(m_book);
    m_callHistory.setContactNames(ContactNames(m_book));
    emit contactListChanged();
    // Freeing a company's address book takes longer than a frame; nobody else holds the previous one now.
    // What the refresh had in use meanwhile (the answer, its parse, the previous book) goes back to the
    // system rather than staying resident as free heap.
    QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable {
        previous.reset();
        malloc_trim(0);
    });
}

QFuture<void> HomeController::setContact() {
    using Fetched = std::optional<SharedContactBook>;
    // Shared because the callbacks below are copied and outlive this call, while a QPromise can
    // only be moved. The future finishes once the book has been shown or passed over, or with the
    // second failure.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const auto settle = [this, done](const Fetched& fetched) {
        // contactsList has already put a fetched list into the cache, replacing what was there.
        QFuture<SharedContactBook> book =
            fetched ? QtFuture::makeReadyFuture(*fetched)
                    : m_store.loadContacts().then(QtFuture::Launch::Async, [](const QList<Contact>& list) {
                          return SharedContactBook(std::make_shared<const ContactBook>(list));
                      });
        // The number is taken when the service has answered, not when setContact() was called. If
        // book 1 is still loading from the cache when book 2 is shown, m_bookShown is 2; book 1
        // then fails 1 > 2 and is dropped, yet its future still finishes.
        const quint64 asked = ++m_booksAsked;
        book.then([this, done, asked](SharedContactBook book) {
            // The continuation may run on a pool thread. Queueing to this object's thread keeps
            // m_bookShown, m_book and the models on one thread.
            QMetaObject::invokeMethod(
                this,
                [this, done, asked, book = std::move(book)] {
                    if (asked > m_bookShown) {
                        m_bookShown = asked;
                        showBook(book);
                    }
                    done->finish();
                },
                Qt::QueuedConnection);
        });
    };
    const auto attempt = [this](auto onFetched, auto onFailure) {
        whenFinished(m_userService().contactsList(), this, [onFetched, onFailure](QFuture<Fetched> call) {
            try {
                // result() rethrows what the call threw. Anything but a ServiceFailure is wrapped
                // in one, so that onFailure has a single type to handle.
                onFetched(call.result());
            } catch (const ServiceFailure& failure) {
                onFailure(failure);
            } catch (...) {
                onFailure(
                    ServiceFailure(ServiceFailure::Kind::Other, QStringLiteral("The contacts call failed.")));
            }
        });
    };
    // A first failure leads to one more attempt; a second goes to the caller and leaves the shown
    // book as it is. The cache is read only when the service answers without a list.
    attempt(settle, [attempt, settle, done](const ServiceFailure&) {
        attempt(settle, [done](const ServiceFailure& failure) {
            // The exception has to be set before finish(), as a finished promise takes no more
            // results.
            done->setException(failure);
            done->finish();
        });
    });
    return done->future();
}

} // namespace merovox
