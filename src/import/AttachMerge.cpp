#include "import/AttachMerge.h"

#include "common/Database.h"
#include "common/SqliteStatement.h"
#include "import/ExchangeReader.h"
#include "import/MergeNames.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace nbx {

namespace {

const char kSourceSchema[] = "nbx_merge_src";

// The main database's settings row and its own bookkeeping (the mark of records its downloads may
// have missed, which says nothing about the records of another file) are never taken from a file.
bool isNeverMerged(const QString& name)
{
    for (const char* own : {"Configuracion", "DescargaPendiente"})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A failure that would pass by itself (another writer, memory): even met while reading the file to
// be merged, it is no reason to give the file up.
bool passing(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM || code == SQLITE_IOERR_NOMEM;
}

// A row the main database will not take; the merge goes on without it.
bool rowRefused(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_TOOBIG || primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH;
}

// Names listed by a query with bound arguments; nullopt with the database's reason when it fails.
std::optional<QStringList> names(QSqlDatabase db, const QString& sql, const QVariantList& args, DbError* error)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant& a : args)
        q.addBindValue(a);
    ok = ok && q.exec();
    QStringList out;
    while (ok && q.next())
        out << q.value(0).toString();
    if (!ok || q.lastError().isValid()) {
        *error = dbError(db, q.lastError());
        return std::nullopt;
    }
    return out;
}

// The rows of the file's table `table`, or those holding a value in its column `column`; nullopt
// with the database's reason when they cannot be counted.
std::optional<int> sourceRows(QSqlDatabase db, const QString& table, const QString& column, DbError* error)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1.%2 NOT INDEXED").arg(QLatin1String(kSourceSchema), quoteIdentifier(table));
    if (!column.isEmpty())
        sql += QStringLiteral(" WHERE %1 IS NOT NULL").arg(quoteIdentifier(column));
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        *error = dbError(db, q.lastError());
        return std::nullopt;
    }
    return q.value(0).toInt();
}

// The main table's columns with their declared types and whether each is part of a key or index.
struct MainColumn {
    QString name;
    QString type;
    bool key = false;
};

std::optional<QList<MainColumn>> mainColumns(QSqlDatabase db, const QString& table, DbError* error)
{
    QSqlQuery q(db);
    const bool prepared =
        q.prepare(QStringLiteral("SELECT name, type, pk > 0 OR name IN (SELECT i.name FROM pragma_index_list(?, 'main') AS l,"
                                 " pragma_index_info(l.name, 'main') AS i) FROM pragma_table_info(?, 'main')"));
    q.addBindValue(table);
    q.addBindValue(table);
    if (!prepared || !q.exec()) {
        *error = dbError(db, q.lastError());
        return std::nullopt;
    }
    QList<MainColumn> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString().toUpper(), q.value(2).toBool()});
    if (q.lastError().isValid()) {
        *error = dbError(db, q.lastError());
        return std::nullopt;
    }
    return out;
}

// Tables whose rows are told apart by a unique key; the others add a row only when no equal row is
// there. Nullopt with the database's reason when the schema cannot be read.
std::optional<bool> hasUniqueKey(QSqlDatabase db, const QString& table, DbError* error)
{
    QSqlQuery q(db);
    // A one-column integer primary key is the rowid and has no index of its own.
    const bool prepared = q.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM pragma_table_info(?, 'main') WHERE pk > 0)"
                                                   " + (SELECT COUNT(*) FROM pragma_index_list(?, 'main') WHERE \"unique\")"));
    q.addBindValue(table);
    q.addBindValue(table);
    if (!prepared || !q.exec() || !q.next()) {
        *error = dbError(db, q.lastError());
        return std::nullopt;
    }
    return q.value(0).toInt() > 0;
}
// A failure of the main database or its surroundings: everything is rolled back.
MergeResult failed(QSqlDatabase db, const DbError& f)
{
    rollbackWrite(db);
    MergeResult r;
    r.status = MergeResult::Status::Failed;
    r.failure = f;
    return r;
}

MergeResult notADatabase(const DbError& f = {})
{
    MergeResult r;
    r.status = MergeResult::Status::NotADatabase;
    r.failure = f;
    return r;
}

// A failure met while reading the file to be merged: the file's own fault, unless it would pass.
MergeResult sourceFailed(QSqlDatabase db, const DbError& f)
{
    if (passing(f.code))
        return failed(db, f);
    rollbackWrite(db);
    return notADatabase(f);
}

// The URI that opens `path` for reading only. Without a -wal file beside it, the file is all there
// is, so it is read as immutable: SQLite then takes no locks and creates no -wal or -shm beside it.
// A -wal file holds rows not yet in the file; it is read too (and stays, as it was there already).
QString readOnlyUri(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
        + QStringLiteral("?mode=ro");
    if (!QFileInfo::exists(absolute + QStringLiteral("-wal")))
        uri += QStringLiteral("&immutable=1");
    return uri;
}

