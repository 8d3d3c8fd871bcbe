// The main database: one SQLite connection for the life of the program, with the whole schema.
#pragma once

#include "common/DbError.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

#include <functional>

struct sqlite3;

namespace nbx {

inline constexpr const char* kMainConnection = "nbx70-main";

// The main connection (invalid until Database::open succeeded).
QSqlDatabase mainDb();

class Database {
public:
    // Opens (creating when missing) the database at `path` as the main connection, brings its schema
    // to the current version and makes sure `Configuracion` holds exactly one row. On failure returns
    // false with the failure (its text names the path) and leaves no main connection open. A
    // database of a newer schema than this program's is refused untouched, with *newer set.
    static bool open(const QString& path, DbError* error, bool* newer = nullptr);
    static bool isOpen();
    static void close();

    // Creates or migrates the schema on any connection (used for the main database and for tests):
    // adds what is missing (tables, columns, indexes) and keeps every row. Refuses a newer schema.
    static bool ensureSchema(QSqlDatabase& db, DbError* error);

    // 1: the tables of the exchanged data; 2: adds DescargaPendiente.
    static constexpr int kSchemaVersion = 2;
};

// Every write transaction of the program begins here. A writer that keeps a group of writes open
// between events (the record download) registers it with OpenGroup; beginWrite has that group
// committed first, then begins IMMEDIATE, so a writer in another process is waited for on the busy
// timeout instead of failing at the first write. Each returns false with the database's failure.
bool beginWrite(QSqlDatabase& db, DbError* error = nullptr);
bool commitWrite(QSqlDatabase& db, DbError* error = nullptr); // rolls back when the commit fails
void rollbackWrite(QSqlDatabase& db);

// One write transaction for the life of a scope: rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase db = mainDb()) : db_(std::move(db)) {}
    ~WriteTransaction() { rollback(); }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool begin(DbError* error = nullptr);
    bool commit(DbError* error = nullptr);
    void rollback();

private:
    QSqlDatabase db_;
    bool active_ = false;
};

// An open group of writes on a connection and how to commit it now; registered while the group is
// open, so that another write on the same connection commits it before beginning its own.
class OpenGroup {
public:
    OpenGroup(const QSqlDatabase& db, std::function<void()> commitNow);
    ~OpenGroup();
    OpenGroup(const OpenGroup&) = delete;
    OpenGroup& operator=(const OpenGroup&) = delete;

private:
    QString connection_;
};

// The SQLite connection under a Qt one, for bulk reads and writes that bypass the SQL module's
// per-value conversions; null for another driver.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// The failure of a statement on `db`: SQLite's result code (0 when the error has none), made
// plainer with what the system said about the failure (an I/O or open failure because the disk,
// or the user's quota, is full becomes SQLITE_FULL, one on a read-only file system
// SQLITE_READONLY), and the library's own text, without the SQL module's suffix ("Unable to fetch
// row").
DbError dbError(const QSqlDatabase& db, const QSqlError& error);
// The last failure on an SQLite connection, the same way.
DbError dbError(sqlite3* handle);
// The library's own text of a failed statement alone.
QString libraryText(const QSqlError& error);

// Quotes an identifier for SQL ("SOctava31,5Hz" has a comma in its name).
QString quoteIdentifier(const QString& name);

// The column names of a table of the schema, in their defined order (empty for an unknown table).
QStringList schemaColumns(const QString& table);
// The tables of the schema, in their defined order.
QStringList schemaTables();

} // namespace nbx
