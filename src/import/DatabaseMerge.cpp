// Which road a file to be merged takes: our own files are attached as they are, anything else is
// read by the Access reading child into a file of our own first.
#include "import/DatabaseMerge.h"

#include "import/AttachMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sqlite3.h>

namespace nbx {

namespace {

MergeResult withStatus(MergeResult::Status status, int code = 0, const QString& text = {})
{
    MergeResult r;
    r.status = status;
    r.failure = {DbError::Kind::Database, code, text};
    return r;
}

bool samePath(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

MergeResult mergeAccessFile(QSqlDatabase main, const QString& path, const std::function<void(qint64)>& progress)
{
    using Status = MergeResult::Status;
    // The child's database lives in the system's temporary folder and goes with this scope.
    QTemporaryFile out(accessTempFileTemplate());
    if (!out.open())
        return withStatus(Status::Failed, 0, out.errorString());
    out.close();
    DbError copyFailure;
    const ChildRead read = runAccessReaderChild(path, out.fileName(), progress, &copyFailure);
    switch (read) {
    case ChildRead::Done:
        break;
    case ChildRead::FileRefused:
        // An Access file the reader refuses is damaged; anything else is no database at all.
        return withStatus(Status::NotADatabase, looksLikeAccessFile(path) ? SQLITE_CORRUPT : SQLITE_NOTADB);
    case ChildRead::NotStarted:
        return withStatus(Status::Failed, 0, QStringLiteral("%1: %2").arg(accessReaderProgram(), QStringLiteral("cannot be started")));
    case ChildRead::Stopped:
        // The file is not at fault, so a pending backup stays; the program's own end says nothing.
        return withStatus(Status::Failed);
    case ChildRead::Interrupted:
        return withStatus(Status::Failed, 0, QStringLiteral("%1: %2").arg(accessReaderProgram(), QStringLiteral("interrupted")));
    case ChildRead::CopyFailed:
        // The temporary folder's disk is full, or cannot be written: the file may be merged later.
        return withStatus(Status::Failed, copyFailure.code, copyFailure.text);
    }
    if (!isSqliteFile(out.fileName()))
        return withStatus(Status::NotADatabase, SQLITE_NOTADB);
    return mergeSqliteFile(main, out.fileName());
}

} // namespace

MergeResult mergeDatabaseFile(QSqlDatabase main, const QString& path, const std::function<void(qint64)>& progress)
{
    if (samePath(path, main.databaseName()))
        return withStatus(MergeResult::Status::NothingToMerge);
    if (!QFileInfo(path).isFile())
        return withStatus(MergeResult::Status::NotADatabase);
    {
        // A file that cannot be read (no permission, I/O) is not known to be damaged.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return withStatus(MergeResult::Status::Failed, 0,
                              QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    }
    if (isSqliteFile(path))
        return mergeSqliteFile(main, path);
    return mergeAccessFile(main, path, progress);
}

} // namespace nbx
