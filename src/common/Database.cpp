/*
 * Opens the program's main SQLite connection under one fixed connection name and brings it up to
 * the tables, columns and indexes listed in the static tables below, all inside one write
 * transaction. A file whose user_version is above kSchemaVersion is refused, and nothing is
 * written to it. Failures from Qt or from a raw sqlite3 handle become a DbError, with I/O and open
 * failures refined by the system's errno. Writes go through beginWrite, commitWrite and
 * rollbackWrite, or the WriteTransaction wrapper around them. Before BEGIN IMMEDIATE, the callback
 * of any OpenGroup registered for the same connection is run first.
 */
#include "common/Database.h"

#include "common/DatabaseLocks.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <map>
#include <sqlite3.h>

namespace nbx {

namespace {

// A column's name and SQL type text, pasted as they stand into CREATE TABLE. The type may carry
// NOT NULL or DEFAULT; addMissingColumns strips only the NOT NULL.
struct Column {
    const char* name;
    const char* type;
};

// One table of the schema. The same description both creates a missing table and adds missing
// columns to a stored one.
struct Table {
    const char* name;
    std::initializer_list<Column> columns;
    const char* key; // extra table constraint (primary key), or nullptr
};

// Storage forms: whole numbers and Yes/No as INTEGER, Single as REAL, dates as TEXT yyyy-MM-dd,
// times of day and texts as TEXT. No CHECK constraints: merged and imported rows must not fail.
const Table kTables[] = {
    {"Configuracion",
     {{"ByCom", "INTEGER"}, {"IIdioma", "INTEGER"}, {"ByTono", "INTEGER"}, {"ByModem", "INTEGER"},
      {"TPrefijo", "TEXT"}, {"IModemSpeed", "INTEGER"}, {"TUsuario", "TEXT"}, {"memo", "TEXT"}},
     nullptr},
    {"Programacion",
     {{"LNumeroSerie", "INTEGER NOT NULL"}, {"DFecha", "TEXT"}, {"TContacto", "TEXT"},
      {"TLocal", "TEXT"}, {"TDireccion", "TEXT"}, {"TPoblacion", "TEXT"}, {"TTelefono", "TEXT"},
      {"TNota", "TEXT"}, {"TVersion", "TEXT"}, {"TModelo", "TEXT"}, {"BoCambioHora", "INTEGER"},
      {"TIdioma", "TEXT"}, {"ByTLeq", "INTEGER"}, {"ByMFast", "INTEGER"}, {"BoImpresion", "INTEGER"},
      {"TLunesInicio", "TEXT"}, {"TLunesFin", "TEXT"}, {"TMartesInicio", "TEXT"},
      {"TMartesFin", "TEXT"}, {"TMiercolesInicio", "TEXT"}, {"TMiercolesFin", "TEXT"},
      {"TJuevesInicio", "TEXT"}, {"TJuevesFin", "TEXT"}, {"TViernesInicio", "TEXT"},
      {"TViernesFin", "TEXT"}, {"TSabadoInicio", "TEXT"}, {"TSabadoFin", "TEXT"},
      {"TDomingoInicio", "TEXT"}, {"TDomingoFin", "TEXT"}, {"ByNivelDiaLocal", "INTEGER"},
      {"ByNivelDiaVecino", "INTEGER"}, {"THoraEmpiezaNoche", "TEXT"}, {"THoraTerminaNoche", "TEXT"},
      {"ByNivelNocheLocal", "INTEGER"}, {"ByNivelNocheVecino", "INTEGER"},
      {"ITiempoAtenuacion", "INTEGER"}, {"TTipoActuacionLocal", "TEXT"},
      {"TTipoActuacionVecino", "TEXT"}, {"SOctava31,5Hz", "REAL"}, {"SOctava63Hz", "REAL"},
      {"SOctava125Hz", "REAL"}, {"SOctava250Hz", "REAL"}, {"SOctava500Hz", "REAL"},
      {"SOctava1kHz", "REAL"}, {"SOctava2kHz", "REAL"}, {"SOctava4kHz", "REAL"},
      {"SOctava8kHz", "REAL"}, {"ByRings", "INTEGER"}, {"DFechaTotales", "TEXT"},
      {"THoraTotales", "TEXT"}, {"LPasadasLocal", "INTEGER"}, {"LPasadasVecino", "INTEGER"},
      {"LE3", "INTEGER"}, {"LCB", "INTEGER"}, {"ByVelocidad", "INTEGER"},
      {"CMI", "INTEGER DEFAULT 0"}},
     "PRIMARY KEY (LNumeroSerie)"},
    {"IntervaloInhabil",
     {{"LNumeroSerie", "INTEGER NOT NULL"}, {"ByIntervalo", "INTEGER NOT NULL"},
      {"TDiaEmpiezaInt", "TEXT"}, {"THoraEmpiezaInt", "TEXT"}, {"TDiaTerminaInt", "TEXT"},
      {"THoraTerminaInt", "TEXT"}},
     "PRIMARY KEY (LNumeroSerie, ByIntervalo)"},
    {"Intervalos",
     {{"LNumeroSerie", "INTEGER NOT NULL"}, {"DFechaInicio", "TEXT NOT NULL"},
      {"THoraInicio", "TEXT NOT NULL"}, {"DFechaFinal", "TEXT"}, {"THoraFinal", "TEXT"},
      {"ByTLeq", "INTEGER"}, {"SLeqLocal", "REAL"}, {"SLeqVecino", "REAL"},
      {"TTipoActuacionLocal", "TEXT"}, {"TTipoActuacionVecino", "TEXT"},
      {"ByNivelLeqLocal", "INTEGER"}, {"ByNivelLeqVecino", "INTEGER"}, {"SMaxLeq1min", "REAL"},
      {"TFechaMaxLeq1min", "TEXT"}, {"THoraMaxLeq1min", "TEXT"}, {"SMinLeq1min", "REAL"},
      {"TFechaMinLeq1min", "TEXT"}, {"THoraMinLeq1min", "TEXT"}, {"SMaxFast", "REAL"},
      {"ByNivelMFast", "INTEGER"}, {"IPasMaxFast", "INTEGER"}, {"SL1", "REAL"}, {"SL5", "REAL"},
      {"SL10", "REAL"}, {"SL50", "REAL"}, {"SL90", "REAL"}, {"BoRS232", "INTEGER"},
      {"BoProgramacion", "INTEGER"}, {"IDesco", "INTEGER"}, {"IPasadasLocal", "INTEGER"},
      {"IPasadasVecino", "INTEGER"}, {"IE3", "INTEGER"}, {"ByDNA", "INTEGER"}, {"ByENA", "INTEGER"},
      {"ByLineaInsuficiente", "INTEGER"}},
     "PRIMARY KEY (LNumeroSerie, DFechaInicio, THoraInicio)"},
    {"Sesiones",
     {{"LNumeroSerie", "INTEGER"}, {"DFechaInicio", "TEXT"}, {"THoraInicio", "TEXT"},
      {"DFechaFinal", "TEXT"}, {"THoraFinal", "TEXT"}, {"SLeq", "REAL"},
      {"ByNivelDiaLocal", "INTEGER"}, {"ByNivelDiaVecino", "INTEGER"}, {"THoraInicioNoche", "TEXT"},
      {"THoraFinalNoche", "TEXT"}, {"ByNivelNocheLocal", "INTEGER"},
      {"ByNivelNocheVecino", "INTEGER"}, {"ITiempoAtenuacion", "INTEGER"}, {"LDesco", "INTEGER"},
      {"LPasadasLocal", "INTEGER"}, {"LPasadasVecino", "INTEGER"}, {"LE3", "INTEGER"},
      {"SMaxFast", "REAL"}, {"ByNivelMFast", "INTEGER"}, {"LPasMaxFast", "INTEGER"},
      {"SMaxLeq1min", "REAL"}, {"TFechaMaxLeq1min", "TEXT"}, {"THoraMaxLeq1min", "TEXT"},
      {"SMinLeq1min", "REAL"}, {"TFechaMinLeq1min", "TEXT"}, {"THoraMinLeq1min", "TEXT"},
      {"SL1", "REAL"}, {"SL5", "REAL"}, {"SL10", "REAL"}, {"SL50", "REAL"}, {"SL90", "REAL"}},
     nullptr},
    {"DiaBorrado", {{"LNumeroSerie", "INTEGER"}, {"DFecha", "TEXT"}, {"THora", "TEXT"}}, nullptr},
    {"DiaReprogramado", {{"LNumeroSerie", "INTEGER"}, {"DFecha", "TEXT"}, {"THora", "TEXT"}}, nullptr},
    {"DiaFinalBateria", {{"LNumeroSerie", "INTEGER"}, {"DFecha", "TEXT"}, {"THora", "TEXT"}}, nullptr},
};

// The program's own bookkeeping, apart from the tables of the exchanged data: the moment from which
// a device's records may be missing, so that the next download reaches back to it (version 2).
const Table kOwnTables[] = {
    {"DescargaPendiente", {{"LNumeroSerie", "INTEGER NOT NULL"}, {"DFechaDesde", "TEXT"}, {"THoraDesde", "TEXT"}},
     "PRIMARY KEY (LNumeroSerie)"},
};

// Sesiones and the Dia* tables have no primary key, so these indexes give them lookups by device
// and moment. IF NOT EXISTS makes each statement a no-op on a file that already has the index, so
// all of them run on every open.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS \"Sesiones_Inicio\" ON \"Sesiones\" (LNumeroSerie, DFechaInicio, THoraInicio)",
    "CREATE INDEX IF NOT EXISTS \"DiaBorrado_Momento\" ON \"DiaBorrado\" (LNumeroSerie, DFecha, THora)",
    "CREATE INDEX IF NOT EXISTS \"DiaReprogramado_Momento\" ON \"DiaReprogramado\" (LNumeroSerie, DFecha, THora)",
    "CREATE INDEX IF NOT EXISTS \"DiaFinalBateria_Momento\" ON \"DiaFinalBateria\" (LNumeroSerie, DFecha, THora)",
};

// For DiaBorrado this builds: CREATE TABLE IF NOT EXISTS "DiaBorrado" ("LNumeroSerie" INTEGER,
// "DFecha" TEXT, "THora" TEXT). Names must be quoted because some hold a comma, as "SOctava31,5Hz"
// does. The key goes last, as a table constraint after the columns.
QString createTableSql(const Table& t)
{
    QStringList parts;
    for (const Column& c : t.columns)
        parts << quoteIdentifier(QString::fromUtf8(c.name)) + QLatin1Char(' ') + QLatin1String(c.type);
    if (t.key)
        parts << QLatin1String(t.key);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(quoteIdentifier(QString::fromUtf8(t.name)), parts.join(QStringLiteral(", ")));
}

// Always returns false, so callers can write `q.exec(...) || fail(...)` and still get false back
// on failure.
bool fail(const QSqlDatabase& db, const QSqlError& e, DbError* error)
{
    if (error)
        *error = dbError(db, e);
    return false;
}

// Runs a single unprepared statement; `error` is touched only when the statement fails.
bool exec(QSqlDatabase& db, const QString& sql, DbError* error)
{
    QSqlQuery q(db);
    return q.exec(sql) || fail(db, q.lastError(), error);
}

} // namespace

