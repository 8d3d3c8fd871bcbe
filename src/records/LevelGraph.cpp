/*
 * Turns a device's stored interval records into the values of a 50-point level chart and event
 * chart, and serves the data labels that read those values back. IntervalGraphSource::window reads
 * one window of records, oldest first, and Dibuixa fills a GraphValues from it. levelReadout, the
 * label texts, the anchors and graphMouseAction then work on that GraphValues at the point under
 * the mouse. IntervalGraphSource keeps the last count it read; window uses that count to choose
 * which end of the history to read from, so count must come first for the newest-end path to be
 * used.
 */
#include "records/LevelGraph.h"

#include "common/Database.h"
#include "localisation/Strings.h"

#include <QDate>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>

namespace nbx {

namespace {

// A record's start as naive seconds (Julian day and time of day, no time zone, so a
// daylight-saving day neither loses nor gains an hour); none when the date or time is missing or
// not a valid moment.
std::optional<qint64> naiveStart(const GraphRecord& r)
{
    const QDate date = QDate::fromString(r.fechaInicio.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // Accepts "hh:mm" or "hh:mm:ss"; with two parts the seconds stay 0.
    const QStringList parts = r.horaInicio.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int hms[3] = {0, 0, 0};
    for (int k = 0; k < parts.size(); ++k) {
        bool ok = false;
        hms[k] = parts[k].toInt(&ok);
        if (!ok || hms[k] < 0)
            return std::nullopt;
    }
    if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59)
        return std::nullopt;
    // Naive seconds make consecutive starts directly comparable: 07:30 on Julian day J gives
    // J*86400 + 27000.
    return date.toJulianDay() * 86400 + hms[0] * 3600 + hms[1] * 60 + hms[2];
}

QString pointLabel(const GraphRecord& r)
{
    const QDate date = QDate::fromString(r.fechaInicio.trimmed(), Qt::ISODate);
    // A single space, the same label the padding loop in Dibuixa gives to points with no record;
    // horaFinal is not checked.
    if (!date.isValid() || r.horaInicio.trimmed().isEmpty())
        return QStringLiteral(" ");
    return date.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral("  ") + r.horaInicio
           + QStringLiteral(" <> ") + r.horaFinal;
}

// A level series value: no value for NULL, the under-range code 59 as -2 where the series has it.
double levelValue(const std::optional<double>& v, bool underRangeCode)
{
    if (!v)
        return kGraphNoValue;
    // leqVecino is read with the flag off, so a stored 59 in it stays 59.
    if (underRangeCode && *v == 59.0)
        return kGraphUnderRange;
    return *v;
}

double limitValue(const std::optional<int>& v)
{
    return v ? double(*v) : kGraphNoValue;
}

qint16 toInt16(int v)
{
    // Clamps to the qint16 range, e.g. 40000 becomes 32767.
    return qint16(std::clamp(v, int(std::numeric_limits<qint16>::min()), int(std::numeric_limits<qint16>::max())));
}

quint8 toByte(int v)
{
    // Clamps to a byte, e.g. -3 becomes 0 and 300 becomes 255.
    return quint8(std::clamp(v, 0, 255));
}

double counterFlag(qint16 v) { return v >= 1 ? 1.0 : 0.0; }
// A byte value of 255 sets no flag; for lineaInsuficiente, eventLabelText shows 255 as dashes.
double byteFlag(quint8 v) { return (v >= 1 && v <= 254) ? 1.0 : 0.0; }

QString oneDecimal(float level, const QLocale& locale)
{
    // Works on a copy so the caller's locale keeps its options; the decimal sign is the locale's,
    // e.g. 65.0 gives "65,0" in a comma locale.
    QLocale l(locale);
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(double(level), 'f', 1);
}

} // namespace

GraphValues::GraphValues()
{
    pointLabels.fill(QString());
}

void Dibuixa(const QList<GraphRecord>& window, GraphValues& values)
{
    const int n = std::min<int>(int(window.size()), kGraphPoints);
    // Index 5 of group 2 is the "Sin datos" series, which marks gaps in the time sequence.
    auto& noData = values.group2[5];

    // The first record is expected at its own start, so it can never mark a gap.
    std::optional<qint64> expected = n > 0 ? naiveStart(window[0]) : std::nullopt;
    for (int i = 0; i < n; ++i) {
        const GraphRecord& r = window[i];

        // Gap rule: a start other than the expected one marks this point and the one before.
        const std::optional<qint64> start = naiveStart(r);
        // Example: a record starts at 10:00 and the next has tLeq 15, so the next is expected at
        // 10:15. If it starts at 10:20, both points get 120. A missing start or expectation counts
        // as no gap.
        if (start && expected && *start != *expected) {
            noData[i] = kGraphNoDataMarker;
            if (i > 0)
                noData[i - 1] = kGraphNoDataMarker;
        } else {
            noData[i] = kGraphNoValue;
        }
        // A missing start clears the expectation, so the following record cannot mark a gap
        // either.
        expected = start;

        values.pointLabels[i] = pointLabel(r);

        auto& lv = values.levels;
        // A nonzero e3 blanks the measured and statistical levels; the limit series 3-5 and the
        // events are still drawn.
        if (r.e3 != 0) {
            for (int s : {0, 1, 2, 6, 7})
                lv[s][i] = kGraphNoValue;
            for (int s = 0; s < 5; ++s)
                values.group2[s][i] = kGraphNoValue;
        } else {
            lv[0][i] = levelValue(r.leqLocal, true);
            lv[1][i] = levelValue(r.leqVecino, false);
            lv[2][i] = levelValue(r.maxFast, true);
            lv[6][i] = levelValue(r.maxLeq1min, true);
            lv[7][i] = levelValue(r.minLeq1min, true);
            for (int s = 0; s < 5; ++s)
                values.group2[s][i] = levelValue(r.statistical[s], true);
        }
        // Local limit 255 blanks both the local and the neighbour limit; the MaxFast limit is not
        // affected.
        if (r.nivelLeqLocal == 255) {
            lv[3][i] = kGraphNoValue;
            lv[4][i] = kGraphNoValue;
        } else {
            lv[3][i] = limitValue(r.nivelLeqLocal);
            lv[4][i] = limitValue(r.nivelLeqVecino);
        }
        lv[5][i] = limitValue(r.nivelMFast);

        // The clamped raw values are kept for eventLabelText; the flags below only say whether
        // each event happened.
        GraphPointEvents& ev = values.pointEvents[i];
        ev.desco = toInt16(r.desco);
        ev.pasadasLocal = toInt16(r.pasadasLocal);
        ev.pasadasVecino = toInt16(r.pasadasVecino);
        ev.e3 = toInt16(r.e3);
        ev.pasMaxFast = toInt16(r.pasMaxFast);
        ev.lineaInsuficiente = toByte(r.lineaInsuficiente);
        ev.dna = toByte(r.dna);
        ev.ena = toByte(r.ena);
        values.events[0][i] = counterFlag(ev.desco);
        values.events[1][i] = counterFlag(ev.pasadasLocal);
        values.events[2][i] = counterFlag(ev.pasadasVecino);
        values.events[3][i] = counterFlag(ev.e3);
        values.events[4][i] = counterFlag(ev.pasMaxFast);
        values.events[5][i] = byteFlag(ev.lineaInsuficiente);
        values.events[6][i] = byteFlag(ev.dna);
        values.events[7][i] = byteFlag(ev.ena);

        // The next record is expected this record's start plus the next record's own length; a
        // missing length or start leaves nothing to compare it with.
        if (i + 1 < n) {
            // The expectation uses the next record's length. With a start of 10:00 and a next tLeq
            // of 15, the expectation becomes 10:15, 900 seconds later.
            const std::optional<int>& t = window[i + 1].tLeq;
            expected = (expected && t) ? std::optional<qint64>(*expected + qint64(*t) * 60) : std::nullopt;
        }
    }

    // Padding points have no record, so their event flags are 0 rather than kGraphNoValue.
    for (int j = n; j < kGraphPoints; ++j) {
        values.pointLabels[j] = QStringLiteral(" ");
        for (auto& s : values.levels)
            s[j] = kGraphNoValue;
        for (auto& s : values.group2)
            s[j] = kGraphNoValue;
        for (auto& s : values.events)
            s[j] = 0.0;
    }
}

GraphSliderRange graphSliderRange(int recordCount)
{
    GraphSliderRange r;
    // Example: 50 records give -1..0. With 120 records, the range is 0..70 and the value starts at
    // 70, the last full window.
    if (recordCount < 51) {
        r.minimum = -1;
        r.maximum = 0;
    } else {
        r.maximum = recordCount - kGraphPoints;
        r.minimum = 0;
    }
    r.value = r.maximum;
    return r;
}

QString UndOrUp(float level, const QLocale& locale)
{
    // An under-range value of -2 is below 60 and so reads "UND"; 0 is treated like no value.
    if (level == -1.0f || level == 0.0f)
        return QStringLiteral("---");
    if (level < 60.0f)
        return QStringLiteral("UND");
    if (level <= 120.0f)
        return oneDecimal(level, locale);
    return QStringLiteral("UP");
}

QString UndOrUp2(float level, const QLocale& locale)
{
    // Used for series 2, which is filled without the under-range code.
    if (level == -1.0f)
        return QStringLiteral("---");
    if (level <= 120.0f)
        return oneDecimal(level, locale);
    return QStringLiteral("UP");
}

LevelReadout levelReadout(const GraphValues& values, int point)
{
    // The point is 1-based. Out of range, the result is all zeros, which UndOrUp shows as "---".
    const int i = point - 1;
    LevelReadout r{};
    if (i < 0 || i >= kGraphPoints)
        return r;
    const auto& lv = values.levels;
    r = {float(lv[0][i]), float(lv[1][i]), float(lv[2][i]), float(lv[6][i]), float(lv[7][i]),
         float(values.group2[0][i]), float(values.group2[1][i]), float(values.group2[2][i]),
         float(values.group2[3][i]), float(values.group2[4][i])};
    return r;
}

QString levelLabelText(const LevelReadout& v, const QLocale& locale)
{
    const QChar cr(13);
    // v[1] is the neighbour level, so it goes through UndOrUp2; the other values go through
    // UndOrUp.
    QString t = GetS(55) + QLatin1Char(':') + UndOrUp(v[0], locale);
    t += QLatin1Char(' ') + GetS(58) + QLatin1Char(':') + UndOrUp2(v[1], locale);
    t += QLatin1Char(' ') + GetS(14) + QLatin1Char(':') + UndOrUp(v[2], locale);
    t += QLatin1Char(' ') + GetS(12) + QLatin1Char(':') + UndOrUp(v[3], locale);
    t += QLatin1Char(' ') + GetS(13) + QLatin1Char(':') + UndOrUp(v[4], locale);
    t += cr;
    // Two CRs leave an empty line between the level row and the statistics row.
    t += cr;
    t += QStringLiteral("L1:") + UndOrUp(v[5], locale);
    t += QStringLiteral(" L5:") + UndOrUp(v[6], locale);
    t += QStringLiteral(" L10:") + UndOrUp(v[7], locale);
    t += QStringLiteral(" L50:") + UndOrUp(v[8], locale);
    t += QStringLiteral(" L90:") + UndOrUp(v[9], locale);
    return t;
}

QString eventLabelText(const GraphPointEvents& e)
{
    // 255 in lineaInsuficiente turns all three byte values into "--"; the five counters are still
    // shown.
    const bool uncalibrated = e.lineaInsuficiente == 255;
    const QString dash = QStringLiteral("--");
    QStringList items;
    items << GetS(50) + QString::number(e.desco) << GetS(51) + QString::number(e.pasadasLocal)
          << GetS(52) + QString::number(e.pasadasVecino) << GetS(53) + QString::number(e.e3)
          << GetS(54) + QString::number(e.pasMaxFast)
          << GetS(120) + (uncalibrated ? dash : QString::number(e.lineaInsuficiente))
          << GetS(121) + (uncalibrated ? dash : QString::number(e.dna) + QLatin1Char('\''))
          << GetS(122) + (uncalibrated ? dash : QString::number(e.ena) + QLatin1Char('\''));
    return items.join(QLatin1Char(' '));
}

int levelLabelAnchor(int point)
{
    // Example: point 21 gives 17, points 22-28 give 16, and point 29 and above give 18.
    if (point < 22)
        return 17;
    return point <= 28 ? 16 : 18;
}

int eventLabelAnchor(int point)
{
    // Example: point 19 gives 33, points 20-29 give 32, and point 30 and above give 34.
    if (point < 20)
        return 33;
    return point <= 29 ? 32 : 34;
}

GraphLabelAction graphMouseAction(bool overLevelChart, double dx, double dy, int region)
{
    GraphLabelAction a;
    // Leaving the plot region hides both labels. The negated test also hides them when dx is NaN.
    if (region != kChartPlotRegion || !(dx > 0.0)) {
        a.kind = GraphLabelAction::Hide;
        return a;
    }
    // Between 50 and 51 the position still rounds to point 50.
    if (dx > kGraphPoints + 1)
        return a;  // far right of the points: nothing changes
    const int p = int(std::nearbyint(dx));  // halves to even
    // A dx such as 0.4 rounds to 0 and leaves the labels as they were.
    if (p < 1 || p > kGraphPoints)
        return a;
    a.kind = GraphLabelAction::Show;
    a.point = p;
    // Over the level chart, the label follows the mouse but never drops below 20; over the event
    // chart it sits at 21.
    a.levelY = overLevelChart ? std::max(dy, 20.0) : 21.0;
    return a;
}

// ---- database ----

namespace {

std::optional<double> realValue(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A non-numeric value reads as NULL, matching the GraphRecord rule.
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<int> intValue(const QVariant& v)
{
    const std::optional<double> d = realValue(v);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    // Clamped before it is rounded: no integer holds a huge real.
    return int(std::llround(std::clamp(*d, -2147483647.0, 2147483647.0)));
}

int counterValue(const QVariant& v)
{
    // A NULL or unreadable counter counts as zero events.
    return intValue(v).value_or(0);
}

// One window of 50 records. The inner query walks the key's index alone (covering: no table row
// is read for the skipped ones), from the nearer end of the history, so that reading a window
// costs at most half the history's index entries; the outer one reads the 50 rows oldest first.
QString windowSql(bool fromNewest)
{
    // From the newest end, OFFSET counts back from the newest record. The outer ORDER BY restores
    // oldest-first order either way.
    const QString dir = fromNewest ? QStringLiteral(" DESC") : QString();
    return QStringLiteral(
               "SELECT DFechaInicio, THoraInicio, THoraFinal, ByTLeq, SLeqLocal, SLeqVecino, SMaxFast,"
               " SMaxLeq1min, SMinLeq1min, SL1, SL5, SL10, SL50, SL90, ByNivelLeqLocal, ByNivelLeqVecino,"
               " ByNivelMFast, IDesco, IPasadasLocal, IPasadasVecino, IE3, IPasMaxFast, ByLineaInsuficiente,"
               " ByDNA, ByENA FROM Intervalos WHERE LNumeroSerie = ? AND (DFechaInicio, THoraInicio) IN"
               " (SELECT DFechaInicio, THoraInicio FROM Intervalos WHERE LNumeroSerie = ?"
               " ORDER BY DFechaInicio%1, THoraInicio%1 LIMIT 50 OFFSET ?)"
               " ORDER BY DFechaInicio, THoraInicio")
        .arg(dir);
}

} // namespace

IntervalGraphSource::IntervalGraphSource(QSqlDatabase db, qint32 serial) : db_(std::move(db)), serial_(serial) {}

std::optional<int> IntervalGraphSource::count(DbError* error)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The serial is bound once here; the window statement binds it twice, once for the outer query
    // and once for the subquery.
    if (!q.prepare(QStringLiteral("SELECT COUNT(*) FROM Intervalos WHERE LNumeroSerie = ?"))) {
        if (error)
            *error = dbError(db_, q.lastError());
        return std::nullopt;
    }
    q.addBindValue(serial_);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = dbError(db_, q.lastError());
        return std::nullopt;
    }
    // The count is kept for window. If rows are added later, the cached count stays stale until
    // count is read again.
    count_ = q.value(0).toInt();
    return count_;
}

