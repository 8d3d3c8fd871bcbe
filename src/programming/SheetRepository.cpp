/*
 * Stores programming sheets in the Programacion table, one row per serial, and their inhibited
 * intervals in IntervaloInhabil, one row per slot. read turns a row into sheet texts laid over a
 * given sheet. write validates the sheet, then, between beginWrite and commit or rollback, reads
 * the stored row again and compares it with the row the sheet expects. It then updates only the
 * columns the user changed, or inserts a new row, and upserts every interval slot.
 * GrabaProgramacio drives the save and the question asked when another writer changed the row.
 * Navigation and search return only serials that fit 32 bits, and deleteDevice clears a serial
 * from every device table.
 */
#include "programming/SheetRepository.h"

#include "common/Database.h"
#include "common/Prompter.h"
#include "common/StoredValue.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"
#include "programming/SheetText.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace nbx {

namespace {

// Weekday columns by Weekday (Sunday first): start, end.
const char* const kWeekdayColumns[7][2] = {
    {"TDomingoInicio", "TDomingoFin"},     {"TLunesInicio", "TLunesFin"},   {"TMartesInicio", "TMartesFin"},
    {"TMiercolesInicio", "TMiercolesFin"}, {"TJuevesInicio", "TJuevesFin"}, {"TViernesInicio", "TViernesFin"},
    {"TSabadoInicio", "TSabadoFin"},
};
// Weekday session labels, Sunday first.
constexpr long kWeekdayLabels[7] = {89, 83, 84, 85, 86, 87, 88};

// Octave column names in sheet order; index 0 is the first octave box.
const char* const kOctaveColumns[9] = {"SOctava31,5Hz", "SOctava63Hz", "SOctava125Hz",
                                       "SOctava250Hz",  "SOctava500Hz", "SOctava1kHz",
                                       "SOctava2kHz",   "SOctava4kHz",  "SOctava8kHz"};

// Every table deleteDevice clears for a serial, Programacion last.
const char* const kDeviceTables[] = {"IntervaloInhabil", "Sesiones",        "Intervalos",        "DiaBorrado",
                                     "DiaReprogramado",  "DiaFinalBateria", "DescargaPendiente", "Programacion"};

// Links a search field to its form control name, its column and the string id searchPrompt passes
// to GetS.
struct SearchColumn {
    SearchField field;
    const char* control;
    const char* column;
    long labelId;
};
const SearchColumn kSearchColumns[] = {
    {SearchField::NumeroSerie, "MaskNumeroSerie", "LNumeroSerie", 2},
    {SearchField::Version, "MaskVersion", "TVersion", 3},
    {SearchField::Fecha, "MaskFecha", "DFecha", 4},
    {SearchField::Contacto, "MaskContacto", "TContacto", 5},
    {SearchField::Local, "MaskLocal", "TLocal", 6},
    {SearchField::Direccion, "MaskDireccion", "TDireccion", 7},
    {SearchField::Poblacion, "MaskPoblacion", "TPoblacion", 8},
    {SearchField::Telefono, "MaskTelefono", "TTelefono", 9},
};

// A field that is not in the table falls back to the serial entry.
const SearchColumn& searchColumn(SearchField f)
{
    for (const SearchColumn& c : kSearchColumns)
        if (c.field == f)
            return c;
    return kSearchColumns[0];
}

// Used for every table or column name put into SQL text; names such as SOctava31,5Hz contain a
// comma.
QString col(const char* name) { return quoteIdentifier(QString::fromUtf8(name)); }

// The failure of a query on `db`; never empty, so that callers can tell a failure from "none".
DbError failureOf(const QSqlDatabase& db, const QSqlQuery& q)
{
    DbError failure = dbError(db, q.lastError());
    // When the driver gives no text, the failing SQL becomes the message.
    if (failure.isEmpty())
        failure.text = QStringLiteral("SQL: ") + q.lastQuery();
    return failure;
}

// Runs `sql` on `db`; on failure fills `error`.
bool execOrFail(const QSqlDatabase& db, QSqlQuery& q, DbError* error, const QString& sql)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = failureOf(db, q);
    return false;
}

// Prepares `sql` on `db`, binds `values` and runs it; on failure fills `error`. A statement that
// cannot be prepared keeps its own failure (a missing table, a busy or damaged database): running
// it would put the SQL module's "Parameter count mismatch" in its place.
bool run(const QSqlDatabase& db, QSqlQuery& q, const QString& sql, const QVariantList& values, DbError* error)
{
    if (q.prepare(sql)) {
        for (const QVariant& value : values)
            q.addBindValue(value);
        if (q.exec())
            return true;
    }
    if (error)
        *error = failureOf(db, q);
    return false;
}

