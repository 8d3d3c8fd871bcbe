// What merging a database file did.
#pragma once

#include "common/DbError.h"

#include <QList>
#include <QString>
#include <utility>

namespace nbx {

struct MergeResult {
    // NotADatabase: the file itself cannot be merged (not a database, damaged, a schema or rows the
    // SQLite library refuses). Failed: the main database or its surroundings failed (busy, locked,
    // full, read-only, I/O, no memory), and the file may be merged later.
    enum class Status { Merged, NothingToMerge, NotADatabase, Failed };
    Status status = Status::Merged;
    DbError failure; // NotADatabase, Failed; Failed with an empty one: the program's end stopped
                     // the reading child
    int rowsAdded = 0;
    // Rows left out because the main database refused them or their values do not fit its
    // columns: per table, in merge order.
    QList<std::pair<QString, int>> rowsLeftOut;
    // Rows of tables the main database does not have (Configuracion and DescargaPendiente, which are
    // never taken, aside): per table, in merge order.
    QList<std::pair<QString, int>> tablesLeftOut;
    // Rows whose value in a column the main table does not have was not taken: per table and
    // column, in merge order.
    struct ColumnLeftOut {
        QString table;
        QString column;
        int rows = 0;
        bool operator==(const ColumnLeftOut&) const = default;
    };
    QList<ColumnLeftOut> columnsLeftOut;
};

} // namespace nbx
