/*
 * Keeps companies, members, sessions, contacts and push registrations in one SQLite database.
 * Operations on a running store hold the mutex from start to finish and copy rows into plain
 * structs, so no statement outlives its call. The constructor sets up and fills a new database
 * without the mutex, as no other thread can hold the object yet. Rows are read by column position,
 * which ties each SELECT to the order its reader expects.
 */
#include "store.h"

#include "credentials.h"

#include <QUuid>

namespace merovox::accountservice {
namespace {

// The version row is what Kamailio's database modules check before they use the subscriber table.
// NOCASE on email makes both uniqueness and lookups ignore ASCII case. In contacts, shared is 0
// for an entry only its owner sees, 1 for one the whole company sees, and 3 for the entries seeded
// for the members themselves. The integer primary keys are SQLite row ids, which is why
// lastInsertId() can return them.
constexpr char kSchema[] = R"sql(
CREATE TABLE version(table_name TEXT NOT NULL UNIQUE, table_version INTEGER NOT NULL DEFAULT 0);
CREATE TABLE subscriber(id INTEGER PRIMARY KEY, username TEXT NOT NULL DEFAULT '', domain TEXT NOT NULL DEFAULT '',
                        password TEXT NOT NULL DEFAULT '', ha1 TEXT NOT NULL DEFAULT '',
                        ha1b TEXT NOT NULL DEFAULT '', UNIQUE(username, domain));
INSERT INTO version(table_name, table_version) VALUES ('subscriber', 7);
CREATE TABLE companies(id INTEGER PRIMARY KEY, name TEXT NOT NULL, realm TEXT NOT NULL UNIQUE,
                       kz_company_uuid TEXT NOT NULL UNIQUE, server_id INTEGER NOT NULL, lang TEXT NOT NULL);
CREATE TABLE members(id INTEGER PRIMARY KEY, company_id INTEGER NOT NULL REFERENCES companies(id),
                     email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
                     first_name TEXT NOT NULL, last_name TEXT NOT NULL,
                     subscriber_id INTEGER NOT NULL REFERENCES subscriber(id),
                     kz_device_uuid TEXT NOT NULL UNIQUE);
CREATE TABLE sessions(token_hash TEXT PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
                      expires_at INTEGER NOT NULL);
CREATE TABLE contacts(id INTEGER PRIMARY KEY, company_id INTEGER NOT NULL REFERENCES companies(id),
                      owner_id INTEGER NOT NULL REFERENCES members(id), first_name TEXT NOT NULL,
                      last_name TEXT NOT NULL, company_name TEXT NOT NULL, phone_number TEXT NOT NULL,
                      shared INTEGER NOT NULL CHECK (shared IN (0, 1, 3)));
CREATE INDEX contacts_by_company ON contacts(company_id, shared, owner_id);
CREATE TABLE push_registrations(member_id INTEGER PRIMARY KEY REFERENCES members(id), fcm_token TEXT NOT NULL,
                                user_agent TEXT NOT NULL, updated_at INTEGER NOT NULL);
)sql";

// Stops after the joins so that callers can append WHERE or ORDER BY. Columns 0 to 12 must keep
// the order that readMember uses.
constexpr char kMemberColumns[] = R"sql(
SELECT m.id, m.company_id, m.email, m.password_hash, m.first_name, m.last_name, s.username, m.kz_device_uuid,
       c.name, c.realm, c.kz_company_uuid, c.server_id, c.lang
FROM members m JOIN companies c ON c.id = m.company_id JOIN subscriber s ON s.id = m.subscriber_id
)sql";

// The values fill Member by position, so a change to its field order, to this list or to
// kMemberColumns has to be made in all three.
Member readMember(const Statement& row) {
    return Member{row.integer(0), row.integer(1),  row.text(2), row.text(3), row.text(4),
                  row.text(5),    row.text(6),     row.text(7), row.text(8), row.text(9),
                  row.text(10),   row.integer(11), row.text(12)};
}

