/*
 * Reads the device tables for the record window: the serials, one device's header and inhibited
 * intervals, a search over the device table, and the start of its newest stored interval. A NULL
 * or out-of-range stored value becomes empty text or 0 instead of a failure. The free helpers turn
 * stored dates and times into their shown form, and they build the default download range from the
 * clock and the newest stored start.
 */
#include "records/RecordsRepository.h"

#include "common/Database.h"
#include "common/StoredValue.h"
#include "programming/SheetText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <limits>

namespace nbx {

namespace {

QString text(const QSqlQuery& q, const char* col)
{
    // A NULL column reads as a null QString.
    const QVariant v = q.value(QLatin1String(col));
    return v.isNull() ? QString() : v.toString();
}

// A counter; 0 for NULL or for what is no whole number of 64 bits.
qint64 number(const QSqlQuery& q, const char* col)
{
    // Any whole number that fits in 64 bits is kept; text or a fraction that storedWhole does not
    // accept gives 0.
    return storedWhole(q.value(QLatin1String(col)), std::numeric_limits<qint64>::min(),
                       std::numeric_limits<qint64>::max())
        .value_or(0);
}

// A byte column (a limit); 0 for NULL or for what no byte holds.
int byteNumber(const QSqlQuery& q, const char* col)
{
    // A value outside 0 to 255, such as 300, reads as 0 and not as a truncated byte.
    return int(storedWhole(q.value(QLatin1String(col)), 0, 255).value_or(0));
}

// It always returns false, so that callers can write `return fail(...)`; error is written only
// when it is given.
bool fail(const QSqlDatabase& db, const QSqlQuery& q, DbError* error)
{
    if (error)
        *error = dbError(db, q.lastError());
    return false;
}

// Prepares `sql` on the query of `db`, binds `values` and runs it; false with the database's
// failure (a failed prepare keeps its own, such as "no such table").
bool run(const QSqlDatabase& db, QSqlQuery& q, const QString& sql, const QVariantList& values, DbError* error)
{
    if (!q.prepare(sql))
        return fail(db, q, error);
    // The values are bound by position, in the order of the `?` marks in sql.
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() || fail(db, q, error);
}

// SQL's LIKE over whole characters with case folded for every letter: `%` any run of
// characters, `_` any one character, everything else itself.
bool likeMatch(const QList<uint>& text, const QList<uint>& pattern)
{
    // Greedy matching with backtracking: starP holds the last `%` seen and starT the text position
    // it has swallowed up to, so on a mismatch the `%` takes one more character and matching goes
    // on after it. For text "abcd" and pattern "%c%", 'a' and 'b' fail against 'c', and each one
    // is absorbed by the first `%`; then 'c' matches, and the second `%` absorbs 'd'. Characters
    // are compared exactly, so the caller folds case.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing `%` marks match an empty run; an empty text therefore matches "%%" but not "_".
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

QDate storedDate(const QString& s)
{
    // The first ten characters are read as an ISO date, so a time that follows is ignored. The
    // fallback takes the day from positions 0-1, the month from 3-4 and the year from 6-9; parts
    // that are not numbers read as 0, which gives an invalid date.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid() && s.size() >= 10) // "dd/mm/yyyy" from older imports
        d = QDate(s.mid(6, 4).toInt(), s.mid(3, 2).toInt(), s.left(2).toInt());
    return d;
}

} // namespace

QString shortDateText(const QString& stored)
{
    const QDate d = storedDate(stored);
    return d.isValid() ? formatSheetDate(d) : QString();
}

// A stored "HH:mm:ss" shows as "HH:mm"; shorter text is returned trimmed.
QString hourMinuteText(const QString& stored) { return stored.trimmed().left(5); }

RecordsRepository::RecordsRepository(QSqlDatabase db) : db_(std::move(db)) {}

QList<qint32> RecordsRepository::serials(DbError* error) const
{
    QList<qint32> out;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT LNumeroSerie FROM Programacion ORDER BY LNumeroSerie"))) {
        fail(db_, q, error);
        return {};
    }
    // Rows whose serial does not read as a qint32 are skipped instead of failing the list.
    while (q.next())
        if (const std::optional<qint32> serial = storedSerial(q.value(0))) // no other serial can be shown
            out.append(*serial);
    return out;
}

std::optional<DeviceHeader> RecordsRepository::header(qint32 serial, DbError* error) const
{
    QSqlQuery q(db_);
    if (!run(db_, q, QStringLiteral("SELECT * FROM Programacion WHERE LNumeroSerie=?"), {serial}, error))
        return std::nullopt;
    // When no row is found there is no value, and error is left as it was, so a caller tells a
    // missing device from a failure by error.
    if (!q.next())
        return std::nullopt;
    DeviceHeader h;
    h.serial = serial;
    h.fecha = shortDateText(text(q, "DFecha"));
    h.local = text(q, "TLocal");
    h.version = text(q, "TVersion");
    h.telefono = text(q, "TTelefono");
    h.fechaTotales = shortDateText(text(q, "DFechaTotales"));
    h.horaTotales = text(q, "THoraTotales");
    h.pasadasLocal = number(q, "LPasadasLocal");
    h.pasadasVecino = number(q, "LPasadasVecino");
    h.e3 = number(q, "LE3");
    h.cb = number(q, "LCB");
    // Index 0 is Sunday, through 6 for Saturday.
    const char* days[7][2] = {{"TDomingoInicio", "TDomingoFin"},     {"TLunesInicio", "TLunesFin"},
                              {"TMartesInicio", "TMartesFin"},       {"TMiercolesInicio", "TMiercolesFin"},
                              {"TJuevesInicio", "TJuevesFin"},       {"TViernesInicio", "TViernesFin"},
                              {"TSabadoInicio", "TSabadoFin"}};
    for (int d = 0; d < 7; ++d)
        for (int x = 0; x < 2; ++x)
            h.horario[d][x] = text(q, days[d][x]);
    h.horaEmpiezaNoche = text(q, "THoraEmpiezaNoche");
    h.horaTerminaNoche = text(q, "THoraTerminaNoche");
    h.nivelDiaLocal = byteNumber(q, "ByNivelDiaLocal");
    h.nivelNocheLocal = byteNumber(q, "ByNivelNocheLocal");
    return h;
}

InhibitedIntervals RecordsRepository::inhibitedIntervals(qint32 serial, DbError* error) const
{
    InhibitedIntervals out;
    QSqlQuery q(db_);
    if (!run(db_, q,
             QStringLiteral("SELECT ByIntervalo, TDiaEmpiezaInt, THoraEmpiezaInt, TDiaTerminaInt, THoraTerminaInt "
                            "FROM IntervaloInhabil WHERE LNumeroSerie=?"),
             {serial}, error))
        return out;
    while (q.next()) {
        // ByIntervalo from 1 to kIntervalCount selects slot number-1. Rows with any other number
        // or a NULL field are skipped, and a later row with the same number overwrites an earlier
        // one.
        const std::optional<qint64> number = storedWhole(q.value(0), 1, kIntervalCount);
        if (!number || q.value(1).isNull() || q.value(2).isNull() || q.value(3).isNull() || q.value(4).isNull())
            continue; // an unreadable interval keeps the empty markers
        const int i = int(*number) - 1;
        out.fechaIni[i] = q.value(1).toString();
        out.horaIni[i] = hourMinuteText(q.value(2).toString());
        out.fechaFi[i] = q.value(3).toString();
        out.horaFi[i] = hourMinuteText(q.value(4).toString());
    }
    return out;
}

std::optional<qint32> RecordsRepository::search(RecordSearchField field, const QString& typed, DbError* error) const
{
    QString column;
    switch (field) {
    case RecordSearchField::NumeroSerie: column = QStringLiteral("CAST(LNumeroSerie AS TEXT)"); break;
    case RecordSearchField::Version: column = QStringLiteral("TVersion"); break;
    case RecordSearchField::Local: column = QStringLiteral("TLocal"); break;
    case RecordSearchField::Fecha:
        // The stored ISO date is rebuilt as dd/mm/yyyy, so that a typed date is matched as the
        // window shows it.
        column = QStringLiteral("(substr(DFecha,9,2)||'/'||substr(DFecha,6,2)||'/'||substr(DFecha,1,4))");
        break;
    }
    // SQLite's LIKE folds only ASCII letters: the fields are matched here, with every letter's
    // case folded (the table holds one row per device).
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!run(db_, q, QStringLiteral("SELECT LNumeroSerie, %1 FROM Programacion ORDER BY LNumeroSerie").arg(column), {},
             error))
        return std::nullopt;
    // Wrapping the typed text in `%` lets it match anywhere in the field; a `%` or `_` the user
    // types keeps its wildcard meaning.
    const QList<uint> pattern = (QLatin1Char('%') + typed.toCaseFolded() + QLatin1Char('%')).toUcs4();
    // The first match in ascending serial order wins.
    while (q.next()) {
        const std::optional<qint32> serial = storedSerial(q.value(0));
        if (serial && !q.value(1).isNull() && likeMatch(q.value(1).toString().toCaseFolded().toUcs4(), pattern))
            return *serial;
    }
    // A failure while stepping through the rows is reported only after the loop runs out.
    if (q.lastError().isValid())
        fail(db_, q, error);
    return std::nullopt;
}