// The false argument keeps Qt from opening the connection. Before open() has added the connection,
// this yields an invalid QSqlDatabase.
QSqlDatabase mainDb() { return QSqlDatabase::database(QLatin1String(kMainConnection), false); }

// The QSQLITE driver hands out its handle inside a QVariant whose type name is "sqlite3*". Any
// other driver, or no driver, yields nullptr, and systemFaultCode then leaves the code as it is.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

namespace {

// SQLite's result code of a failed statement (0 when the error has none), made plainer with what
// the system said about the failure: an I/O or open failure because the disk (or the user's quota)
// is full becomes SQLITE_FULL, one on a read-only file system SQLITE_READONLY.
int systemFaultCode(sqlite3* handle, int code)
{
    // Extended codes keep the primary code in the low byte. For example, SQLITE_IOERR_WRITE is
    // 778, and 778 & 0xff = 10, which is SQLITE_IOERR.
    const int primary = code & 0xff;
    if (!handle || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN))
        return code;
    // This reads the errno of the last failed system call made on this connection. Any errno other
    // than these three keeps SQLite's own code.
    switch (sqlite3_system_errno(handle)) {
    case ENOSPC:
    case EDQUOT: return SQLITE_FULL;
    case EROFS: return SQLITE_READONLY;
    default: return code;
    }
}

