/*
 * Turns a SQLite result code, or a system errno mapped to one, into a message with one line for
 * what failed, then the reason, then the library's text. databaseFault classifies the primary
 * code. databaseFailureText prefers a reason taken from the folder over one taken from the code.
 * reportFailure shows the text with the critical icon and records each classified fault it shows.
 * While any QuietRepeats lives, the g_quiet counter is above zero and a recorded fault is not
 * shown again. forgetDatabaseFaults empties that record.
 */
#include "localisation/DatabaseFailure.h"

#include "common/Database.h"
#include "common/Prompter.h"
#include "localisation/Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <set>
#include <sqlite3.h>

namespace nbx {

namespace {

std::set<DatabaseFault>& shownFaults()
{
    // A function-local static, so the set is built on first use.
    static std::set<DatabaseFault> faults;
    return faults;
}

// Counts the QuietRepeats alive; nested ones keep the quiet until the last of them is destroyed.
int g_quiet = 0;

} // namespace

DatabaseFault databaseFault(int code)
{
    // Masking the low byte reduces an extended code to its primary one. SQLITE_IOERR_NOMEM has
    // SQLITE_IOERR as its low byte, so the whole code is compared to tell it apart.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DatabaseFault::Busy;
    case SQLITE_FULL: return DatabaseFault::Full;
    case SQLITE_READONLY: return DatabaseFault::ReadOnly;
    case SQLITE_NOTADB: return DatabaseFault::NotADatabase;
    case SQLITE_CORRUPT: return DatabaseFault::Damaged;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return DatabaseFault::Unusable;
    case SQLITE_IOERR: return (code == SQLITE_IOERR_NOMEM) ? DatabaseFault::NoMemory : DatabaseFault::Disk;
    case SQLITE_NOMEM: return DatabaseFault::NoMemory;
    default: return DatabaseFault::Other;
    }
}

namespace {

QString reasonLines(const QString& why, const QString& libraryText)
{
    QStringList lines;
    if (!why.isEmpty())
        lines << why;
    if (!libraryText.isEmpty())
        lines << libraryText;
    // Empty parts are dropped, so two empty inputs give an empty string and no stray CR.
    return lines.join(QLatin1Char('\r'));
}

// A fault on a file the program writes (the main database, its journal beside it, a file saved)
// that its folder explains better than the code: the folder cannot be written, or its disk has no
// space left. Empty when the folder explains nothing.
QString folderReason(DatabaseTask task, const QString& subject, DatabaseFault fault)
{
    const bool written = task == DatabaseTask::Open || task == DatabaseTask::WriteFile;
    if (!written || subject.isEmpty()
        || (fault != DatabaseFault::Unusable && fault != DatabaseFault::ReadOnly && fault != DatabaseFault::Disk))
        return {};
    const QFileInfo folder(QFileInfo(subject).absolutePath());
    // For Open, a missing folder gives an empty result, and the caller then uses the reason from
    // the code.
    if (!folder.isDir()) // a file saved under a folder typed wrong
        return task == DatabaseTask::WriteFile
            ? GetS(QStringLiteral("La carpeta %s no existe."), {QDir::toNativeSeparators(folder.absoluteFilePath())})
            : QString();
    if (!folder.isWritable())
        return GetS(QStringLiteral("La carpeta %s es de solo lectura."), {QDir::toNativeSeparators(folder.absoluteFilePath())});
    // A read-only fault never checks free space; the disk counts as full only when the storage
    // info is valid, ready and shows zero bytes free.
    if (fault != DatabaseFault::ReadOnly) {
        const QStorageInfo disk(folder.absoluteFilePath());
        if (disk.isValid() && disk.isReady() && disk.bytesAvailable() == 0)
            return GetS(QStringLiteral("El disco está lleno."));
    }
    return {};
}

} // namespace

int systemErrorCode(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT: return SQLITE_FULL;
    case EROFS: return SQLITE_READONLY;
    case EACCES:
    case EPERM: return SQLITE_PERM;
    case ENOENT:
    case ENOTDIR: return SQLITE_CANTOPEN; // no such folder
    case EIO: return SQLITE_IOERR;
    case ENOMEM: return SQLITE_NOMEM;
    // databaseFault maps 0 to Other, so an unmapped errno produces no reason words.
    default: return 0;
    }
}

