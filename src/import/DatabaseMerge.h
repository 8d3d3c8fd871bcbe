// Merging another database into the main one: rows are only added, Configuracion is never copied.
// Our own database files are attached (AttachMerge); an Access file is first read by a child
// process (AccessReaderChild) into a temporary database file of our own (AccessCopy), which is then
// merged the same way. Which road a file takes is told by its first bytes (FileSniff).
#pragma once

#include "import/AccessCopy.h"
#include "import/AccessReaderChild.h"
#include "import/DatabaseCompanions.h"
#include "import/FileSniff.h"
#include "import/MergeResult.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace nbx {

// Merges the database file at `path` into `main`: our own files by their header, anything else as
// an Access file read by the child. The file being `main` itself merges nothing. Everything is
// added in one transaction; an error rolls it back. Our own files are opened read-only, so that
// nothing is written into or beside them. `progress` hears of the rows the child has read.
MergeResult mergeDatabaseFile(QSqlDatabase main, const QString& path,
                              const std::function<void(qint64)>& progress = {});

} // namespace nbx
