/*
 * Keeps, per device, the moment from which records may still be missing in a download, in
 * DescargaPendiente, as an ISO date and an "HH:mm" time read back as UTC. pendingFrom reads it and
 * setPendingFrom writes or deletes it inside a write transaction. defaultStart proposes the next
 * download's start as the earlier of that moment and the newest stored interval start.
 * pendingAfterComplete works out what stays pending once a download completes.
 */
#include "records/PendingDownload.h"

#include "common/Database.h"
#include "records/RecordsRepository.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace nbx {

std::optional<QDateTime> pendingFrom(QSqlDatabase db, qint32 serial, DbError* error)
{
    QSqlQuery q(db);
    const bool prepared =
        q.prepare(QStringLiteral("SELECT DFechaDesde, THoraDesde FROM DescargaPendiente WHERE LNumeroSerie=?"));
    q.addBindValue(serial);
    // A statement that could not be prepared keeps its own failure.
    if (!prepared || !q.exec()) {
        if (error)
            *error = dbError(db, q.lastError());
        return std::nullopt;
    }
    // No row means nothing is pending; error is left untouched.
    if (!q.next())
        return std::nullopt;
    const QDate d = QDate::fromString(q.value(0).toString(), Qt::ISODate);
    const QString t = q.value(1).toString();
    // The time is read by position: "07:30" gives 7 and 30. Shorter text is rejected below.
    const QTime time(t.left(2).toInt(), t.mid(3, 2).toInt());
    if (!d.isValid() || !time.isValid() || t.size() < 5)
        return std::nullopt;
    return QDateTime(d, time, Qt::UTC);
}

bool setPendingFrom(QSqlDatabase db, qint32 serial, const std::optional<QDateTime>& from, DbError* error)
{
    WriteTransaction tx(db);
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db);
    bool prepared = false;
    // A moment upserts the device's single row, dropping seconds through the "HH:mm" format. No
    // moment deletes the row.
    if (from) {
        prepared = q.prepare(
            QStringLiteral("INSERT INTO DescargaPendiente (LNumeroSerie, DFechaDesde, THoraDesde) VALUES (?,?,?) "
                           "ON CONFLICT(LNumeroSerie) DO UPDATE SET DFechaDesde=excluded.DFechaDesde, "
                           "THoraDesde=excluded.THoraDesde"));
        q.addBindValue(serial);
        q.addBindValue(from->date().toString(Qt::ISODate));
        q.addBindValue(from->time().toString(QStringLiteral("HH:mm")));
    } else {
        prepared = q.prepare(QStringLiteral("DELETE FROM DescargaPendiente WHERE LNumeroSerie=?"));
        q.addBindValue(serial);
    }
    if (!prepared || !q.exec()) {
        if (error)
            *error = dbError(db, q.lastError());
        return false;
    }
    return tx.commit(error);
}

std::optional<QDateTime> defaultStart(QSqlDatabase db, qint32 serial)
{
    std::optional<QDateTime> start = RecordsRepository(db).newestIntervalStart(serial);
    // No error is asked for, so a failed read counts as nothing pending.
    if (const std::optional<QDateTime> pending = pendingFrom(db, serial); pending && (!start || *pending < *start))
        start = pending;
    return start;
}

std::optional<QDateTime> pendingAfterComplete(const std::optional<QDateTime>& before, const QDateTime& from,
                                              const QDateTime& to, const QDateTime& newestReceived,
                                              const std::optional<QDateTime>& newestStart)
{
    if (!before)
        return std::nullopt;
    // The download began after the pending moment, so the gap before it stays as it was.
    if (from > *before)
        return before;
    // Records after what the download covered were not received: from there on some may still be
    // missing, unless the default range, which begins at the newest stored interval, reaches back
    // that far anyway.
    const QDateTime covered = newestReceived.isValid() ? std::max(to, newestReceived) : to;
    // Example: pending from 08:00, a download from 07:00 to 12:00 and newest received 11:00 give a
    // covered point of 12:00, so rest is 12:00. With the newest stored start at 14:00, 12:00 stays
    // pending; at 10:00, nothing does.
    const QDateTime rest = std::max(*before, covered);
    if (!newestStart || rest >= *newestStart)
        return std::nullopt;
    return rest;
}

} // namespace nbx