// What a column of the main database can hold in its storage form.
struct ColumnRule {
    enum class Kind { Integer, Real, Date, Text } kind = Kind::Text;
    qlonglong lo = 0, hi = 0; // Integer
    bool key = false;
};

ColumnRule ruleFor(const QString& table, const MainColumn& c)
{
    ColumnRule r;
    r.key = c.key;
    const QString& n = c.name;
    if (c.type.startsWith(QLatin1String("INT"))) {
        r.kind = ColumnRule::Kind::Integer;
        r.lo = std::numeric_limits<qint32>::min();
        r.hi = std::numeric_limits<qint32>::max();
        if (n.startsWith(QLatin1String("By"))) {
            r.lo = 0;
            r.hi = 255;
            if (n == u"ByIntervalo" && table.compare(QLatin1String("IntervaloInhabil"), Qt::CaseInsensitive) == 0) {
                r.lo = 1;
                r.hi = 30;
            }
        } else if (n.startsWith(QLatin1Char('I')) && n.size() > 1 && n[1].isUpper()) {
            r.lo = std::numeric_limits<qint16>::min();
            r.hi = std::numeric_limits<qint16>::max();
        }
    } else if (c.type == u"REAL") {
        r.kind = ColumnRule::Kind::Real;
    } else if (n.startsWith(QLatin1Char('D')) && n.size() > 1 && n[1].isUpper()) {
        r.kind = ColumnRule::Kind::Date;
    }
    return r;
}

// Levels and other Single values are far below this; anything larger is damage.
constexpr double kLargestSingle = 1e6;

// True when `value` fits `rule`. An integral REAL in an integer column fits as the integer put
// in *asInteger.
bool fits(const ColumnRule& rule, sqlite3_value* value, std::optional<qint64>* asInteger)
{
    asInteger->reset();
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return !rule.key;
    case SQLITE_BLOB:
        return false;
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_value_int64(value);
        if (rule.kind == ColumnRule::Kind::Integer)
            return v >= rule.lo && v <= rule.hi;
        if (rule.kind == ColumnRule::Kind::Real)
            return v >= -kLargestSingle && v <= kLargestSingle;
        return rule.kind == ColumnRule::Kind::Text;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        if (rule.kind == ColumnRule::Kind::Real)
            return std::isfinite(d) && std::fabs(d) <= kLargestSingle;
        if (rule.kind == ColumnRule::Kind::Integer) {
            if (!std::isfinite(d) || d != std::trunc(d) || d < double(rule.lo) || d > double(rule.hi))
                return false;
            *asInteger = qint64(d);
            return true;
        }
        return rule.kind == ColumnRule::Kind::Text;
    }
    default: // text
        if (rule.kind == ColumnRule::Kind::Text)
            return true;
        if (rule.kind != ColumnRule::Kind::Date || sqlite3_value_bytes(value) != 10)
            return false;
        return parseIsoDate(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)), 10)).has_value();
    }
}

} // namespace

