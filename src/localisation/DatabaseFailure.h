// A database failure told to the user: what could not be done, why in words, and the library's own
// text on a last line for whoever supports the user.
#pragma once

#include "common/DbError.h"

#include <QString>

namespace nbx {

// What could not be done.
enum class DatabaseTask {
    Open,          // open the main database (subject: its path)
    Save,          // save changes into the main database
    Import,        // import an exchange file (subject: its path)
    Merge,         // add the rows of another database (subject: its path)
    MergeBackup,   // add the pending backup, which stays for the next start (subject: its path)
    Read,          // read from the main database
    Download,      // keep a download before any record was acknowledged (the device holds them all)
    DownloadRecords, // keep records acknowledged to the device (subject: the start the next
                     // download proposes to receive them again, "dd/mm/yy hh:mm")
    WriteFile,     // write a file (subject: its path)
};

// Why, from SQLite's result code (primary or extended).
enum class DatabaseFault { Busy, Full, ReadOnly, NotADatabase, Damaged, Unusable, Disk, NoMemory, Other };
DatabaseFault databaseFault(int code);
// A file's failure told the same way: the system's error number as the SQLite code of the same
// fault (a full disk, a read-only file system, no permission, no such folder), 0 for one without
// words.
int systemErrorCode(int systemError);

// The whole text: what, why, the library's text, one per line (CR-separated). For a file the
// program writes (Open, WriteFile), a failure in a folder that cannot be written is told as that
// folder being read-only, and one on a disk with no space left as the disk being full; a file
// written (WriteFile) in a folder that is not there, as that folder missing.
QString databaseFailureText(DatabaseTask task, const QString& subject, int code, const QString& libraryText);

// A file the user names refused, before anything is written, as one of the program's own files in
// use (common/OwnFiles.h): what could not be done, then why.
QString ownFileInUseText(const QString& path);

// A failure met while doing `task`, from the value itself: a failure of the database or of a file
// as above, why from its own code; the program's own sentence (a device that does not exist, a
// value that does not convert) as it stands. Shown with the critical icon. While a QuietRepeats
// lives, a fault of the main database already shown is not shown again: an automatic step
// (start-up's, the close-time save) stopped by the same fault says nothing more. Every fault shown
// is remembered.
void reportFailure(DatabaseTask task, const DbError& error, const QString& subject = {});
QString failureText(DatabaseTask task, const DbError& error, const QString& subject = {});
// The reason lines alone: why in words (none for a fault without words), then the library's text;
// the program's own sentence as it stands.
QString failureReason(DatabaseTask task, const DbError& error);

class QuietRepeats {
public:
    QuietRepeats();
    ~QuietRepeats();
    QuietRepeats(const QuietRepeats&) = delete;
    QuietRepeats& operator=(const QuietRepeats&) = delete;
};

// Forgets the faults shown (a new database was opened).
void forgetDatabaseFaults();

} // namespace nbx
