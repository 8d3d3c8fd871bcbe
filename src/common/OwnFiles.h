// The program's own files in use, and whether a file the user names is one of them: a file the
// user names is never written over one of them.
#pragma once

#include <QString>
#include <QStringList>

namespace nbx {

// The main database (the one open, and the one AppPaths names), the settings, the pending backup
// and `languageDatabase` (the language database in use; empty for none), each database with the
// files SQLite keeps beside it.
QStringList ownFilesInUse(const QString& languageDatabase);

// True when writing `target` would write one of `files`: the same file (device and inode, so a hard
// link too), or the same path once symbolic links are followed (so a link to a file not made yet).
bool isOneOf(const QString& target, const QStringList& files);

} // namespace nbx