MergeResult mergeSqliteFile(QSqlDatabase main, const QString& path)
{
    const QString src = QLatin1String(kSourceSchema);
    {
        // Read only: merging writes nothing into the file or beside it.
        QSqlQuery attach(main);
        const bool prepared = attach.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(src));
        attach.addBindValue(readOnlyUri(path));
        if (!prepared || !attach.exec())
            return sourceFailed(main, dbError(main, attach.lastError()));
    }
    struct Detach {
        QSqlDatabase db;
        ~Detach() { QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE %1").arg(QLatin1String(kSourceSchema))); }
    } detach{main};

    // The file is checked whole before anything of it is read: SQLite reads a damaged b-tree
    // without an error, and a child pointer that leads to another page gives that page's rows
    // twice and loses those of the page it no longer reaches. The quick check follows every page of
    // every b-tree; the rows are then read from the tables themselves (NOT INDEXED), never from an
    // index, whose agreement with its table only the full check would compare.
    {
        QSqlQuery check(main);
        if (!check.exec(QStringLiteral("PRAGMA %1.quick_check(1)").arg(src)) || !check.next())
            return sourceFailed(main, dbError(main, check.lastError()));
        if (check.value(0).toString() != u"ok")
            return notADatabase({DbError::Kind::Database, SQLITE_CORRUPT, {}});
    }

    QStringList sourceTables;
    {
        QSqlQuery list(main);
        if (!list.exec(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid").arg(src)))
            return sourceFailed(main, dbError(main, list.lastError()));
        while (list.next())
            sourceTables << list.value(0).toString();
    }

    MergeResult result;
    DbError why;
    const auto targets = names(main, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"), {}, &why);
    if (!targets)
        return failed(main, why);
    // None of its tables is one of ours: a file of another program, which would add nothing and
    // pass for merged.
    const auto ours = [&](const QString& t) { return !findName(*targets, t).isEmpty(); };
    if (std::none_of(sourceTables.cbegin(), sourceTables.cend(), ours))
        return notADatabase({DbError::Kind::Database, SQLITE_NOTADB, {}});
    if (!beginWrite(main, &why))
        return failed(main, why);
    for (const QString& table : std::as_const(sourceTables)) {
        const QString target = findName(*targets, table);
        if (isNeverMerged(table))
            continue;
        // Rows of a table the main database does not have, or values of a column its table does not
        // have, are not taken: they are told, so that a pending backup that holds any is kept.
        if (target.isEmpty()) {
            const auto rows = sourceRows(main, table, {}, &why);
            if (!rows)
                return sourceFailed(main, why);
            if (*rows > 0)
                result.tablesLeftOut.append({table, *rows});
            continue;
        }
        const auto srcCols = names(main, QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, src}, &why);
        if (!srcCols)
            return sourceFailed(main, why);
        const auto mainCols = mainColumns(main, target, &why);
        const auto unique = mainCols ? hasUniqueKey(main, target, &why) : std::nullopt;
        if (!unique)
            return failed(main, why);
        // The main table's columns that the source has too.
        QStringList cols, fromCols;
        QList<ColumnRule> rules;
        for (const MainColumn& m : *mainCols) {
            const QString s = findName(*srcCols, m.name);
            if (!s.isEmpty() && !cols.contains(m.name)) {
                cols << m.name;
                fromCols << s;
                rules << ruleFor(target, m);
            }
        }
        if (cols.isEmpty()) {
            const auto rows = sourceRows(main, table, {}, &why);
            if (!rows)
                return sourceFailed(main, why);
            if (*rows > 0)
                result.rowsLeftOut.append({target, *rows});
            continue;
        }
        for (const QString& s : std::as_const(*srcCols)) {
            if (fromCols.contains(s))
                continue;
            const auto rows = sourceRows(main, table, s, &why);
            if (!rows)
                return sourceFailed(main, why);
            if (*rows > 0)
                result.columnsLeftOut.append({target, s, *rows});
        }
        const QString into = QStringLiteral("main.") + quoteIdentifier(target);
        QStringList marks, same;
        for (const QString& c : std::as_const(cols)) {
            marks << QStringLiteral("?");
            same << quoteIdentifier(c) + QStringLiteral(" IS ?");
        }
        // Row by row, so that a refused row is left out alone and a row twice in the source is
        // added once.
        const QString sql = *unique
            ? QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)").arg(into, quotedList(cols), marks.join(u','))
            : QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %4)")
                  .arg(into, quotedList(cols), marks.join(u','), same.join(QStringLiteral(" AND ")));
        sqlite3* h = sqliteHandle(main);
        if (!h)
            return failed(main, {DbError::Kind::Database, 0, QStringLiteral("no SQLite connection")});
        SqliteStatement insert, read;
        int rc = insert.prepare(h, sql);
        if (rc != SQLITE_OK)
            return failed(main, dbError(h));
        rc = read.prepare(h, QStringLiteral("SELECT %1 FROM %2.%3 NOT INDEXED").arg(quotedList(fromCols), src, quoteIdentifier(table)));
        if (rc != SQLITE_OK)
            return sourceFailed(main, dbError(h));
        const int n = int(cols.size());
        int leftOut = 0;
        std::optional<qint64> asInteger;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            bool ok = true;
            for (int i = 0; ok && i < n; ++i) {
                sqlite3_value* v = sqlite3_column_value(read.get(), i);
                ok = fits(rules[i], v, &asInteger);
                for (int copy = 0; ok && copy < (*unique ? 1 : 2); ++copy) {
                    const int at = i + 1 + copy * n;
                    if (asInteger)
                        sqlite3_bind_int64(insert.get(), at, *asInteger);
                    else
                        sqlite3_bind_value(insert.get(), at, v);
                }
            }
            if (!ok) {
                ++leftOut;
                continue;
            }
            const int step = sqlite3_step(insert.get());
            sqlite3_reset(insert.get());
            if (step == SQLITE_DONE) {
                result.rowsAdded += sqlite3_changes(h);
            } else if (rowRefused(step)) {
                ++leftOut;
            } else {
                return failed(main, dbError(h));
            }
        }
        if (rc != SQLITE_DONE)
            return sourceFailed(main, dbError(h));
        if (leftOut > 0)
            result.rowsLeftOut.append({target, leftOut});
    }
    if (!commitWrite(main, &why))
        return failed(main, why);
    return result;
}

} // namespace nbx
