// What the record window shows of its device and the reports print.
#include "records/RecordWindowContext.h"

#include "common/Database.h"
#include "programming/SheetRepository.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

namespace nbx {

namespace {

HookSlot<RecordWindowContextSource> g_sources;

} // namespace

HookRegistration setRecordWindowContextSource(RecordWindowContextSource source)
{
    return g_sources.install(std::move(source));
}

RecordWindowContext recordWindowContext(qint32 serial)
{
    for (const RecordWindowContextSource& shown : g_sources.installed())
        if (std::optional<RecordWindowContext> c = shown(serial))
            return *c;
    // The record window shows the stored totals stamp and the stored intervals of its device.
    RecordWindowContext c;
    QSqlQuery q(mainDb());
    const bool prepared = q.prepare(QStringLiteral("SELECT DFechaTotales, THoraTotales FROM Programacion WHERE LNumeroSerie = ?"));
    q.addBindValue(serial);
    if (!prepared || !q.exec()) {
        c.error = dbError(mainDb(), q.lastError());
        return c;
    }
    if (!q.next())
        return c; // no sheet: the report says so itself
    const QDate d = QDate::fromString(q.value(0).toString(), Qt::ISODate);
    c.fechaTotales = d.isValid() ? d.toString(QStringLiteral("dd/MM/")) + QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                                 : q.value(0).toString();
    c.horaTotales = q.value(1).toString();
    SheetValues sheet;
    if (SheetRepository().load(serial, sheet, &c.error))
        c.intervals = sheet.intervals;
    return c;
}

} // namespace nbx