// Yes/No as stored: -1 or 0.
int yesNo(bool on) { return on ? -1 : 0; }

// A sheet date as ISO text for DFecha; an unreadable date gives an empty text.
QString storedDate(const QString& sheetDate)
{
    const std::optional<QDate> d = parseSheetDate(sheetDate);
    return d ? d->toString(Qt::ISODate) : QString();
}

// Two-digit action seconds: "5" gives "05", and a text that is not a byte gives "00".
QString actionTime(const QString& text, const QLocale& locale)
{
    const std::optional<quint8> v = byteValue(text, locale);
    return QStringLiteral("%1").arg(int(v.value_or(0)), 2, 10, QLatin1Char('0'));
}

// The seconds of a stored "LeqNNs" action type ("Leq05s" gives "05"); none for any other text.
std::optional<QString> actionSeconds(const QString& stored)
{
    // One or two digits only, so neither "Leq125ms" nor "Leq125s" matches.
    static const QRegularExpression re(QStringLiteral("^Leq(\\d{1,2})s$"));
    const QRegularExpressionMatch m = re.match(stored);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// A column read as the box shows it: NULL as an empty text, numbers as their decimal text.
QString numberText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    // Whole values print with no decimal part: 80.0 gives "80" and 2.5 gives "2.5". The 1e15 bound
    // keeps the qint64 cast in range.
    if (d == std::floor(d) && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d);
}

QString octaveText(const QVariant& v, const QLocale& locale)
{
    if (v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    // Up to seven significant digits, in the locale's decimal sign and with no group separator:
    // 1000.5 in a comma locale gives "1000,5".
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(d, 'g', 7);
}

// An interval time as stored ("hh:mm", or a date-time from an import) normalised to "hh:mm".
QString intervalTime(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return kEmptyIntervalTime;
    // Takes the first h:m pair anywhere in the text, so a date-time yields its time: " 7:05:00"
    // gives fmtTime(7, 5). A text with no such pair is kept as it is.
    static const QRegularExpression re(QStringLiteral("(\\d{1,2}):(\\d{1,2})"));
    const QString t = v.toString();
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch())
        return t;
    return fmtTime(m.captured(1).toInt(), m.captured(2).toInt());
}

QString intervalDate(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return kEmptyIntervalDate;
    // Any other text is kept as stored.
    return v.toString();
}

// `query` ended by the condition that keeps the serials a sheet can show: navigation passes over
// any beyond 32 bits (left by another program).
QString shownSerials(const char* query)
{
    // `query` must end with WHERE or AND, as every caller's does.
    return QLatin1String(query) + QStringLiteral(" LNumeroSerie BETWEEN -2147483648 AND 2147483647");
}

std::optional<qint32> scalarSerial(const QSqlDatabase& db, const QString& sql, std::optional<qint32> bound,
                                   DbError* error)
{
    QSqlQuery q(db);
    // The bound value is passed only when given; a failed query or an empty result gives none.
    if (!run(db, q, sql, bound ? QVariantList{*bound} : QVariantList(), error) || !q.next())
        return std::nullopt;
    return storedSerial(q.value(0));
}

using Columns = QList<std::pair<QString, QVariant>>;

