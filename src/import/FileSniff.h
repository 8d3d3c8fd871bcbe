// What a file to be merged is, told by its first bytes.
#pragma once

#include <QString>

namespace nbx {

// True when the file starts with the 16-byte header of an SQLite database.
bool isSqliteFile(const QString& path);
// True when the file starts as an Access database does, or is one whose first sector was zeroed.
bool looksLikeAccessFile(const QString& path);

} // namespace nbx
