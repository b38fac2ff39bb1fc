/*
 * Wraps SQLite's C interface in classes that throw when a statement fails. A Database prepares a
 * Statement with its values bound, the caller steps it and reads columns between steps, and a
 * Transaction brackets several statements on the same connection. Both refer back to their
 * Database, which must outlive them.
 */
#include "database.h"

#include <sqlite3.h>

namespace merovox::accountservice {

Database::Database(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        fail("cannot open the database");
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    execute("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL stays consistent after a crash; a demo service need not wait for the disk.
    execute("PRAGMA synchronous=NORMAL");
    // SQLite enforces REFERENCES clauses only on connections that ask for it.
    execute("PRAGMA foreign_keys=ON");
}

Database::~Database() {
    sqlite3_close(m_db);
}

void Database::fail(const char* what) const {
    throw DatabaseError(std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

void Database::execute(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("statement failed");
}

Statement Database::prepare(const char* sql, std::initializer_list<QVariant> bindings) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        fail("cannot prepare a statement");
    // Takes ownership before binding, so the statement is finalized even if a bind throws.
    Statement statement(*this, stmt);
    int index = 1;
    for (const QVariant& value : bindings) {
        int rc;
        // In Qt 6 a variant holding a null QString is not null itself, so it is bound as empty
        // text, which NOT NULL columns accept. SQLITE_TRANSIENT makes SQLite copy the text, as the
        // UTF-8 temporary dies with the call.
        if (value.isNull())
            rc = sqlite3_bind_null(stmt, index);
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
        else
            rc = sqlite3_bind_text(stmt, index, value.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            fail("cannot bind a value");
        ++index;
    }
    return statement;
}

qint64 Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

Statement::Statement(Database& db, sqlite3_stmt* stmt)
    : m_db(&db)
    , m_stmt(stmt) {}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt) {
    // Finalizing a null statement does nothing, so only the new owner frees it.
    other.m_stmt = nullptr;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db->fail("statement failed");
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
}

Transaction::Transaction(Database& db)
    : m_db(db) {
    // Takes the write lock now, so a conflict shows up here and not midway.
    m_db.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // Bypasses execute(), whose exception must not leave a destructor.
    if (!m_done)
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    m_db.execute("COMMIT");
    // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
    m_done = true;
}

} // namespace merovox::accountservice
