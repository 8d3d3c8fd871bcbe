/*
 * Copies every table an AccessReader lists into a new SQLite file and converts each cell into the
 * main database's storage form, chosen by its column's name prefix. copyAccessTables streams rows
 * from readTable into a row callback. That callback creates the table at its first row, prepares
 * one INSERT for it, and binds converted values. All writes share one transaction, committed at
 * the end. The lambdas share the ok flag and the error out-parameter, so the first failure stops
 * the read and skips the remaining tables.
 */
#include "import/AccessCopy.h"

#include "common/Database.h"
#include "import/ExchangeReader.h"
#include "import/MergeNames.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace nbx {

namespace {

// Keeps what follows the first space, so "2020-01-02 08:30:00" yields its time. Text that is not a
// clock time comes back unchanged, untrimmed.
QString hourText(const QString& text, bool seconds)
{
    QStringView s = QStringView(text).trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        s = s.mid(blank + 1); // a date-time: its time of day
    if (const auto t = parseClockTime(s))
        return t->toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return text;
}

} // namespace

QVariant accessValueToStorage(const QString& column, const QVariant& value)
{
    if (value.isNull())
        return value;
    const QString text = value.toString();
    // Yes/no columns store -1 for yes. A number counts as yes when nonzero: "2" gives -1, "0"
    // gives 0.
    if (column.startsWith(QLatin1String("Bo")) || column == u"CMI") {
        const QString t = text.trimmed().toLower();
        if (t == u"true" || t == u"yes")
            return -1;
        if (t == u"false" || t == u"no")
            return 0;
        double v = 0;
        return parseSingle(t, &v) ? QVariant(v != 0 ? -1 : 0) : value;
    }
    // Matches names like "DFecha" but not "D" alone. Only the first ten characters are read, so
    // "2021-03-04 00:00:00" becomes "2021-03-04".
    if (column.startsWith(QLatin1Char('D')) && column.size() > 1 && column[1].isUpper()) {
        const auto d = parseIsoDate(QStringView(text).trimmed().left(10));
        return d ? QVariant(d->toString(QStringLiteral("yyyy-MM-dd"))) : value;
    }
    // Only THoraTotales keeps its seconds.
    if (column.startsWith(QLatin1String("THora")) && !column.endsWith(QLatin1String("Leq1min")))
        return hourText(text, column == u"THoraTotales");
    // Numbers: a point or a comma as the decimal separator, whatever locale wrote them.
    if (column.startsWith(QLatin1Char('S')) && column.size() > 1 && column[1].isUpper()) {
        double v = 0;
        // Rounds to the tenth: 12.34 becomes 123.4, rounds to 123, and gives 12.3. A non-finite
        // value stays as it came.
        return parseSingle(text.trimmed(), &v) && std::isfinite(v) ? QVariant(std::round(v * 10.0) / 10.0) : value;
    }
    const auto typed = [&](QLatin1String prefix) {
        return column.startsWith(prefix) && column.size() > prefix.size() && column[prefix.size()].isUpper();
    };
    if (typed(QLatin1String("L")) || typed(QLatin1String("I")) || typed(QLatin1String("By"))) {
        double v = 0;
        // Past 9e15, just under 2^53, a double no longer holds every integer exactly. Within it,
        // "3.6" rounds to 4.
        if (!parseSingle(text.trimmed(), &v) || !std::isfinite(v) || std::fabs(v) > 9e15)
            return value;
        return QVariant(qlonglong(std::llround(v)));
    }
    return value;
}

bool copyAccessTables(AccessReader& reader, const QString& out, const std::function<void(qint64)>& progress,
                      DbError* error)
{
    // The named connection is removed only after the closing brace, once every QSqlDatabase and
    // QSqlQuery using it is gone.
    const QString connection = QStringLiteral("nbx70-access-copy");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(out);
        ok = db.open();
        QSqlQuery q(db);
        // A file that lives only until the merge has read it: no journal, no syncing.
        ok = ok && q.exec(QStringLiteral("PRAGMA journal_mode = OFF")) && q.exec(QStringLiteral("PRAGMA synchronous = OFF"))
            && q.exec(QStringLiteral("BEGIN"));
        // Every failure writes through error, so it must not be null.
        if (!ok)
            *error = dbError(db, q.lastError().isValid() ? q.lastError() : db.lastError());
        qint64 rows = 0;
        QStringList created;
        for (const QString& table : reader.tables()) {
            if (!ok)
                break;
            QStringList columns;
            QSqlQuery insert(db);
            bool prepared = false, writable = false;
            // The table is made once its columns are known: at its first row, or after it is read
            // when it has none (an empty table still tells whose file this is). False when it
            // cannot be made.
            const auto prepare = [&] {
                // prepare runs once per table, either at the first row or after readTable for a
                // table with no rows.
                if (prepared)
                    return true;
                prepared = true;
                // A name met twice (SQLite's names ignore case) keeps its first table.
                if (columns.isEmpty() || !findName(created, table).isEmpty())
                    return true;
                // One placeholder per column.
                QStringList marks;
                for (qsizetype i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                QSqlQuery create(db);
                if (!create.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table), quotedList(columns)))) {
                    *error = dbError(db, create.lastError());
                    return ok = false;
                }
                if (!insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdentifier(table), marks.join(u',')))) {
                    *error = dbError(db, insert.lastError());
                    return ok = false;
                }
                created << table;
                return writable = true;
            };
            auto row = [&](const QVariantList& values) {
                if (!prepare())
                    return false;
                // A table with no columns, or a repeated name, has its rows read and counted but
                // not written.
                if (writable) {
                    for (qsizetype i = 0; i < columns.size(); ++i)
                        insert.addBindValue(accessValueToStorage(columns[i], values.value(i)));
                    if (!insert.exec()) {
                        *error = dbError(db, insert.lastError());
                        return ok = false;
                    }
                }
                // rows counts across all tables, so progress is cumulative.
                if (++rows % 1000 == 0 && progress)
                    progress(rows);
                return true;
            };
            const bool read = reader.readTable(table, &columns, row, error);
            // A refused read skips prepare and keeps the reader's error. Otherwise this call
            // creates a table that had no rows.
            ok = ok && read && prepare();
        }
        // The commit through a statement of its own: its failure keeps SQLite's code, which the
        // driver's commit drops.
        QSqlQuery commit(db);
        if (ok && !commit.exec(QStringLiteral("COMMIT"))) {
            *error = dbError(db, commit.lastError());
            ok = false;
        }
        // The final count is reported even after a failure.
        if (progress)
            progress(rows);
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace nbx