// The Programacion columns the sheet writes and their values, in the order the sheet writes them.
// A box that holds no value of its column's type gives NULL (only a stored row read back can).
Columns sheetColumns(const SheetValues& s, const QLocale& locale)
{
    Columns columns;
    // The list keeps insertion order; sameStoredRow and write compare lists built by this same
    // function, so the order must stay the same on both sides.
    auto set = [&](const char* column, const QVariant& value) { columns.append({QString::fromUtf8(column), value}); };
    auto byte = [&](const QString& t) {
        const std::optional<quint8> v = byteValue(t, locale);
        return v ? QVariant(int(*v)) : QVariant();
    };
    set("DFecha", storedDate(s.fecha));
    set("TModelo", QStringLiteral("NBX70"));
    set("TContacto", s.contacto);
    set("TLocal", s.local);
    set("TDireccion", s.direccion);
    set("TPoblacion", s.poblacion);
    set("TTelefono", s.telefono);
    set("TNota", s.nota);
    set("TVersion", s.version);
    if (hasCmi(s.version))
        set("CMI", yesNo(s.cmi == 1));
    set("BoCambioHora", yesNo(s.cambioHora == 1));
    // The stored type is "Leq" followed by two-digit seconds, so "1" gives "Leq01s"; read turns it
    // back through actionSeconds.
    if (s.optionLocal == LocalAction::Leq1s)
        set("TTipoActuacionLocal", QStringLiteral("Leq") + actionTime(s.tempsActLoc, locale) + QLatin1Char('s'));
    else if (s.optionLocal == LocalAction::Leq125)
        set("TTipoActuacionLocal", QStringLiteral("Leq125ms"));
    if (s.optionVei == VecinoAction::No)
        set("TTipoActuacionVecino", QStringLiteral("0"));
    else if (s.optionVei == VecinoAction::Leq1s)
        set("TTipoActuacionVecino", QStringLiteral("Leq") + actionTime(s.tempsActVei, locale) + QLatin1Char('s'));
    else
        set("TTipoActuacionVecino", QStringLiteral("Leq125ms"));
    set("TIdioma", QStringLiteral("Español"));
    set("ByTLeq", byte(s.tLeq));
    set("ByMFast", byte(s.mFast));
    set("BoImpresion", yesNo(false));
    // Weekdays are written Monday to Sunday, through the Sunday-first column table.
    for (int d : {Lunes, Martes, Miercoles, Jueves, Viernes, Sabado, Domingo}) {
        set(kWeekdayColumns[d][0], s.horarioIni[d]);
        set(kWeekdayColumns[d][1], s.horarioFi[d]);
    }
    set("ByNivelDiaLocal", byte(s.diaLocal));
    set("ByNivelDiaVecino", byte(s.diaVei));
    set("THoraEmpiezaNoche", s.empiezaNoche);
    set("THoraTerminaNoche", s.terminaNoche);
    set("ByNivelNocheLocal", byte(s.nitLocal));
    set("ByNivelNocheVecino", byte(s.nitVei));
    // Attenuation is stored rounded to a whole number.
    const std::optional<double> att = boxNumber(s.tiempoAtenuacion, locale);
    set("ITiempoAtenuacion", att ? QVariant(int(std::nearbyint(*att))) : QVariant());
    set("ByRings", byte(s.rings));
    // Octaves are stored rounded to tenths: 12.34 is stored as 12.3.
    for (int m = 0; m < 9; ++m) {
        const std::optional<double> v = boxNumber(s.octavas[m], locale);
        set(kOctaveColumns[m], v ? QVariant(std::nearbyint(*v * 10.0) / 10.0) : QVariant());
    }
    return columns;
}

// Interval slot `i` as the save writes it: start day, start time, end day, end time.
std::array<QString, 4> intervalRow(const InhibitedIntervals& v, int i)
{
    // Dates are cut to their first eight characters, both for the comparison and for the save.
    return {v.fechaIni[i].left(8), v.horaIni[i], v.fechaFi[i].left(8), v.horaFi[i]};
}

// Whether two reads of a stored row (none: no row) show the same sheet.
bool sameStoredRow(const std::optional<SheetValues>& a, const std::optional<SheetValues>& b, const QLocale& locale)
{
    // Two missing rows match; a row never matches a missing one.
    if (!a || !b)
        return !a && !b;
    if (sheetColumns(*a, locale) != sheetColumns(*b, locale))
        return false;
    for (int i = 0; i < kIntervalCount; ++i)
        if (intervalRow(a->intervals, i) != intervalRow(b->intervals, i))
            return false;
    return true;
}

} // namespace

std::optional<SearchField> searchFieldFromControl(const QString& campoActual)
{
    for (const SearchColumn& c : kSearchColumns)
        if (campoActual == QLatin1String(c.control))
            return c.field;
    return std::nullopt;
}

// GetS(20), a space, then the field's label.
QString searchPrompt(SearchField field) { return GetS(20) + QLatin1Char(' ') + GetS(searchColumn(field).labelId); }

qint32 sheetSerial(const SheetValues& sheet)
{
    bool ok = false;
    // Surrounding spaces are ignored. Text that is not a whole number, or falls outside 32 bits,
    // gives 0, which validateForSave refuses.
    const qlonglong v = sheet.numeroSerie.trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return qint32(v);
}

