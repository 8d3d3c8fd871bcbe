// The Access-reading child and the program that starts it: the child dies with the program however
// the program ends, and its temporary database files carry the program's process id, so that a later
// start removes those of a program that no longer runs and never those of one that does.
#pragma once

#include "common/DbError.h"

#include <QString>
#include <QStringList>
#include <functional>

class QProcess;

namespace nbx {

// The child that reads Access files: `program arguments... <file.mdb> <out.db>`; it exits with 0
// when `out` holds the file's tables, with kAccessCopyFailedExit plus SQLite's primary result code
// when `out` cannot be written, writes the rows read so far on its standard output, one number a
// line, and its standard error is discarded. Past `timeLimitMs` it is killed.
struct AccessReaderCommand {
    QString program; // empty: nbx70-access-reader beside this program
    QStringList arguments;
    int timeLimitMs = 120000;
};
void setAccessReaderCommand(const AccessReaderCommand& command); // for every later merge (tests)
AccessReaderCommand accessReaderCommand();
// The program the command runs.
QString accessReaderProgram();
// The child's exit status, less SQLite's primary result code, when `out` cannot be written.
inline constexpr int kAccessCopyFailedExit = 100;

enum class ChildRead {
    Done,
    FileRefused,
    NotStarted,
    Stopped,    // the program is ending
    Interrupted, // killed by a signal that ends programs (Ctrl-C in the terminal reaches it too)
    CopyFailed   // `out` could not be written: not the file's fault
};

// Runs the reading child on `path` into `out`, keeping the event loop turning until it ends, its
// time is up or the program is asked to end (then it is killed). `progress` hears of the rows it
// has read. CopyFailed sets `copyFailure` to SQLite's primary code of the child's failure.
ChildRead runAccessReaderChild(const QString& path, const QString& out, const std::function<void(qint64)>& progress,
                               DbError* copyFailure = nullptr);

// Holds the starting program's process id in the child's environment.
inline constexpr char kAccessReaderParentVariable[] = "NBX70_ACCESS_PARENT";

// The template (for QTemporaryFile) of a child's database file in the temporary folder.
QString accessTempFileTemplate();

// Gives `child`, not yet started, this process's id in its environment.
void tieAccessReaderToThisProcess(QProcess& child);

// First thing in the child: it is killed when its parent ends, and ends at once when the parent
// named in its environment has ended already.
void endWithParentProcess();

// Removes the children's database files in the temporary folder whose program no longer runs.
// Gives how many were removed.
int removeLeftoverAccessFiles();

} // namespace nbx
