#include "import/DatabaseCompanions.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace nbx {

namespace {

QStringList companionsOf(const QString& path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

} // namespace

bool removeDatabaseFile(const QString& path)
{
    // Without them the file is whole as far as anyone reading it later can tell: a -wal that stays
    // while its file goes would be read into the next one.
    for (const QString& c : companionsOf(path))
        if (QFileInfo::exists(c) && !QFile::remove(c))
            return false;
    return QFile::remove(path);
}

bool renameDatabaseFile(const QString& path, const QString& to)
{
    if (!QFile::rename(path, to))
        return false;
    const QStringList from = companionsOf(path), into = companionsOf(to);
    for (qsizetype i = 0; i < from.size(); ++i)
        if (QFileInfo::exists(from[i]) && !QFile::rename(from[i], into[i]))
            QFile::remove(from[i]); // it must not stay for the next file of this name
    return true;
}

void removeDatabaseLeftovers(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    for (const QString& c : companionsOf(path))
        QFile::remove(c);
}

} // namespace nbx