bool IntervalGraphSource::window(int offset, QList<GraphRecord>& records, DbError* error)
{
    records.clear();
    // A negative offset reads the first window.
    offset = std::max(offset, 0);
    // From the newest end when that is nearer (the count read last tells where it is).
    const int fromEnd = count_ ? *count_ - kGraphPoints - offset : -1;
    const bool fromNewest = fromEnd >= 0 && fromEnd < offset;
    // Each direction keeps its own statement, prepared once and reused for every later window.
    std::optional<QSqlQuery>& prepared = fromNewest ? newestQuery_ : oldestQuery_;
    if (!prepared) {
        prepared.emplace(db_);
        prepared->setForwardOnly(true);
        if (!prepared->prepare(windowSql(fromNewest))) {
            if (error)
                *error = dbError(db_, prepared->lastError());
            // Dropped so that the next call tries to prepare again.
            prepared.reset();
            return false;
        }
    }
    QSqlQuery& q = *prepared;
    q.bindValue(0, serial_);
    q.bindValue(1, serial_);
    q.bindValue(2, fromNewest ? fromEnd : offset);
    if (!q.exec()) {
        if (error)
            *error = dbError(db_, q.lastError());
        return false;
    }
    // Column indices follow the select list of windowSql.
    while (q.next()) {
        GraphRecord r;
        r.fechaInicio = q.value(0).toString();
        r.horaInicio = q.value(1).toString();
        r.horaFinal = q.value(2).toString();
        r.tLeq = intValue(q.value(3));
        r.leqLocal = realValue(q.value(4));
        r.leqVecino = realValue(q.value(5));
        r.maxFast = realValue(q.value(6));
        r.maxLeq1min = realValue(q.value(7));
        r.minLeq1min = realValue(q.value(8));
        for (int s = 0; s < 5; ++s)
            r.statistical[s] = realValue(q.value(9 + s));
        r.nivelLeqLocal = intValue(q.value(14));
        r.nivelLeqVecino = intValue(q.value(15));
        r.nivelMFast = intValue(q.value(16));
        r.desco = counterValue(q.value(17));
        r.pasadasLocal = counterValue(q.value(18));
        r.pasadasVecino = counterValue(q.value(19));
        r.e3 = counterValue(q.value(20));
        r.pasMaxFast = counterValue(q.value(21));
        r.lineaInsuficiente = counterValue(q.value(22));
        r.dna = counterValue(q.value(23));
        r.ena = counterValue(q.value(24));
        records.append(std::move(r));
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = dbError(db_, q.lastError());
        // A failure partway through the rows discards the records already read.
        records.clear();
        return false;
    }
    // Releases the result set; the prepared statement itself is kept for the next window.
    q.finish();
    return true;
}

} // namespace nbx