// Returns the sentence naming the first field that cannot be saved, checked in this order, or an
// empty text when all pass.
QString validateForSave(const SheetValues& s, const QLocale& locale)
{
    const qint32 serial = sheetSerial(s);
    // Serials from 1 to 999999 only.
    if (serial < 1 || serial > 999999)
        return invalidFieldMessage(2);
    if (!parseSheetDate(s.fecha))
        return invalidFieldMessage(4);
    const struct {
        const QString* text;
        int width;
        long labelId;
    } texts[] = {{&s.contacto, 30, 5},   {&s.local, 30, 6},     {&s.direccion, 30, 7},
                 {&s.poblacion, 30, 8},  {&s.telefono, 15, 9},  {&s.version, 5, 3},
                 {&s.empiezaNoche, 5, 78}, {&s.terminaNoche, 5, 79}};
    // Longest text each column takes: 30 characters for the contact and address fields, 15 for the
    // phone, and 5 for the version and night times.
    for (const auto& t : texts)
        if (t.text->size() > t.width)
            return invalidFieldMessage(t.labelId);
    for (int d = 0; d < 7; ++d)
        if (s.horarioIni[d].size() > 5 || s.horarioFi[d].size() > 5)
            return invalidFieldMessage(kWeekdayLabels[d]);
    const struct {
        const QString* text;
        long labelId;
    } bytes[] = {{&s.diaLocal, 102}, {&s.diaVei, 103}, {&s.nitLocal, 104}, {&s.nitVei, 105},
                 {&s.tLeq, 10},      {&s.mFast, 77},   {&s.rings, 170}};
    for (const auto& b : bytes)
        if (!byteValue(*b.text, locale))
            return invalidFieldMessage(b.labelId);
    const std::optional<double> att = boxNumber(s.tiempoAtenuacion, locale);
    // Same rounding and 16-bit bounds as the device block uses.
    if (!att || std::nearbyint(*att) < -32768 || std::nearbyint(*att) > 32767)
        return invalidFieldMessage(80);
    // The action seconds are checked only when the seconds option is chosen.
    if (s.optionLocal == LocalAction::Leq1s && !byteValue(s.tempsActLoc, locale))
        return invalidFieldMessage(65);
    if (s.optionVei == VecinoAction::Leq1s && !byteValue(s.tempsActVei, locale))
        return invalidFieldMessage(66);
    for (int m = 0; m < 9; ++m)
        if (!boxNumber(s.octavas[m], locale)) // an empty box is no value, as for the levels
            return invalidFieldMessage(161 + m);
    return QString();
}

SheetRepository::SheetRepository(QSqlDatabase db) : db_(std::move(db)) {}

bool SheetRepository::exists(qint32 serial, DbError* error) const
{
    QSqlQuery q(db_);
    // True only when the query runs and finds a row; a failed query also gives false, with `error`
    // filled.
    return run(db_, q, QStringLiteral("SELECT 1 FROM Programacion WHERE LNumeroSerie = ?"), {serial}, error)
        && q.next();
}

// Reads over `sheet`, so fields the table does not hold keep their values; on failure or when
// there is no row, `sheet` is unchanged.
bool SheetRepository::load(qint32 serial, SheetValues& sheet, DbError* error, const QLocale& locale) const
{
    std::optional<SheetValues> row;
    if (!read(serial, sheet, &row, error, locale))
        return false;
    // A missing row becomes a failure built from GetS(29) and the serial.
    if (!row) {
        if (error)
            *error = DbError::sentence(GetS(29) + QLatin1Char(' ') + QString::number(serial));
        return false;
    }
    sheet = *row;
    return true;
}

