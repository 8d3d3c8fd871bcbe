// The reading child's work: an Access file's tables copied into a database file of our own, which
// the merge then takes as it takes our own files.
#pragma once

#include "import/AccessReader.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace nbx {

// Writes every user table of the open `reader` into the empty database file `out` (one table of the
// same name each, values in our storage forms), telling `progress` the rows read so far now and
// then. False with the reader's refusal, or the failure of the database file written.
bool copyAccessTables(AccessReader& reader, const QString& out, const std::function<void(qint64)>& progress,
                      DbError* error);

// A value of an Access file in the storage form of the main-database column `column` (dates
// "yyyy-MM-dd", times "hh:mm", yes/no -1 or 0, levels to the tenth). A value that has no such form
// is given back as it came.
QVariant accessValueToStorage(const QString& column, const QVariant& value);

} // namespace nbx
