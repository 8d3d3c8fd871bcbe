// The merge of a database file of our own format (a file the user chose, a pending backup, or what
// the Access reading child wrote): attached read-only to the main connection, its rows added in one
// transaction, each checked against the main table's storage forms.
#pragma once

#include "import/MergeResult.h"

#include <QSqlDatabase>
#include <QString>

namespace nbx {

MergeResult mergeSqliteFile(QSqlDatabase main, const QString& path);

} // namespace nbx