// Qt reports the native code as text; text that is not a number counts as 0.
int sqlErrorCode(const QSqlDatabase& db, const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return systemFaultCode(sqliteHandle(db), ok ? code : 0);
}

} // namespace

// Prefers the driver's own message. Falls back to Qt's composed text when the driver gave none.
QString libraryText(const QSqlError& error)
{
    const QString library = error.databaseText();
    return library.isEmpty() ? error.text() : library;
}

DbError dbError(const QSqlDatabase& db, const QSqlError& error)
{
    return {DbError::Kind::Database, sqlErrorCode(db, error), libraryText(error)};
}

// For handles used without Qt. It takes the extended code, so callers mask it with 0xff to get the
// primary code.
DbError dbError(sqlite3* handle)
{
    return {DbError::Kind::Database, systemFaultCode(handle, sqlite3_extended_errcode(handle)),
            QString::fromUtf8(sqlite3_errmsg(handle))};
}

// Doubles each embedded quote before wrapping the name: a"b becomes "a""b".
QString quoteIdentifier(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Lists only kTables, so the bookkeeping table DescargaPendiente is never offered as exchanged
// data.
QStringList schemaTables()
{
    QStringList out;
    for (const Table& t : kTables)
        out << QString::fromUtf8(t.name);
    return out;
}

// The match is exact and case-sensitive. An unknown name yields an empty list.
QStringList schemaColumns(const QString& table)
{
    QStringList out;
    for (const Table& t : kTables)
        if (table == QLatin1String(t.name))
            for (const Column& c : t.columns)
                out << QString::fromUtf8(c.name);
    return out;
}

namespace {

// Returns -1 on failure, with `error` filled. A brand-new, empty file reads 0.
int schemaVersionOf(QSqlDatabase& db, DbError* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        fail(db, q.lastError(), error);
        return -1;
    }
    return q.value(0).toInt();
}

// Adds the columns of `t` that the stored table lacks (a file from an older program, or one
// damaged by hand). A column added later cannot be NOT NULL; its rows read as empty.
bool addMissingColumns(QSqlDatabase& db, const Table& t, DbError* error)
{
    const QString table = quoteIdentifier(QString::fromUtf8(t.name));
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return fail(db, info.lastError(), error);
    QStringList present;
    // Column 1 of table_info is the column name. Names are lowercased because SQLite compares
    // column names without regard to case.
    while (info.next())
        present << info.value(1).toString().toLower();
    info.finish();
    for (const Column& c : t.columns) {
        const QString name = QString::fromUtf8(c.name);
        if (present.contains(name.toLower()))
            continue;
        QString type = QString::fromLatin1(c.type);
        // SQLite refuses ADD COLUMN ... NOT NULL without a non-null default. So "INTEGER NOT NULL"
        // becomes "INTEGER", while CMI keeps "INTEGER DEFAULT 0".
        type.remove(QStringLiteral(" NOT NULL"));
        if (!exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, quoteIdentifier(name), type), error))
            return false;
    }
    return true;
}