// Expects shared at position 4 and phone_number at 5, the reverse of their order in the table, so
// the queries name their columns and do not use SELECT *.
ContactEntry readContact(const Statement& row) {
    return ContactEntry{row.integer(0),      row.text(1), row.text(2),   row.text(3),
                        int(row.integer(4)), row.text(5), row.integer(6)};
}

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The members table is the sign that a database is set up. Schema and demo data go in under one
// transaction, so an interrupted first start leaves no such table and the next start begins again.
// On an existing database demoPassword has no effect.
Store::Store(const QString& path, const QString& demoPassword)
    : m_db(path) {
    auto probe = m_db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'members'");
    // count(*) always yields one row, so the result of step() needs no test.
    probe.step();
    if (probe.integer(0) == 0) {
        Transaction transaction(m_db);
        createSchema();
        seedDemo(demoPassword);
        transaction.commit();
    }
}

void Store::createSchema() {
    m_db.execute(kSchema);
}

// Writes the PBX's subscriber row first because the member row refers to its id. The digests and
// the sign-in hash all need the plain password, so they are made together here, and the
// subscriber's password column stays empty. The digests also cover user name and realm: changing
// either one later means computing them anew. The two inserts rely on the caller's transaction to
// stand or fall together.
qint64 Store::addMember(qint64 companyId, const QString& email, const QString& password, const QString& first,
                        const QString& last, const QString& sipUsername, const QString& realm) {
    m_db.prepare("INSERT INTO subscriber(username, domain, password, ha1, ha1b) VALUES (?, ?, '', ?, ?)",
                 {sipUsername, realm, digestHa1(sipUsername, realm, password),
                  digestHa1b(sipUsername, realm, password)})
        .step();
    // Must be read before the next insert replaces it.
    const qint64 subscriberId = m_db.lastInsertId();
    m_db.prepare(
            "INSERT INTO members(company_id, email, password_hash, first_name, last_name, subscriber_id, "
            "kz_device_uuid) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {companyId, email, hashPassword(password), first, last, subscriberId, newUuid()})
        .step();
    return m_db.lastInsertId();
}

// Creates one company whose seven members share the given password, gives each member a contact
// entry, then adds the address book.
void Store::seedDemo(const QString& password) {
    const QString company = QStringLiteral("Merovox Demo");
    const QString realm = QStringLiteral("demo.merovox.test");
    m_db.prepare(
            "INSERT INTO companies(name, realm, kz_company_uuid, server_id, lang) VALUES (?, ?, ?, 1, 'en')",
            {company, realm, newUuid()})
        .step();
    const qint64 companyId = m_db.lastInsertId();

    struct Seat {
        // Serves both as the SIP user name and as the phone number of the member's contact entry.
        const char* sip;
        const char* first;
        const char* last;
        const char* email;
    };
    const Seat seats[] = {
        {"201", "Alex", "Morgan", "alex@demo.merovox.test"},
        {"202", "Sam", "Rivera", "sam@demo.merovox.test"},
        {"203", "Kim", "Lee", "kim@demo.merovox.test"},
        {"901", "Echo", "", "echo@demo.merovox.test"},
        {"902", "Tone", "", "tone@demo.merovox.test"},
        {"903", "Desk", "", "desk@demo.merovox.test"},
        {"904", "Wideband", "", "wideband@demo.merovox.test"},
    };
    // Filled in the order of seats, so a position here is a position there.
    QList<qint64> ids;
    for (const Seat& seat : seats) {
        const qint64 id =
            addMember(companyId, QString::fromUtf8(seat.email), password, QString::fromUtf8(seat.first),
                      QString::fromUtf8(seat.last), QString::fromUtf8(seat.sip), realm);
        ids.append(id);
        // Each member owns the entry that describes them, marked 3 so that contactsFor lists it
        // ahead of the others.
        m_db.prepare("INSERT INTO contacts(company_id, owner_id, first_name, last_name, company_name, "
                     "phone_number, "
                     "shared) VALUES (?, ?, ?, ?, ?, ?, 3)",
                     {companyId, id, QString::fromUtf8(seat.first), QString::fromUtf8(seat.last), company,
                      QString::fromUtf8(seat.sip)})
            .step();
    }

    struct Entry {
        // An index into seats, not a member id: 2 is Kim Lee. Reordering seats would hand these
        // entries to other members.
        int owner;
        const char* first;
        const char* last;
        const char* company;
        const char* phone;
        int shared;
    };
    // Five entries are shared and four private. Alex, who owns two of the private ones, therefore
    // sees 7 + 5 + 2 = 14 contacts, while Sam and Kim see 13 each.
    const Entry book[] = {
        {0, "Priya", "Patel", "Northwind Traders", "+1 415 555 0142", 1},
        {0, "Jonas", "Becker", "Becker & Söhne GmbH", "+49 30 9018 2044", 1},
        {2, "Maria", "Oliveira", "Atlântico Logística", "+351 21 555 0199", 1},
        {1, "Daniel", "Okafor", "Brightline Studio", "+1 212 555 0187", 1},
        {2, "Support", "Line", "Merovox Demo", "+1 800 555 0100", 1},
        {0, "Chris", "Walker", "Walker Plumbing", "+1 646 555 0123", 0},
        {0, "Emma", "Morgan", "", "+1 917 555 0165", 0},
        {1, "Leo", "Fischer", "Fischer Consulting", "+44 20 7946 0958", 0},
        {2, "Aiko", "Tanaka", "Sakura Foods", "+81 3 5555 0134", 0},
    };
    for (const Entry& entry : book)
        m_db.prepare("INSERT INTO contacts(company_id, owner_id, first_name, last_name, company_name, "
                     "phone_number, "
                     "shared) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {companyId, ids[entry.owner], QString::fromUtf8(entry.first),
                      QString::fromUtf8(entry.last), QString::fromUtf8(entry.company),
                      QString::fromUtf8(entry.phone), entry.shared})
            .step();
}