namespace {

QString databaseFailureReason(DatabaseTask task, int code, const QString& libraryText)
{
    QString why;
    switch (databaseFault(code)) {
    case DatabaseFault::Busy: why = GetS(QStringLiteral("Otro programa está usando la base de datos.")); break;
    case DatabaseFault::Full: why = GetS(QStringLiteral("El disco está lleno.")); break;
    case DatabaseFault::ReadOnly: why = GetS(QStringLiteral("La base de datos es de solo lectura.")); break;
    case DatabaseFault::NotADatabase: why = GetS(QStringLiteral("No es una base de datos de este programa.")); break;
    case DatabaseFault::Damaged: why = GetS(QStringLiteral("El fichero está dañado.")); break;
    case DatabaseFault::Unusable: why = GetS(QStringLiteral("La carpeta o el fichero no se pueden usar.")); break;
    case DatabaseFault::Disk: why = GetS(QStringLiteral("Error de lectura o escritura en el disco.")); break;
    case DatabaseFault::NoMemory: why = GetS(QStringLiteral("No hay memoria suficiente.")); break;
    case DatabaseFault::Other:
        // A file to be merged whose schema or rows the library refuses (an unknown table module).
        if (code != 0 && (task == DatabaseTask::Merge || task == DatabaseTask::MergeBackup))
            why = GetS(QStringLiteral("El fichero contiene tablas o filas que este programa no puede leer."));
        break;
    }
    return reasonLines(why, libraryText);
}

} // namespace

QString databaseFailureText(DatabaseTask task, const QString& subject, int code, const QString& libraryText)
{
    const QString name = QDir::toNativeSeparators(subject);
    QString what;
    switch (task) {
    case DatabaseTask::Open: what = GetS(QStringLiteral("No se ha podido abrir la base de datos %s."), {name}); break;
    case DatabaseTask::Save: what = GetS(QStringLiteral("No se han podido guardar los cambios en la base de datos.")); break;
    case DatabaseTask::Import: what = GetS(QStringLiteral("No se ha podido importar el fichero %s."), {name}); break;
    case DatabaseTask::Merge: what = GetS(QStringLiteral("No se ha podido añadir la base de datos %s."), {name}); break;
    case DatabaseTask::MergeBackup:
        what = GetS(QStringLiteral("No se ha podido añadir la copia pendiente %s: se intentará de nuevo en el próximo inicio."),
                    {name});
        break;
    case DatabaseTask::WriteFile: what = GetS(QStringLiteral("No se ha podido escribir el fichero %s."), {name}); break;
    case DatabaseTask::Read: what = GetS(QStringLiteral("No se han podido leer los datos de la base de datos.")); break;
    case DatabaseTask::Download:
        what = GetS(QStringLiteral("No se ha podido guardar la descarga en la base de datos. El NBX-70 conserva sus registros."));
        break;
    case DatabaseTask::DownloadRecords:
        what = GetS(QStringLiteral("No se han guardado los últimos registros recibidos. El NBX-70 los conserva: la próxima "
                                   "descarga propondrá empezar el %s para recibirlos de nuevo."),
                    {subject});
        break;
    }
    const QString folder = folderReason(task, subject, databaseFault(code));
    // A folder reason replaces the reason from the code, but the library's text is still appended
    // below it.
    const QString reason = folder.isEmpty() ? databaseFailureReason(task, code, libraryText) : reasonLines(folder, libraryText);
    return reason.isEmpty() ? what : what + QLatin1Char('\r') + reason;
}

QString ownFileInUseText(const QString& path)
{
    return GetS(QStringLiteral("No se ha podido escribir el fichero %s."), {QDir::toNativeSeparators(path)})
        + QLatin1Char('\r') + GetS(QStringLiteral("Es uno de los ficheros que el programa está usando."));
}

void reportFailure(DatabaseTask task, const DbError& error, const QString& subject)
{
    // The program's own sentences are never recorded or silenced.
    if (!error.isSentence()) {
        const DatabaseFault fault = databaseFault(error.code);
        const bool known = fault != DatabaseFault::Other;
        // If Full was shown once, a later Full inside a QuietRepeats returns without a message.
        // Other is never silenced.
        if (g_quiet > 0 && known && shownFaults().count(fault))
            return;
        // A fault is recorded even when shown outside a quiet scope, so a quiet step that follows
        // it is also silent.
        if (known)
            shownFaults().insert(fault);
    }
    prompter().message(failureText(task, error, subject), Prompter::Icon::Critical);
}

QString failureText(DatabaseTask task, const DbError& error, const QString& subject)
{
    return error.isSentence() ? error.text : databaseFailureText(task, subject, error.code, error.text);
}

QString failureReason(DatabaseTask task, const DbError& error)
{
    return error.isSentence() ? error.text : databaseFailureReason(task, error.code, error.text);
}

QuietRepeats::QuietRepeats() { ++g_quiet; }
QuietRepeats::~QuietRepeats() { --g_quiet; }

void forgetDatabaseFaults() { shownFaults().clear(); }

} // namespace nbx