// Exactly one settings row: adds it when missing, drops surplus rows a merge may have left.
bool fixSettingsRow(QSqlDatabase& db, DbError* error)
{
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM Configuracion")) || !count.next())
        return fail(db, count.lastError(), error);
    const int rows = count.value(0).toInt();
    count.finish();
    // A table with no rows gets the defaults of ConfiguracionRow, with the prefix as one blank,
    // the same as saveLink stores an empty prefix.
    if (rows == 0)
        return exec(db,
                    QStringLiteral("INSERT INTO Configuracion (ByCom, IIdioma, ByTono, ByModem, TPrefijo, "
                                   "IModemSpeed, TUsuario, memo) VALUES (1, 3000, 1, 0, ' ', 19200, '', '')"),
                    error);
    // Keeps the lowest rowid, which is the row load reads through ORDER BY rowid LIMIT 1.
    if (rows > 1)
        return exec(db,
                    QStringLiteral("DELETE FROM Configuracion WHERE rowid <> (SELECT MIN(rowid) FROM Configuracion)"),
                    error);
    return true;
}

} // namespace

bool Database::ensureSchema(QSqlDatabase& db, DbError* error)
{
    const int version = schemaVersionOf(db, error);
    if (version < 0)
        return false;
    // Refused before beginWrite, so a file from a newer program gets no write at all.
    if (version > kSchemaVersion) {
        if (error)
            *error = {DbError::Kind::Database, 0,
                      QStringLiteral("user_version %1 > %2").arg(version).arg(kSchemaVersion)};
        return false;
    }
    // Every open checks the schema: missing tables, columns and indexes are added, rows kept; the
    // settings row is fixed in the same transaction.
    if (!beginWrite(db, error))
        return false;
    bool ok = true;
    for (const Table& t : kTables)
        ok = ok && exec(db, createTableSql(t), error) && addMissingColumns(db, t, error);
    for (const Table& t : kOwnTables)
        ok = ok && exec(db, createTableSql(t), error) && addMissingColumns(db, t, error);
    for (const char* sql : kIndexes)
        ok = ok && exec(db, QLatin1String(sql), error);
    // Written inside the same transaction, so a failed upgrade also leaves the old version number
    // in place.
    if (ok && version != kSchemaVersion)
        ok = exec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion), error);
    ok = ok && fixSettingsRow(db, error);
    // Any failure rolls back the whole transaction, so a partly upgraded schema is never
    // committed.
    if (!ok) {
        rollbackWrite(db);
        return false;
    }
    return commitWrite(db, error);
}

