#pragma once

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace merovox::accountservice {

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Statement;

// One SQLite connection. Every failure throws DatabaseError.
class Database {
public:
    explicit Database(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void execute(const char* sql);
    Statement prepare(const char* sql, std::initializer_list<QVariant> bindings = {});
    qint64 lastInsertId() const;
    int changes() const;

private:
    friend class Statement;
    friend class Transaction;
    [[noreturn]] void fail(const char* what) const;
    sqlite3* m_db = nullptr;
};

// A prepared statement with its values bound; step() walks the rows.
class Statement {
public:
    Statement(Statement&&) noexcept;
    ~Statement();

    bool step();
    qint64 integer(int column) const;
    QString text(int column) const;

private:
    friend class Database;
    Statement(Database& db, sqlite3_stmt* stmt);
    Database* m_db;
    sqlite3_stmt* m_stmt;
};

// Runs the statements of its lifetime in one transaction; rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace merovox::accountservice