QList<Member> Store::members() {
    std::lock_guard lock(m_mutex);
    QList<Member> result;
    // The joined SQL text is a temporary that lives until prepare() returns; SQLite has compiled
    // it by then.
    auto rows = m_db.prepare((QByteArray(kMemberColumns) + " ORDER BY m.id").constData());
    while (rows.step())
        result.append(readMember(rows));
    return result;
}

// Takes no lock itself; the callers hold it. The condition becomes part of the SQL text, so it has
// to be a fixed string, with values passed as bindings. Only the first row is read, which is
// enough because each condition in use can match one member at most.
std::optional<Member> Store::memberWhere(const char* condition, std::initializer_list<QVariant> bindings) {
    auto rows = m_db.prepare((QByteArray(kMemberColumns) + " WHERE " + condition).constData(), bindings);
    if (!rows.step())
        return std::nullopt;
    return readMember(rows);
}

std::optional<Member> Store::memberByEmail(const QString& email) {
    std::lock_guard lock(m_mutex);
    // Only surrounding spaces are removed here; the column's NOCASE collation takes care of case.
    return memberWhere("m.email = ?", {email.trimmed()});
}

std::optional<Member> Store::memberByToken(const QString& token, qint64 now) {
    std::lock_guard lock(m_mutex);
    // Sessions are stored under the token's hash, so the token is hashed before the lookup. A
    // session with expires_at 1000 is valid at 999 and no longer at 1000. Without a matching
    // session the subquery is NULL, which equals no id, and the result is empty.
    return memberWhere("m.id = (SELECT member_id FROM sessions WHERE token_hash = ? AND expires_at > ?)",
                       {tokenHash(token), now});
}

std::optional<Member> Store::memberByDevice(const QString& kzCompanyUuid, const QString& kzDeviceUuid) {
    std::lock_guard lock(m_mutex);
    return memberWhere("c.kz_company_uuid = ? AND m.kz_device_uuid = ?", {kzCompanyUuid, kzDeviceUuid});
}

// Returns the plain token, which cannot be recovered later because only its hash is stored. A
// member's other sessions stay open. Time is in seconds: opened at 1000 with a lifetime of 86400,
// a session ends at 87400.
QString Store::openSession(qint64 memberId, qint64 now, qint64 lifetimeSeconds) {
    std::lock_guard lock(m_mutex);
    const QString token = newAccessToken();
    // The exact opposite of the test in memberByToken, so this removes only sessions that no
    // longer sign anyone in.
    m_db.prepare("DELETE FROM sessions WHERE expires_at <= ?", {now}).step();
    m_db.prepare("INSERT INTO sessions(token_hash, member_id, expires_at) VALUES (?, ?, ?)",
                 {tokenHash(token), memberId, now + lifetimeSeconds})
        .step();
    return token;
}

void Store::expireAllSessions() {
    std::lock_guard lock(m_mutex);
    m_db.execute("DELETE FROM sessions");
}