bool SheetRepository::read(qint32 serial, const SheetValues& over, std::optional<SheetValues>* row, DbError* error,
                           const QLocale& locale) const
{
    // Reset first, so any failure below leaves `row` empty; finding no row still returns true.
    row->reset();
    QSqlQuery q(db_);
    if (!run(db_, q, QStringLiteral("SELECT * FROM Programacion WHERE LNumeroSerie = ?"), {serial}, error))
        return false;
    if (!q.next())
        return true;
    auto v = [&](const char* name) { return q.value(QString::fromUtf8(name)); };
    auto text = [&](const char* name) { return v(name).isNull() ? QString() : v(name).toString(); };

    // Starts from `over`, so fields the table does not hold carry through into `row`.
    SheetValues s = over;
    s.numeroSerie = QString::number(serial);
    // DFecha may hold a date-time: its first ten characters are read as an ISO date, and an
    // invalid one gives an empty sheet date.
    const QDate fecha = QDate::fromString(text("DFecha").left(10), Qt::ISODate);
    s.fecha = fecha.isValid() ? formatSheetDate(fecha) : QString();
    s.contacto = text("TContacto");
    s.local = text("TLocal");
    s.direccion = text("TDireccion");
    s.poblacion = text("TPoblacion");
    s.telefono = text("TTelefono");
    s.nota = text("TNota");
    s.version = text("TVersion");
    // The CMI box is shown only for firmware with CMI; otherwise `cmi` keeps the value from
    // `over`.
    if (hasCmi(s.version)) {
        s.cmiVisible = true;
        s.cmi = v("CMI").toDouble() != 0 ? 1 : 0; // any non-zero value is yes
    } else {
        s.cmiVisible = false;
    }
    s.cambioHora = v("BoCambioHora").toDouble() != 0 ? 1 : 0;

    const QString local = text("TTipoActuacionLocal");
    // A stored "LeqNNs" selects the seconds option with its digits; any other text, the empty one
    // included, selects Leq125.
    if (const std::optional<QString> t = actionSeconds(local)) {
        s.optionLocal = LocalAction::Leq1s;
        s.tempsActLoc = *t;
    } else {
        s.optionLocal = LocalAction::Leq125;
    }
    const QString vecino = text("TTipoActuacionVecino");
    // The neighbour action falls back to no action, not to Leq125.
    if (vecino == QLatin1String("Leq125ms")) {
        s.optionVei = VecinoAction::Leq125;
    } else if (const std::optional<QString> t = actionSeconds(vecino)) {
        s.optionVei = VecinoAction::Leq1s;
        s.tempsActVei = *t;
    } else {
        s.optionVei = VecinoAction::No;
    }
    s.tLeq = numberText(v("ByTLeq"));
    s.mFast = numberText(v("ByMFast"));
    for (int d = 0; d < 7; ++d) {
        s.horarioIni[d] = text(kWeekdayColumns[d][0]);
        s.horarioFi[d] = text(kWeekdayColumns[d][1]);
    }
    s.diaLocal = numberText(v("ByNivelDiaLocal"));
    s.diaVei = numberText(v("ByNivelDiaVecino"));
    s.empiezaNoche = text("THoraEmpiezaNoche");
    s.terminaNoche = text("THoraTerminaNoche");
    // The day period is the night's complement, so its ends are the night's, swapped.
    s.empiezaDia = s.terminaNoche;
    s.terminaDia = s.empiezaNoche;
    s.nitLocal = numberText(v("ByNivelNocheLocal"));
    s.nitVei = numberText(v("ByNivelNocheVecino"));
    s.tiempoAtenuacion = numberText(v("ITiempoAtenuacion"));
    s.rings = numberText(v("ByRings"));
    for (int m = 0; m < 9; ++m)
        s.octavas[m] = octaveText(v(kOctaveColumns[m]), locale);

    // Intervals: a slot without a row is empty; a failed query fails the load.
    s.intervals.clear();
    QSqlQuery iq(db_);
    if (!run(db_, iq,
             QStringLiteral("SELECT ByIntervalo, TDiaEmpiezaInt, THoraEmpiezaInt, TDiaTerminaInt, THoraTerminaInt "
                            "FROM IntervaloInhabil WHERE LNumeroSerie = ? AND ByIntervalo BETWEEN 1 AND 30 "
                            "ORDER BY ByIntervalo"),
             {serial}, error))
        return false;
    while (iq.next()) {
        const std::optional<qint64> number = storedWhole(iq.value(0), 1, kIntervalCount);
        if (!number)
            continue; // the slot is tested here, not left to the query's filter
        // Slot numbers count from 1, so slot 1 fills index 0.
        const int i = int(*number) - 1;
        s.intervals.fechaIni[i] = intervalDate(iq.value(1));
        s.intervals.horaIni[i] = intervalTime(iq.value(2));
        s.intervals.fechaFi[i] = intervalDate(iq.value(3));
        s.intervals.horaFi[i] = intervalTime(iq.value(4));
    }
    *row = s;
    return true;
}

// Saves with no stored-row check: with nothing to compare, every column and every interval row is
// written.
bool SheetRepository::save(const SheetValues& s, const QDateTime& now, DbError* error, const QLocale& locale)
{
    return write(s, false, std::nullopt, std::nullopt, now, nullptr, error, locale) == SaveOutcome::Saved;
}

// Checked save. `asRead` is the row the user's edits started from and `over` the row expected to
// be stored now; `stored` receives the row left by the save, or the row found when it had changed.
SheetRepository::SaveOutcome SheetRepository::save(const SheetValues& s, const std::optional<SheetValues>& asRead,
                                                   const std::optional<SheetValues>& over, const QDateTime& now,
                                                   std::optional<SheetValues>* stored, DbError* error,
                                                   const QLocale& locale)
{
    return write(s, true, asRead, over, now, stored, error, locale);
}

