/*
 * Receives a download's frames and passes them to the context's RecordStore. The totals and
 * day-list frames come one frame each, while intervals and sessions come as a run of frames that
 * recordLoop answers one by one with ACK or CAN. Each frame has to arrive within the link's
 * records timeout. When the store fails, the context is marked, and once records have been
 * acknowledged the message names the moment from which they are received again.
 */
#include "records/RecordTransfer.h"

#include "link/FrameReceiver.h"
#include "link/Link.h"
#include "localisation/DatabaseFailure.h"
#include "records/RecordStore.h"

namespace nbx {

namespace {

// One frame within the records' inactivity interval; messages shown by the receiver.
bool receive(Link& link)
{
    // A new inactivity timer is started for each call, so the limit applies to each frame on its
    // own; the frame is left in link.BufferTrama, which the callers decode.
    InactivityTimer timer(link.clock, link.timing.recordsTimeoutMs);
    return RecibirTrama(link, timer);
}

// The store refused what was received: `acknowledged` when the device was told that records had
// arrived that are not kept.
void storeFailure(TransferContext& c, bool acknowledged, const DbError& error)
{
    c.storeFailed = true;
    // The message names where the next download starts again: resumeFrom when it is set, otherwise
    // the range's FROM.
    const QDateTime resume = c.resumeFrom.isValid() ? c.resumeFrom : c.from;
    if (acknowledged)
        reportFailure(DatabaseTask::DownloadRecords, error, resume.toString(QStringLiteral("dd/MM/yy HH:mm")));
    else
        reportFailure(DatabaseTask::Download, error);
}

template <typename Record, typename Decode, typename Store>
bool recordLoop(TransferContext& c, Decode decode, Store store)
{
    Link& link = c.link;
    auto send = [&link](uint8_t b) { link.port.writeByte(b); };
    for (bool more = true;;) {
        // The stop flag is checked before each frame, so a stop asked for while a record was being
        // stored takes effect after that record's ACK, and the loop still returns true.
        if (!more || link.state.PararRecepcion) {
            if (link.state.PararRecepcion)
                send(ctl::CAN);
            return true;
        }
        if (!receive(link)) {
            send(ctl::CAN);
            return false;
        }
        if (c.counted)
            c.counted();
        const Decoded<Record> d = decode(link.BufferTrama, c.from, c.serial);
        DbError error;
        switch (d.verdict) {
        // No reply is sent to the end frame.
        case Verdict::End:
            more = false;
            break;
        case Verdict::Short:
            showReceiveError(ReceiveResult::BadFrame);
            send(ctl::CAN);
            return false;
        case Verdict::Skip:
        case Verdict::Drop:
            send(ctl::ACK);
            break;
        // A record older than FROM gets a CAN and ends the loop as a success, since newer records
        // came first.
        case Verdict::Older:
            send(ctl::CAN);
            more = false;
            break;
        case Verdict::Store:
            // A refused record gets CAN rather than ACK, but the records acknowledged before it
            // are reported as not kept.
            if (!store(d.record, &error)) {
                send(ctl::CAN);
                storeFailure(c, true, error);
                return false;
            }
            send(ctl::ACK);
            break;
        }
    }
}

} // namespace

bool RecibirTotales(TransferContext& c, const std::function<QDateTime()>& now, Totals* shown, QDateTime* stamp)
{
    if (!receive(c.link))
        return false;
    // The stamp is the moment the frame arrived, taken before it is decoded or stored.
    const QDateTime arrived = now();
    const std::optional<Totals> t = decodeTotals(c.link.BufferTrama);
    if (!t) {
        showReceiveError(ReceiveResult::BadFrame);
        return false;
    }
    DbError error;
    if (!c.store.storeTotals(c.serial, *t, arrived, &error)) {
        storeFailure(c, false, error);
        return false;
    }
    if (shown)
        *shown = *t;
    if (stamp)
        *stamp = arrived;
    return true;
}

bool RecibirFechas(TransferContext& c)
{
    if (!receive(c.link))
        return false;
    const std::optional<DayLists> days = decodeDates(c.link.BufferTrama);
    if (!days) {
        showReceiveError(ReceiveResult::BadFrame);
        return false;
    }
    DbError error;
    if (!c.store.storeDays(c.serial, *days, &error)) {
        storeFailure(c, false, error);
        return false;
    }
    return true;
}

bool RecibirIntervalos(TransferContext& c)
{
    return recordLoop<IntervalRecord>(c, &decodeInterval, [&c](const IntervalRecord& r, DbError* e) {
        if (!c.store.storeInterval(r, e))
            return false;
        // newestInterval moves only after a store succeeds, and it keeps the latest end seen
        // whatever the order of arrival.
        if (!c.newestInterval.isValid() || r.end > c.newestInterval)
            c.newestInterval = r.end;
        return true;
    });
}

bool RecibirSesiones(TransferContext& c)
{
    return recordLoop<SessionRecord>(c, &decodeSession, [&c](const SessionRecord& r, DbError* e) {
        return c.store.storeSession(r, e);
    });
}

} // namespace nbx
