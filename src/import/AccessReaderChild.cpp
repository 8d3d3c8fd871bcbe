/*
 * Starts the Access-reading child, waits on it in a local event loop and turns how it ended into a
 * ChildRead. It ties the child's life to this process through an environment variable and the
 * parent-death signal. It names temporary database files after this process's id, so a later start
 * can remove those of owners no longer running. g_readerCommand is shared state, read again at
 * each run for the program, its arguments and the time limit.
 */
#include "import/AccessReaderChild.h"

#include "common/QuitSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <sys/prctl.h>
#include <unistd.h>

namespace nbx {

namespace {

const char kPrefix[] = "nbx70-access-";

AccessReaderCommand g_readerCommand;

// The process id in a name "nbx70-access-<pid>-...", or 0.
pid_t ownerOf(const QString& name)
{
    // start is the prefix length without its terminating null; in "nbx70-access-123-ab.db" the
    // dash after it bounds "123".
    const qsizetype start = qsizetype(sizeof kPrefix - 1);
    const qsizetype dash = name.indexOf(QLatin1Char('-'), start);
    if (!name.startsWith(QLatin1String(kPrefix)) || dash <= start)
        return 0;
    bool ok = false;
    const qlonglong pid = QStringView(name).mid(start, dash - start).toLongLong(&ok);
    // A pid that is not positive or does not fit pid_t gives 0, so kill never gets 0 or a negative
    // pid, which would name a process group.
    return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

bool runs(pid_t pid)
{
    // Another user's process cannot be signalled, but it runs.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

void setAccessReaderCommand(const AccessReaderCommand& command) { g_readerCommand = command; }
AccessReaderCommand accessReaderCommand() { return g_readerCommand; }

QString accessReaderProgram()
{
    if (!g_readerCommand.program.isEmpty())
        return g_readerCommand.program;
    // With no program set, the reader is looked for in the folder of the running executable.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nbx70-access-reader"));
}

ChildRead runAccessReaderChild(const QString& path, const QString& out, const std::function<void(qint64)>& progress,
                               DbError* copyFailure)
{
    if (quitRequest().requested())
        return ChildRead::Stopped;
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    tieAccessReaderToThisProcess(child);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    // Only the last whole number read is reported: "10\n20\n" calls progress(20) once; a partial
    // line waits for the next signal.
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        qint64 rows = -1;
        while (child.canReadLine()) {
            bool ok = false;
            const qint64 n = child.readLine().trimmed().toLongLong(&ok);
            if (ok)
                rows = n;
        }
        if (rows >= 0 && progress)
            progress(rows);
    });
    bool stopped = false;
    QObject::connect(&quitRequest(), &QuitRequest::quitRequested, &loop, [&] {
        stopped = true;
        loop.quit();
    });
    // The file and the output path always come after the configured arguments.
    child.start(accessReaderProgram(), g_readerCommand.arguments + QStringList{path, out}, QIODevice::ReadOnly);
    deadline.start(g_readerCommand.timeLimitMs);
    // When start has already failed, the loop is not entered.
    if (child.state() != QProcess::NotRunning || child.error() != QProcess::FailedToStart)
        loop.exec();
    if (child.error() == QProcess::FailedToStart)
        return ChildRead::NotStarted;
    // Still running here means the deadline or a quit request ended the loop. A timeout is blamed
    // on the file.
    if (stopped || timedOut || child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        return stopped ? ChildRead::Stopped : ChildRead::FileRefused;
    }
    // A crashed child's exit code is the number of the signal that ended it.
    const int code = child.exitCode();
    // Other crashing signals, such as a segmentation fault, fall through to FileRefused.
    if (child.exitStatus() == QProcess::CrashExit && (code == SIGINT || code == SIGTERM || code == SIGHUP))
        return ChildRead::Interrupted;
    // Exit 113 is 100 plus SQLITE_FULL (13), so copyFailure's code is 13.
    if (child.exitStatus() == QProcess::NormalExit && code >= kAccessCopyFailedExit) {
        if (copyFailure)
            *copyFailure = {DbError::Kind::Database, code - kAccessCopyFailedExit,
                            QStringLiteral("%1: %2").arg(accessReaderProgram(), QStringLiteral("its copy cannot be written"))};
        return ChildRead::CopyFailed;
    }
    return child.exitStatus() == QProcess::NormalExit && code == 0 ? ChildRead::Done : ChildRead::FileRefused;
}

QString accessTempFileTemplate()
{
    // Gives names like "nbx70-access-4242-XXXXXX.db", the form ownerOf parses back to 4242.
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("%1%2-XXXXXX.db").arg(QLatin1String(kPrefix)).arg(QCoreApplication::applicationPid()));
}

void tieAccessReaderToThisProcess(QProcess& child)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kAccessReaderParentVariable), QString::number(QCoreApplication::applicationPid()));
    child.setProcessEnvironment(env);
}

// Runs in the child. From here on, the parent's death sends it SIGKILL.
void endWithParentProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the line above leaves this process to another one.
    const char* parent = std::getenv(kAccessReaderParentVariable);
    // Without the variable, the check is skipped; with it, the child exits with 70 when it has
    // been reparented.
    if (parent && std::atoll(parent) != ::getppid())
        std::_Exit(70);
}

int removeLeftoverAccessFiles()
{
    QDir temp(QDir::tempPath());
    int removed = 0;
    const QStringList names = temp.entryList({QLatin1String(kPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const pid_t owner = ownerOf(name);
        // Files whose names give no pid, or whose owner still runs, are kept; a failed removal is
        // not counted.
        if (owner > 0 && !runs(owner) && QFile::remove(temp.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace nbx
