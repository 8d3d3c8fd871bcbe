/*
 * Builds the list of files the program keeps open (each database with its SQLite side files, and
 * the settings file) and tests whether a path the user names would land on one of them. The test
 * compares device and inode through stat, then paths with symbolic links followed, so a hard link
 * or a link to a file not created yet is caught.
 */
#include "common/OwnFiles.h"

#include "common/AppPaths.h"
#include "common/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace nbx {

namespace {

// `path` absolute, its symbolic links followed even to a file not there yet, its folder canonical.
QString resolvedPath(const QString& path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    // The cap of 40 stops a cycle of symbolic links from looping forever; after it, the last link
    // reached is kept as it is.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    // canonicalFilePath is empty when the folder does not exist, so the cleaned absolute path is
    // used instead.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
}

bool statFile(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

} // namespace

QStringList ownFilesInUse(const QString& languageDatabase)
{
    QStringList databases{AppPaths::databaseFile(), AppPaths::backupFile()};
    // The open database may lie elsewhere than the one AppPaths names, so both are listed.
    if (Database::isOpen())
        databases << mainDb().databaseName();
    if (!languageDatabase.isEmpty())
        databases << languageDatabase;
    QStringList files{AppPaths::configFile()};
    for (const QString& db : databases)
        files << db << db + QStringLiteral("-wal") << db + QStringLiteral("-shm") << db + QStringLiteral("-journal");
    return files;
}

bool isOneOf(const QString& target, const QStringList& files)
{
    if (target.isEmpty())
        return false;
    struct stat written{};
    const bool exists = statFile(target, &written);
    const QString path = resolvedPath(target);
    for (const QString& file : files) {
        struct stat own{};
        // A target that does not exist yet has no inode to compare, so only the path test below
        // can match it.
        if (exists && statFile(file, &own) && own.st_dev == written.st_dev && own.st_ino == written.st_ino)
            return true;
        if (!file.isEmpty() && resolvedPath(file) == path)
            return true;
    }
    return false;
}

} // namespace nbx