QList<ContactEntry> Store::contactsFor(const Member& member) {
    std::lock_guard lock(m_mutex);
    QList<ContactEntry> result;
    // Selects the company's shared entries plus the member's own private ones. The comparison
    // shared = 3 is 1 or 0 in SQLite, so sorting it downwards puts the members' entries first; id
    // settles equal names and keeps the order steady between calls.
    auto rows =
        m_db.prepare("SELECT id, first_name, last_name, company_name, shared, phone_number, owner_id "
                     "FROM contacts WHERE company_id = ? AND (shared <> 0 OR owner_id = ?) "
                     "ORDER BY shared = 3 DESC, first_name COLLATE NOCASE, last_name COLLATE NOCASE, id",
                     {member.companyId, member.id});
    while (rows.step())
        result.append(readContact(rows));
    return result;
}

// An id that belongs to another company gives the same empty result as one that does not exist.
// The entry carries ownerId and shared, for a caller that has to decide by them.
std::optional<ContactEntry> Store::contact(qint64 companyId, qint64 id) {
    std::lock_guard lock(m_mutex);
    auto rows = m_db.prepare("SELECT id, first_name, last_name, company_name, shared, phone_number, owner_id "
                             "FROM contacts WHERE company_id = ? AND id = ?",
                             {companyId, id});
    if (!rows.step())
        return std::nullopt;
    return readContact(rows);
}

// Any id or ownerId in the given entry is ignored; the returned copy carries the real ones. A
// shared value other than 0, 1 or 3 breaks the table's CHECK and throws.
ContactEntry Store::addContact(const Member& owner, const ContactEntry& entry) {
    std::lock_guard lock(m_mutex);
    m_db.prepare(
            "INSERT INTO contacts(company_id, owner_id, first_name, last_name, company_name, phone_number, "
            "shared) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {owner.companyId, owner.id, entry.firstName, entry.lastName, entry.companyName, entry.phoneNumber,
             entry.shared})
        .step();
    ContactEntry added = entry;
    // Belongs to the insert above only because the mutex is still held: the value is kept per
    // connection.
    added.id = m_db.lastInsertId();
    added.ownerId = owner.id;
    return added;
}

// Finds the row by id alone and leaves its company and owner as they were. An unknown id changes
// nothing and raises no error; deleteContact behaves the same way.
void Store::updateContact(const ContactEntry& entry) {
    std::lock_guard lock(m_mutex);
    m_db.prepare(
            "UPDATE contacts SET first_name = ?, last_name = ?, company_name = ?, phone_number = ?, shared = "
            "? "
            "WHERE id = ?",
            {entry.firstName, entry.lastName, entry.companyName, entry.phoneNumber, entry.shared, entry.id})
        .step();
}

void Store::deleteContact(qint64 id) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("DELETE FROM contacts WHERE id = ?", {id}).step();
}

// Adds all entries or none: a row that fails throws, and the transaction rolls back the ones
// before it. Nothing looks for duplicates, so importing the same list twice stores it twice.
int Store::importContacts(const Member& owner, const QList<ContactEntry>& entries) {
    std::lock_guard lock(m_mutex);
    // Declared after the lock and so destroyed before it, which keeps a rollback under the mutex.
    Transaction transaction(m_db);
    for (const ContactEntry& entry : entries)
        m_db.prepare("INSERT INTO contacts(company_id, owner_id, first_name, last_name, company_name, "
                     "phone_number, "
                     "shared) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {owner.companyId, owner.id, entry.firstName, entry.lastName, entry.companyName,
                      entry.phoneNumber, entry.shared})
            .step();
    transaction.commit();
    return int(entries.size());
}

void Store::recordPushRegistration(qint64 memberId, const QString& fcmToken, const QString& userAgent,
                                   qint64 now) {
    std::lock_guard lock(m_mutex);
    // member_id is the primary key, so each member has one registration and a newer one overwrites
    // it. In the update part, excluded names the values the insert tried to store.
    m_db.prepare("INSERT INTO push_registrations(member_id, fcm_token, user_agent, updated_at) VALUES (?, ?, "
                 "?, ?) "
                 "ON CONFLICT(member_id) DO UPDATE SET fcm_token = excluded.fcm_token, "
                 "user_agent = excluded.user_agent, updated_at = excluded.updated_at",
                 {memberId, fcmToken, userAgent, now})
        .step();
}

} // namespace merovox::accountservice
