/*
 * Keeps the call history and a cache of the address book in one SQLite file. open() prepares the
 * file and a named connection, which the synchronous methods then look up by name on the calling
 * thread. Loading and replacing the contact cache in the background runs on a pool of one thread,
 * where an operation opens a connection of its own and closes it again. A cache is replaced inside
 * one transaction, so a reader sees either the old list or the new one. Reading the history first
 * purges expired entries, then groups the rest by day. close() waits for the background work
 * before it drops the connection.
 */
#include "localstore.h"

#include "daylabeler.h"
#include "logcategories.h"
#include "owneronly.h"

#include <QDir>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace merovox {

using std::chrono::days;
using std::chrono::microseconds;

namespace {

const QString kFileName = QStringLiteral("boxes.sqlite");

// createBoxes() runs these in order at every opening and stops at the first failure, so each must
// be harmless when repeated; IF NOT EXISTS sees to that for the tables and indexes. WAL lets
// readers go on with the old contents while another connection writes.
const char* const kSchema[] = {
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = NORMAL",
    // The background connection may be writing the contact cache; a write here waits for it.
    "PRAGMA busy_timeout = 10000",
    // AUTOINCREMENT keeps every new key above all keys ever used, also after deletes.
    "CREATE TABLE IF NOT EXISTS call_history ("
    " entry_key INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id TEXT, full_name TEXT, phone_number TEXT, call_status INTEGER,"
    " time INTEGER)", // microseconds since the epoch
    // Covers the listing: one account's entries are read from the index alone, in time order.
    "CREATE INDEX IF NOT EXISTS call_history_listing"
    " ON call_history (id, time, call_status, full_name, phone_number)",
    "CREATE TABLE IF NOT EXISTS contact ("
    " entry_key INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id INTEGER, first_name TEXT, last_name TEXT, company_name TEXT, shared INTEGER, phone_number TEXT,"
    " owner_id TEXT)",
    // The dialer and the call screen look a number up while a company's address book is cached.
    "CREATE INDEX IF NOT EXISTS contact_by_number ON contact (phone_number)",
    "PRAGMA user_version = 1",
};

// An absent member becomes an invalid QVariant, which is bound as NULL, so that it reads back as
// absent and not as 0 or an empty text.
template <typename T> QVariant column(const std::optional<T>& member) {
    return member ? QVariant::fromValue(*member) : QVariant();
}

// This overload is preferred to the template for times and stores the count of microseconds as an
// integer. The SQL can then compare and sort times as plain numbers.
QVariant column(const std::optional<Instant>& time) {
    return time ? QVariant::fromValue(static_cast<qint64>(time->time_since_epoch().count())) : QVariant();
}

// NULL has to be tested first, since toString() would turn it into an empty text.
std::optional<QString> textAt(const QSqlQuery& query, int index) {
    return query.isNull(index) ? std::nullopt : std::optional(query.value(index).toString());
}

std::optional<qint64> numberAt(const QSqlQuery& query, int index) {
    return query.isNull(index) ? std::nullopt : std::optional(query.value(index).toLongLong());
}

// contactAt() reads these columns by position, so the two must change together. Callers append
// their own WHERE or ORDER BY clause.
const QString kContactColumns = QStringLiteral(
    "SELECT id, first_name, last_name, company_name, shared, phone_number, owner_id FROM contact");

Contact contactAt(const QSqlQuery& query) {
    return {numberAt(query, 0), textAt(query, 1), textAt(query, 2), textAt(query, 3),
            numberAt(query, 4), textAt(query, 5), textAt(query, 6)};
}

QList<Contact> readContacts(const QSqlDatabase& database) {
    QList<Contact> contacts;
    QSqlQuery query(database);
    // Rows are read once from first to last, so the driver need not keep those already passed.
    query.setForwardOnly(true);
    // New keys lie above all earlier ones, so key order is the order in which the contacts were
    // added. If the query fails, next() gives nothing and the list is empty.
    query.exec(kContactColumns + QStringLiteral(" ORDER BY entry_key"));
    while (query.next())
        contacts.append(contactAt(query));
    return contacts;
}

// A new contact cache written in one transaction, which readers see only once it is kept.
class CacheReplacement {
public:
    explicit CacheReplacement(QSqlDatabase database)
        : m_database(std::move(database))
        , m_query(m_database) {
        // The transaction must begin before restart() empties the table. That way the old cache
        // stays visible to other connections and can come back through a rollback.
        m_database.transaction();
        restart();
        m_query.prepare(QStringLiteral("INSERT INTO contact (id, first_name, last_name, company_name, shared,"
                                       " phone_number, owner_id) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    }

    // Drops what was added so far.
    void restart() {
        // The table is cleared whole: on the first call that removes the old cache, later also the
        // rows added in this transaction. After a failure nothing more is deleted.
        QSqlQuery deletion(m_database);
        if (m_written && !deletion.exec(QStringLiteral("DELETE FROM contact")))
            fail(deletion);
    }

    // The values are bound by position, in the column order of the INSERT. After the first failure
    // the remaining contacts are skipped, as the transaction will be rolled back anyway.
    void add(const QList<Contact>& contacts) {
        for (const Contact& contact : contacts) {
            if (!m_written)
                return;
            m_query.addBindValue(column(contact.id));
            m_query.addBindValue(column(contact.first_name));
            m_query.addBindValue(column(contact.last_name));
            m_query.addBindValue(column(contact.company_name));
            m_query.addBindValue(column(contact.shared));
            m_query.addBindValue(column(contact.phone_number));
            m_query.addBindValue(column(contact.owner_id));
            if (!m_query.exec())
                fail(m_query);
        }
    }

    // Every use must end here, as nothing else closes the transaction. A failed write or `keep`
    // being false rolls back and leaves the previous cache as it was.
    void finish(bool keep) {
        if (m_written && keep) {
            m_database.commit();
            return;
        }
        m_database.rollback();
    }

private:
    void fail(const QSqlQuery& query) {
        // One failure spoils the whole replacement; restart() does not set this back to true.
        m_written = false;
        qCWarning(lcCore).noquote() << "The contact cache cannot be written:" << query.lastError().text();
    }

    QSqlDatabase m_database;
    QSqlQuery m_query;
    bool m_written = true;
};

// The table is emptied first, so `contacts` take the place of the cache and are not added to it.
// An empty list leaves an empty cache.
void writeContacts(QSqlDatabase database, const QList<Contact>& contacts) {
    CacheReplacement replacement(std::move(database));
    replacement.add(contacts);
    replacement.finish(true);
}

void writeContacts(QSqlDatabase database, ContactBatches& batches) {
    CacheReplacement replacement(std::move(database));
    // With batches A, B and then C marked fromStart, only C remains. The loop goes on to the end
    // even after a failed write, because whole() has a meaning only once next() has given none.
    while (std::optional<ContactBatches::Batch> batch = batches.next()) {
        if (batch->fromStart)
            replacement.restart();
        replacement.add(batch->contacts);
    }
    // A list that broke off is rolled back, so that an incomplete address book does not replace a
    // complete one.
    replacement.finish(batches.whole());
}

// Runs `work` with a connection of the calling thread to the boxes' file, closed again afterwards.
template <typename Work> auto withOwnConnection(const QString& fileName, const QString& name, Work work) {
    // `closing` is declared before `database` and so destroyed after it. Qt wants no handle to a
    // connection left when removeDatabase() is called.
    struct Closing {
        QString name;
        ~Closing() { QSqlDatabase::removeDatabase(name); }
    } closing{name};
    // Qt ties a connection to the thread that made it, so the worker cannot borrow the store's
    // own. The name must be unused, as adding a connection under an existing name replaces that
    // one.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(fileName);
    // `work` runs even if the file did not open. Its queries then fail: a read gives an empty
    // list, and a write still takes its batches to the end.
    if (!database.open())
        qCWarning(lcCore).noquote() << "The local store cannot be opened:" << database.lastError().text();
    // The timeout belongs to a connection and not to the file, so the one set in kSchema does not
    // reach this connection.
    QSqlQuery(database).exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
    return work(std::move(database));
}

// Opens the file under `connectionName` and creates the boxes that are missing; gives the reason on failure.
QString createBoxes(const QString& connectionName, const QString& fileName) {
    // The file exists before SQLite opens it, private to its user, so that the journal, WAL and
    // shared-memory files SQLite makes beside it take the same mode; those of an earlier run are tightened.
    QString modeError;
    // The first failure ends the chain, so modeError keeps its reason. It is logged, and the
    // opening goes on.
    bool privateFiles = OwnerOnly::makeFile(fileName, &modeError);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        privateFiles = privateFiles && OwnerOnly::tighten(fileName + QLatin1String(suffix), &modeError);
    if (!privateFiles)
        qCWarning(lcCore).noquote() << "The local store is not private to its user:" << modeError;
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(fileName);
    if (!database.open())
        return database.lastError().text();
    QSqlQuery query(database);
    for (const char* statement : kSchema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            const QString cause = query.lastError().text();
            // The statement has to be finished before the connection is closed. open() removes the
            // connection by name afterwards, when the handles of this function are gone.
            query.finish();
            database.close();
            return cause;
        }
    }
    return {};
}

// The conversion from days to microseconds is exact, so the cutoffs can be subtracted directly
// from an Instant.
microseconds wholeDays(int count) {
    return days(count);
}

// The pointer does not own the store: whoever installs one keeps it alive while instance() is in
// use.
LocalStore* g_installed = nullptr;

} // namespace

LocalStore& LocalStore::instance() {
    // install() must have come first. Q_ASSERT_X checks this in debug builds only.
    Q_ASSERT_X(g_installed, "LocalStore::instance", "no store installed");
    return *g_installed;
}

void LocalStore::install(LocalStore* store) {
    g_installed = store;
}

QString LocalStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/userprofile/appdata");
}

LocalStore::LocalStore(OwnerLookup owner, Clock clock)
    : m_owner(std::move(owner))
    , m_clock(std::move(clock)) {
    // Connection names are shared by the whole process, so a counter gives every store its own;
    // the first is "merovox-boxes-1".
    static std::atomic_int instances = 0;
    m_connectionName = QStringLiteral("merovox-boxes-%1").arg(++instances);
    // With one thread the background operations run one after another, so a load started after a
    // replacement reads what that replacement left.
    m_background.setMaxThreadCount(1);
}

LocalStore::~LocalStore() {
    close();
}

void LocalStore::close() {
    // A second call does nothing, so the destructor can call this after an explicit close().
    if (!m_open)
        return;
    m_open = false;
    // Started work is waited for, which includes reading a replacement's batches to their end.
    m_background.waitForDone();
    // The `false` keeps Qt from opening the connection just to close it. The temporary handle is
    // gone by the next line, as removeDatabase() needs.
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool LocalStore::open(const QString& folder, QString* error) {
    // A store that is already open stays with its file, even if another folder is given.
    if (m_open)
        return true;
    QString cause;
    m_fileName = QDir(folder).filePath(kFileName);
    if (OwnerOnly::makeFolder(folder, &cause))
        cause = createBoxes(m_connectionName, m_fileName);
    // An empty cause stands for success, so the steps above must leave a reason when they fail.
    m_open = cause.isEmpty();
    if (!m_open) {
        // Removing the name lets a later open() start afresh. It does nothing if the folder failed
        // and no connection was added.
        QSqlDatabase::removeDatabase(m_connectionName);
        qCWarning(lcCore).noquote() << "The local store cannot be opened:" << cause;
        if (error)
            *error = cause;
    }
    return m_open;
}

void LocalStore::addCall(const MyCall& call) {
    if (!m_open)
        return;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral(
        "INSERT INTO call_history (id, full_name, phone_number, call_status, time) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(column(call.id));
    query.addBindValue(column(call.full_name));
    query.addBindValue(column(call.phone_number));
    query.addBindValue(column(call.call_status));
    // An entry without a time is stored with NULL. SQL comparisons with NULL do not hold, so
    // neither the listing nor the purge picks it up.
    query.addBindValue(column(call.time));
    if (!query.exec())
        qCWarning(lcCore).noquote() << "A call-history entry cannot be written:" << query.lastError().text();
}

QList<Contact> LocalStore::contacts() const {
    if (!m_open)
        return {};
    return readContacts(QSqlDatabase::database(m_connectionName, false));
}

std::optional<Contact> LocalStore::contactWithNumber(const QString& phoneNumber) const {
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // Several contacts may share a number; the lowest key gives the one stored first, the same
    // choice as ContactBook::nameFor() makes. The comparison is exact, without any reformatting of
    // the number.
    query.prepare(kContactColumns + QStringLiteral(" WHERE phone_number = ? ORDER BY entry_key LIMIT 1"));
    query.addBindValue(phoneNumber);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return contactAt(query);
}

// Runs on the calling thread and replaces the cache, as writeContacts() empties the table first.
void LocalStore::addContacts(const QList<Contact>& contacts) {
    if (m_open)
        writeContacts(QSqlDatabase::database(m_connectionName, false), contacts);
}

QString LocalStore::backgroundConnectionName() {
    // A number per operation keeps names apart, as in "merovox-boxes-1-background-1".
    static std::atomic_int operations = 0;
    return m_connectionName + QStringLiteral("-background-%1").arg(++operations);
}

QFuture<QList<Contact>> LocalStore::loadContacts() {
    if (!m_open)
        return QtFuture::makeReadyFuture<QList<Contact>>(QList<Contact>());
    // The file name and connection name are copied into the task, so it does not reach back into
    // the store.
    return QtConcurrent::run(&m_background, [fileName = m_fileName, name = backgroundConnectionName()] {
        return withOwnConnection(fileName, name, readContacts);
    });
}

QFuture<void> LocalStore::replaceContacts(std::shared_ptr<ContactBatches> batches) {
    if (!m_open) {
        // Without an open file the batches are still taken to the end, as they are when there is a
        // store to write to.
        return QtConcurrent::run(&m_background, [batches] {
            while (batches->next()) {
            }
        });
    }
    // The task's copy of the shared pointer keeps the batches alive until the last one is written.
    return QtConcurrent::run(&m_background,
                             [fileName = m_fileName, name = backgroundConnectionName(), batches] {
                                 withOwnConnection(fileName, name, [&batches](QSqlDatabase database) {
                                     writeContacts(std::move(database), *batches);
                                 });
                             });
}

void LocalStore::purgeExpiredCalls(const QString& owner) {
    // Whole days of age, rounded towards zero, above 90: at least 91 full days old.
    const Instant oldestKept = m_clock() - wholeDays(kRetentionDays + 1);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // An entry exactly at the cutoff goes too, hence <=. The caller has already checked that the
    // store is open.
    query.prepare(QStringLiteral("DELETE FROM call_history WHERE id = ? AND time <= ?"));
    query.addBindValue(owner);
    query.addBindValue(static_cast<qint64>(oldestKept.time_since_epoch().count()));
    if (!query.exec())
        qCWarning(lcCore).noquote() << "Expired call-history entries cannot be deleted:"
                                    << query.lastError().text();
}

CallHistoryGroups LocalStore::getAllCallHistory(std::optional<qint64> status) {
    CallHistoryGroups groups;
    const auto memberId = m_owner();
    // Entries are kept per owner, so without one there is nothing to list, and nothing is purged
    // either.
    if (!m_open || !memberId)
        return groups;
    const QString owner = QString::number(*memberId);
    purgeExpiredCalls(owner);

    // Listed: less than 90 whole days old. An entry of exactly 90 whole days is neither listed nor purged.
    const Instant newestExcluded = m_clock() - wholeDays(kRetentionDays);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // The placeholders are bound in the order owner, cutoff, status, with the status last because
    // its clause is optional. Newest first is the order that DayLabeler expects.
    query.prepare(QStringLiteral("SELECT full_name, phone_number, call_status, time FROM call_history"
                                 " WHERE id = ? AND time > ?%1 ORDER BY time DESC")
                      .arg(status ? QStringLiteral(" AND call_status = ?") : QString()));
    query.addBindValue(owner);
    query.addBindValue(static_cast<qint64>(newestExcluded.time_since_epoch().count()));
    if (status)
        query.addBindValue(*status);
    if (!query.exec()) {
        qCWarning(lcCore).noquote() << "The call history cannot be read:" << query.lastError().text();
        return groups;
    }

    // Today's date is taken once, so that all labels of a listing refer to the same day even if
    // midnight passes meanwhile.
    DayLabeler labeler(localDate(m_clock()));
    QHash<QString, qsizetype> groupOfLabel;
    CallHistoryDay* current = nullptr;
    while (query.next()) {
        const Instant time{microseconds(query.value(3).toLongLong())};
        const QString& label = labeler.labelFor(time);
        // Neighbouring entries mostly share a day, so the lookup is needed only when the label
        // changes. A label met before leads back to its group, which keeps one group per label.
        if (!current || current->label != label) {
            const auto found = groupOfLabel.constFind(label);
            if (found != groupOfLabel.constEnd()) {
                current = &groups[*found];
            } else {
                // The size before the insertion is the new group's index: today's entries get 0,
                // yesterday's 1. Indexes stay good when the list grows and moves its elements,
                // while `current` is set anew right after.
                groupOfLabel.insert(label, groups.size());
                current = &groups.emplace_back(CallHistoryDay{label, {}});
            }
        }
        // The time is known to be present, since the WHERE clause leaves out rows where it is
        // NULL.
        current->calls.append(MyCall{owner, textAt(query, 0), textAt(query, 1), numberAt(query, 2), time});
    }
    return groups;
}

} // namespace merovox
