// What an Access (.mdb) file gives its reader.
#pragma once

#include "common/DbError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace nbx {

// Values come as text (null for an empty cell): dates and times as "yyyy-MM-dd HH:mm:ss", yes/no
// as 1 or 0, numbers in C notation. A file refused is told as SQLite tells its own: SQLITE_NOTADB
// for a file that is not an Access file, SQLITE_CORRUPT for a damaged one, with what was refused.
class AccessReader {
public:
    virtual ~AccessReader() = default;
    virtual bool open(const QString& path, DbError* error) = 0;
    // The user tables, in the order the file lists them.
    virtual QStringList tables() = 0;
    // Gives the table's column names, then each row in turn; `row` returning false stops early.
    virtual bool readTable(const QString& table, QStringList* columns,
                           const std::function<bool(const QVariantList&)>& row, DbError* error) = 0;
};

// The reader of Access files through libmdb; it reads in the C locale whatever the process's.
std::unique_ptr<AccessReader> makeAccessReader();

} // namespace nbx
