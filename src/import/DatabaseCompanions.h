// A database file goes with the files SQLite keeps beside it (its -wal, -shm and -journal): they
// belong to it alone, and one left behind would be read as part of the next file of that name.
#pragma once

#include <QString>

namespace nbx {

// Removes the file at `path` with them (them first); false when anything stays.
bool removeDatabaseFile(const QString& path);
// Renames the file at `path` to `to`, and them with it; false when the file itself stays.
bool renameDatabaseFile(const QString& path, const QString& to);
// Removes them when the file at `path` is gone.
void removeDatabaseLeftovers(const QString& path);

} // namespace nbx