bool Database::open(const QString& path, DbError* error, bool* newer)
{
    // Already done before main; the call keeps it linked into every program that opens the database.
    shareDatabaseLocks();
    // Removes any earlier connection of the same name, so addDatabase does not replace one that is
    // still in use.
    close();
    if (newer)
        *newer = false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kMainConnection));
        db.setDatabaseName(path);
        // The merge attaches its sources through "file:" URIs (read-only, immutable).
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        DbError why;
        if (!db.open()) {
            why = dbError(db, db.lastError());
        } else if (schemaVersionOf(db, &why) > kSchemaVersion) {
            // Made by a newer program: nothing is written to it (not even the journal mode).
            if (newer)
                *newer = true;
            why = {DbError::Kind::Database, 0, QStringLiteral("user_version > %1").arg(kSchemaVersion)};
        } else {
            // WAL and FULL synchronous are set before ensureSchema, so that the schema transaction
            // already runs in that journal mode.
            ok = exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &why)
                && exec(db, QStringLiteral("PRAGMA synchronous=FULL"), &why) && ensureSchema(db, &why);
        }
        // The text gets the path in front of it, e.g. "/data/a.db: disk I/O error". Kind and code
        // pass through unchanged.
        if (!ok && error)
            *error = {why.kind, why.code, QStringLiteral("%1: %2").arg(path, why.text)};
    }
    // A failed open leaves no connection registered, so isOpen() then reports false.
    if (!ok)
        close();
    return ok;
}

bool Database::isOpen() { return mainDb().isOpen(); }

void Database::close()
{
    if (!QSqlDatabase::contains(QLatin1String(kMainConnection)))
        return;
    {
        // Scoped so that this copy of the handle is gone before removeDatabase. Qt warns when a
        // connection is removed while handles to it still exist.
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(kMainConnection), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kMainConnection));
}

namespace {

// Open groups by connection name; everything runs on the UI thread.
std::map<QString, std::function<void()>>& openGroups()
{
    // One entry per connection name. A later OpenGroup on the same connection replaces the earlier
    // entry's callback.
    static std::map<QString, std::function<void()>> groups;
    return groups;
}

bool execWrite(QSqlDatabase& db, const char* sql, DbError* error)
{
    QSqlQuery q(db);
    return q.exec(QLatin1String(sql)) || fail(db, q.lastError(), error);
}

} // namespace

OpenGroup::OpenGroup(const QSqlDatabase& db, std::function<void()> commitNow) : connection_(db.connectionName())
{
    // Registering under the connection name lets beginWrite find this group for any handle to that
    // connection.
    openGroups()[connection_] = std::move(commitNow);
}

OpenGroup::~OpenGroup() { openGroups().erase(connection_); }

bool beginWrite(QSqlDatabase& db, DbError* error)
{
    const auto group = openGroups().find(db.connectionName());
    if (group != openGroups().end()) {
        // The copy keeps the callable alive while it runs, because it erases the map's entry and
        // destroys the stored function through ~OpenGroup.
        const std::function<void()> commitNow = group->second; // the group unregisters itself
        commitNow();
    }
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
    // first write inside the transaction.
    return execWrite(db, "BEGIN IMMEDIATE", error);
}

bool commitWrite(QSqlDatabase& db, DbError* error)
{
    // A failed COMMIT is rolled back, so the connection never stays inside a transaction that the
    // next BEGIN would trip over.
    if (execWrite(db, "COMMIT", error))
        return true;
    rollbackWrite(db);
    return false;
}

void rollbackWrite(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // The result is ignored; with no transaction open, ROLLBACK just fails.
    q.exec(QStringLiteral("ROLLBACK"));
}

bool WriteTransaction::begin(DbError* error)
{
    // Remembers whether BEGIN succeeded; commit and rollback act only when it did.
    active_ = beginWrite(db_, error);
    return active_;
}

bool WriteTransaction::commit(DbError* error)
{
    // A commit without a successful begin returns false and leaves `error` untouched.
    if (!active_)
        return false;
    // Cleared before committing, because commitWrite already rolls back on failure and a later
    // rollback() must not roll back again.
    active_ = false;
    return commitWrite(db_, error);
}

void WriteTransaction::rollback()
{
    // A rollback after a commit, or without a begin, does nothing.
    if (active_)
        rollbackWrite(db_);
    active_ = false;
}

} // namespace nbx