SheetRepository::SaveOutcome SheetRepository::write(const SheetValues& s, bool check,
                                                    const std::optional<SheetValues>& asRead,
                                                    const std::optional<SheetValues>& over, const QDateTime& now,
                                                    std::optional<SheetValues>* stored, DbError* error,
                                                    const QLocale& locale)
{
    // Validation runs before beginWrite, so a refused sheet touches no database state.
    const QString invalid = validateForSave(s, locale);
    if (!invalid.isEmpty()) {
        if (error)
            *error = DbError::sentence(invalid);
        return SaveOutcome::Failed;
    }
    const qint32 serial = sheetSerial(s);
    const Columns columns = sheetColumns(s, locale);
    // What the save compares with: none writes every column and interval row.
    const std::optional<SheetValues> base = check ? asRead : std::nullopt;

    // The read, the comparison and every write below fall between beginWrite and commitWrite or
    // rollbackWrite.
    if (!beginWrite(db_, error))
        return SaveOutcome::Failed;
    // Every failure after beginWrite rolls back before it returns.
    auto failWith = [&](const DbError& failure) {
        rollbackWrite(db_);
        if (error)
            *error = failure;
        return SaveOutcome::Failed;
    };
    auto fail = [&](const QSqlQuery& failed) { return failWith(failureOf(db_, failed)); };

    std::optional<SheetValues> current;
    DbError readError;
    // Reads the row as it is stored now, laid over `s`.
    if (!read(serial, s, &current, &readError, locale))
        return failWith(readError);
    // Compares with `over`, not `asRead`. No expected row and none stored goes on. A row that
    // appeared, vanished or differs returns StoredRowChanged with the current row in `stored`, or
    // none when the row was deleted.
    if (check && !sameStoredRow(current, over, locale)) {
        rollbackWrite(db_);
        if (stored)
            *stored = current;
        return SaveOutcome::StoredRowChanged;
    }

    QSqlQuery q(db_);
    if (current) {
        // Only the columns the user changed: the others keep what is stored.
        const Columns asReadColumns = base ? sheetColumns(*base, locale) : Columns();
        QStringList assignments;
        QVariantList values;
        for (const auto& [column, value] : columns) {
            // A pair whose column and value both match the as-read row is skipped: if the user
            // changed only TContacto, the UPDATE sets TContacto alone.
            if (base && asReadColumns.contains({column, value}))
                continue;
            assignments << quoteIdentifier(column) + QStringLiteral(" = ?");
            values << value;
        }
        // With no changed column there is no UPDATE, but the interval slots below are still
        // written.
        if (!assignments.isEmpty()) {
            if (!q.prepare(QStringLiteral("UPDATE Programacion SET %1 WHERE LNumeroSerie = ?")
                               .arg(assignments.join(QStringLiteral(", ")))))
                return fail(q);
            for (const QVariant& value : values)
                q.addBindValue(value);
            q.addBindValue(serial);
            if (!q.exec())
                return fail(q);
        }
    } else {
        QStringList all;
        QVariantList allValues;
        for (const auto& [column, value] : columns) {
            all << quoteIdentifier(column);
            allValues << value;
        }
        // A new row also starts its counters at zero and stamps the save clock in DFechaTotales
        // and THoraTotales.
        const struct {
            const char* column;
            QVariant value;
        } totals[] = {{"LNumeroSerie", serial},
                      {"DFechaTotales", now.date().toString(Qt::ISODate)},
                      {"THoraTotales", now.time().toString(QStringLiteral("HH:mm:ss"))},
                      {"LPasadasLocal", 0},
                      {"LPasadasVecino", 0},
                      {"LE3", 0},
                      {"LCB", 0}};
        for (const auto& t : totals) {
            all << col(t.column);
            allValues << t.value;
        }
        QStringList marks;
        for (int i = 0; i < all.size(); ++i)
            marks << QStringLiteral("?");
        if (!q.prepare(QStringLiteral("INSERT INTO Programacion (%1) VALUES (%2)")
                           .arg(all.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
            return fail(q);
        for (const QVariant& value : allValues)
            q.addBindValue(value);
        if (!q.exec())
            return fail(q);
    }

    // Every slot gets its row; a slot the user did not change keeps a row that is there.
    const QString insert = QStringLiteral(
        "INSERT INTO IntervaloInhabil (LNumeroSerie, ByIntervalo, TDiaEmpiezaInt, THoraEmpiezaInt, TDiaTerminaInt, "
        "THoraTerminaInt) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (LNumeroSerie, ByIntervalo) DO ");
    // Both statements are prepared once and reused for every slot; the bind values are added
    // afresh before each exec.
    QSqlQuery changed(db_), kept(db_);
    if (!changed.prepare(insert + QStringLiteral(
            "UPDATE SET TDiaEmpiezaInt = excluded.TDiaEmpiezaInt, THoraEmpiezaInt = excluded.THoraEmpiezaInt, "
            "TDiaTerminaInt = excluded.TDiaTerminaInt, THoraTerminaInt = excluded.THoraTerminaInt")))
        return fail(changed);
    if (!kept.prepare(insert + QStringLiteral("NOTHING")))
        return fail(kept);
    for (int i = 0; i < kIntervalCount; ++i) {
        const std::array<QString, 4> row = intervalRow(s.intervals, i);
        // When the row exists and a slot equals its as-read value, DO NOTHING is used, so another
        // writer's change to that slot survives. A changed slot, a new row or an unchecked save
        // overwrites the slot.
        QSqlQuery& iq = current && base && intervalRow(base->intervals, i) == row ? kept : changed;
        iq.addBindValue(serial);
        iq.addBindValue(i + 1);
        for (const QString& value : row)
            iq.addBindValue(value);
        if (!iq.exec())
            return fail(iq);
    }
    // The stored row is read back before the commit, so it shows what this save left.
    if (stored && !read(serial, s, stored, &readError, locale))
        return failWith(readError);
    // A failed commit reports Failed even though `stored` may already be filled.
    return commitWrite(db_, error) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

// All tables are cleared in one write; the first delete that fails rolls back every earlier one.
bool SheetRepository::deleteDevice(qint32 serial, DbError* error)
{
    if (!beginWrite(db_, error))
        return false;
    for (const char* table : kDeviceTables) {
        QSqlQuery q(db_);
        DbError failure;
        if (!run(db_, q, QStringLiteral("DELETE FROM %1 WHERE LNumeroSerie = ?").arg(col(table)), {serial}, &failure)) {
            rollbackWrite(db_);
            if (error)
                *error = failure;
            return false;
        }
    }
    return commitWrite(db_, error);
}

QList<qint32> SheetRepository::orderedSerials(DbError* error) const
{
    QList<qint32> out;
    QSqlQuery q(db_);
    // A failed query returns an empty list, the same as an empty table; only `error` tells the two
    // apart.
    if (!execOrFail(db_, q, error, QStringLiteral("SELECT LNumeroSerie FROM Programacion ORDER BY LNumeroSerie")))
        return out;
    while (q.next())
        if (const std::optional<qint32> serial = storedSerial(q.value(0))) // no other serial can be shown
            out << *serial;
    return out;
}

std::optional<qint32> SheetRepository::first(DbError* error) const
{
    // The first and last serials the sheet can show, under the 32-bit condition.
    return scalarSerial(db_, shownSerials("SELECT MIN(LNumeroSerie) FROM Programacion WHERE"), std::nullopt, error);
}

std::optional<qint32> SheetRepository::last(DbError* error) const
{
    return scalarSerial(db_, shownSerials("SELECT MAX(LNumeroSerie) FROM Programacion WHERE"), std::nullopt, error);
}

std::optional<qint32> SheetRepository::next(qint32 from, DbError* error) const
{
    // The closest shown serial above `from`; previous takes the closest one below.
    return scalarSerial(db_, shownSerials("SELECT MIN(LNumeroSerie) FROM Programacion WHERE LNumeroSerie > ? AND"), from,
                        error);
}

std::optional<qint32> SheetRepository::previous(qint32 from, DbError* error) const
{
    return scalarSerial(db_, shownSerials("SELECT MAX(LNumeroSerie) FROM Programacion WHERE LNumeroSerie < ? AND"), from,
                        error);
}

// Scans every row in serial order and matches in C++, ignoring case, returning the first serial
// whose shown text contains `text`. An empty `text` matches the first row that has any shown text.
std::optional<qint32> SheetRepository::search(SearchField field, const QString& text, DbError* error) const
{
    const SearchColumn& sc = searchColumn(field);
    QSqlQuery q(db_);
    if (!execOrFail(db_, q, error,
                    QStringLiteral("SELECT LNumeroSerie, %1 FROM Programacion ORDER BY LNumeroSerie").arg(col(sc.column))))
        return std::nullopt;
    while (q.next()) {
        const std::optional<qint32> serial = storedSerial(q.value(0));
        if (!serial)
            continue;
        const QVariant v = q.value(1);
        QStringList shown;
        // A date matches in either the sheet's format or dd/MM/yyyy; an unreadable date never
        // matches.
        if (field == SearchField::Fecha) {
            const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
            if (d.isValid())
                shown << formatSheetDate(d) << d.toString(QStringLiteral("dd/MM/yyyy"));
        } else if (field == SearchField::NumeroSerie) {
            // Matches on the number's text: with serials 5, 112 and 120, "12" returns 112.
            shown << QString::number(*serial);
        } else if (!v.isNull()) {
            // A NULL column never matches.
            shown << v.toString();
        }
        for (const QString& t : shown)
            if (t.contains(text, Qt::CaseInsensitive))
                return *serial;
    }
    return std::nullopt;
}

namespace {

// Write saves again over the row found, ShowStored replaces the sheet with that row, and Cancel
// leaves everything as it is.
enum class OverAnswer { Write, ShowStored, Cancel };

// Asks before a save writes over a stored row that changed since the sheet read it (`stillStored`)
// or that was deleted meanwhile.
OverAnswer askBeforeWritingOver(qint32 serial, bool stillStored)
{
    const QString number = QString::number(serial);
    // A deleted row offers only Yes or No: Yes saves the sheet again as a new row, and No keeps
    // the sheet's texts with no stored row.
    if (!stillStored) {
        const QString text =
            GetS(QStringLiteral("Otra copia del programa u otro programa ha borrado la ficha %s desde que se mostró."),
                 {number})
            + QLatin1Char('\r') + GetS(QStringLiteral("¿Desea guardarla de nuevo tal como se muestra?"));
        const Prompter::Answer a = prompter().message(text, Prompter::Icon::Exclamation, Prompter::Buttons::YesNo);
        return a == Prompter::Answer::Yes ? OverAnswer::Write : OverAnswer::ShowStored;
    }
    const QStringList lines = {
        GetS(QStringLiteral("Otra copia del programa, otro programa o una importación ha cambiado la ficha %s desde "
                            "que se mostró."),
             {number}),
        GetS(QStringLiteral("¿Desea guardar sobre ella solo los datos que usted ha cambiado?")),
        GetS(QStringLiteral("Sí: se guardan sus cambios y se muestra la ficha resultante.")),
        GetS(QStringLiteral("No: se muestra la ficha guardada, sin sus cambios.")),
        GetS(QStringLiteral("Cancelar: no se guarda nada y la ficha sigue como está.")),
    };
    const QString text = lines.join(QLatin1Char('\r'));
    switch (prompter().message(text, Prompter::Icon::Exclamation, Prompter::Buttons::YesNoCancel)) {
    case Prompter::Answer::Yes: return OverAnswer::Write;
    case Prompter::Answer::No: return OverAnswer::ShowStored;
    // Any answer other than Yes or No, such as closing the box, cancels.
    default: return OverAnswer::Cancel;
    }
}

} // namespace

// Loops until a save succeeds, fails or is given up; each StoredRowChanged asks again, with the
// newly found row as the expected one.
bool GrabaProgramacio(SheetValues& sheet, ProgrammingState& state, SheetRepository& repo, const Clock& now)
{
    const qint32 serial = sheetSerial(sheet);
    std::optional<SheetValues> asRead = state.sheetAsRead;
    if (asRead && sheetSerial(*asRead) != serial)
        asRead.reset(); // a sheet not stored when it was made
    // `asRead` stays fixed as the base that decides which columns count as changed; `over` moves
    // to the latest row seen.
    std::optional<SheetValues> over = asRead;
    bool overOthers = false; // the user chose to write over another program's row
    for (;;) {
        DbError error;
        std::optional<SheetValues> stored;
        switch (repo.save(sheet, asRead, over, now(), &stored, &error)) {
        case SheetRepository::SaveOutcome::Saved:
            if (overOthers)
                sheet = *stored; // what the other program changed shows with the user's changes
            // The row just stored becomes the base for the next save.
            state.sheetAsRead = stored;
            state.fichaModificada = false;
            return true;
        case SheetRepository::SaveOutcome::Failed:
            // A refused sheet says what to mend; a database that failed says what and why.
            reportFailure(DatabaseTask::Save, error);
            return false;
        case SheetRepository::SaveOutcome::StoredRowChanged:
            switch (askBeforeWritingOver(serial, stored.has_value())) {
            case OverAnswer::Write: // over the row as it is now; asked again should it change again
                // When the row was deleted, `over` becomes none and the next pass inserts the
                // sheet as a new row.
                over = stored;
                overOthers = true;
                continue;
            case OverAnswer::ShowStored:
                // After a deletion the sheet keeps its texts with no stored row; either way
                // fichaModificada is cleared.
                if (stored)
                    sheet = *stored;
                state.sheetAsRead = stored;
                state.fichaModificada = false;
                return false;
            case OverAnswer::Cancel:
                // Cancel leaves both the sheet and the state as they were.
                return false;
            }
        }
    }
}

bool CarregaProgramacio(qint32 serial, SheetValues& sheet, ProgrammingState& state, const SheetRepository& repo,
                        const Clock& now)
{
    DbError error;
    // Loads into a copy, so a failed load leaves `sheet` as shown.
    SheetValues loaded = sheet;
    if (!repo.load(serial, loaded, &error)) {
        reportFailure(DatabaseTask::Read, error);
        return false;
    }
    // The clock fields show the load time, not anything stored.
    loaded.textFecha = formatSheetDate(now().date());
    loaded.textHora = formatLongTime(now().time());
    sheet = loaded;
    // This copy is the base a later save compares with; the clock fields in it are not among the
    // compared columns.
    state.sheetAsRead = loaded;
    state.fichaModificada = false;
    return true;
}

bool BorraFicha(qint32 serial, SheetRepository& repo)
{
    DbError error;
    if (!repo.deleteDevice(serial, &error)) {
        // A failed delete is reported as a save task.
        reportFailure(DatabaseTask::Save, error);
        return false;
    }
    return true;
}

} // namespace nbx
