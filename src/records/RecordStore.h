// Storage of downloaded records: totals, erasure and reprogramming days, intervals (one row per
// start moment, updated on a second download) and sessions (the first row with the same start is
// updated). Writes are grouped in transactions, but a group never holds more than 250 ms of
// received records: a timer commits it while the transfer waits for the next frame.
#pragma once

#include "common/Database.h"
#include "common/SqliteStatement.h"
#include "records/RecordFrames.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <memory>

namespace nbx {

class RecordStore {
public:
    explicit RecordStore(QSqlDatabase db = mainDb(), int maxUncommittedMs = 250);
    ~RecordStore(); // commits what is pending; a failure is shown
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Each returns false with the failure.
    bool storeTotals(qint32 serial, const Totals& t, const QDateTime& stamp, DbError* error);
    bool storeDays(qint32 serial, const DayLists& days, DbError* error);
    bool storeInterval(const IntervalRecord& r, DbError* error);
    bool storeSession(const SessionRecord& r, DbError* error);

    // Commits the open group; false with the failure when that commit, or an earlier one made by the
    // timer and not yet reported, failed.
    bool commit(DbError* error = nullptr);
    bool pending() const { return inTransaction_; }

private:
    bool begin(DbError* error);
    void commitLater();
    bool takeDeferredError(DbError* error);
    bool failKeepingTheGroup(DbError failure, DbError* error);
    bool afterWrite(bool ok, const QSqlQuery& q, DbError* error);
    bool afterWrite(int rc, DbError* error);
    bool prepare(SqliteStatement& s, const QString& sql, DbError* error);
    int run(SqliteStatement& s, const QVariantList& values, qint64* rowid = nullptr);
    bool storeDay(const QString& table, qint32 serial, const DayEntry& e, DbError* error);

    QSqlDatabase db_;
    int maxMs_;
    bool inTransaction_ = false;
    QElapsedTimer age_;
    QTimer timer_;
    DbError deferred_; // a commit the timer or another writer could not make
    std::unique_ptr<OpenGroup> group_; // registered while a group is open
    // The records' statements, on the SQLite connection under the Qt one: through the SQL module
    // each of a record's 35 values would cost more than its storing.
    sqlite3* handle_ = nullptr;
    SqliteStatement interval_, sessionFind_, sessionUpdate_, sessionInsert_;
    DbError stepFailure_; // the connection's failure for the last step that failed
    QByteArray texts_;  // the texts bound for the step in progress
};

} // namespace nbx
