#pragma once

#include "callhistorygroups.h"
#include "contact.h"
#include "contactbatches.h"
#include "instant.h"
#include "mycall.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

namespace merovox {

// The local box store: the call history, which exists only on this computer, and the cache of the company
// contacts. Both boxes are tables of one SQLite file whose integer keys follow the order of appending (a
// new key is above every key ever used). The history listing rules live here: 90-day retention, the
// signed-in account's view, newest first, the status filter and the day labels.
//
// The contact cache can also be read and written in the background, on a connection of its own in a
// thread of the store's: a company's address book is too long to read or write between two frames. The
// background operations run one after another in the order they were asked for.
class LocalStore {
public:
    using Clock = std::function<Instant()>;
    // The signed-in account's member id, or none when nobody is signed in.
    using OwnerLookup = std::function<std::optional<qint64>()>;

    static constexpr int kRetentionDays = 90;

    // The process's store; install() names it at start-up, before anything asks for it.
    static LocalStore& instance();
    static void install(LocalStore* store);
    // "<application data>/userprofile/appdata"
    static QString defaultFolder();

    explicit LocalStore(OwnerLookup owner, Clock clock = currentInstant);
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Opens the boxes "call_history" and then "contact" in `folder`, creating what is missing. Operations
    // before a successful open do nothing and list nothing.
    bool open(const QString& folder, QString* error = nullptr);
    bool isOpen() const { return m_open; }
    void close();

    void addCall(const MyCall& call);
    QList<Contact> contacts() const;
    // The first cached contact whose phone number is exactly `phoneNumber`, without reading the others.
    std::optional<Contact> contactWithNumber(const QString& phoneNumber) const;
    // Replaces the whole cache with `contacts`, in their order.
    void addContacts(const QList<Contact>& contacts);
    // contacts() in the background.
    QFuture<QList<Contact>> loadContacts();
    // Replaces the whole cache, in the background, with the list that `batches` hands over: each batch is
    // written as it comes, and the new list takes the old one's place only when the batches made a whole
    // list; until then every read sees the cache as it was. The batches are read to their end also where
    // nothing can be written. The write has finished, and is seen by every read, when the future finishes.
    QFuture<void> replaceContacts(std::shared_ptr<ContactBatches> batches);

    // The signed-in account's history grouped by day, optionally only the entries with `status`. Deletes
    // the account's entries older than 90 whole days on the way; other accounts' entries are never touched.
    CallHistoryGroups getAllCallHistory(std::optional<qint64> status = std::nullopt);

private:
    void purgeExpiredCalls(const QString& owner);
    QString backgroundConnectionName();

    OwnerLookup m_owner;
    Clock m_clock;
    QString m_connectionName;
    QString m_fileName;
    bool m_open = false;
    QThreadPool m_background;
};

} // namespace merovox