std::optional<QDateTime> RecordsRepository::newestIntervalStart(qint32 serial, DbError* error) const
{
    QSqlQuery q(db_);
    if (!run(db_, q,
             QStringLiteral("SELECT DFechaInicio, THoraInicio FROM Intervalos WHERE LNumeroSerie=? "
                            "ORDER BY DFechaInicio DESC, THoraInicio DESC LIMIT 1"),
             {serial}, error))
        return std::nullopt;
    if (!q.next())
        return std::nullopt;
    const QDate d = storedDate(q.value(0).toString());
    const QString t = q.value(1).toString();
    // Hours come from positions 0-1 and minutes from 3-4; seconds are dropped, and a time that
    // cannot be read gives no value.
    const QTime time(t.left(2).toInt(), t.mid(3, 2).toInt());
    if (!d.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(d, time, Qt::UTC);
}

bool RecordsRepository::hasIntervals(qint32 serial) const
{
    QSqlQuery q(db_);
    // A failed query is not reported and reads as "no intervals".
    return run(db_, q, QStringLiteral("SELECT 1 FROM Intervalos WHERE LNumeroSerie=? LIMIT 1"), {serial}, nullptr)
        && q.next();
}

// TO is now cut to the minute, for example 14:37:52 becomes 14:37. FROM is newestStart when one is
// given, otherwise the same minute sixty days before TO.
DefaultRange defaultRange(const QDateTime& now, const std::optional<QDateTime>& newestStart)
{
    // Naive wall-clock values: the date and time as they read, without a zone.
    const QDateTime to(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
    if (newestStart)
        return {*newestStart, to};
    return {QDateTime(to.date().addDays(-60), to.time(), Qt::UTC), to};
}

} // namespace nbx
