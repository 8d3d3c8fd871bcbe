// nbx70-access-reader: reads an Access file into a database file of our own, for the program's merge.
// Usage: nbx70-access-reader <file.mdb> <out.db>. Exits with 0 when `out` holds the file's tables,
// 2 or 3 when the file is refused, kAccessCopyFailedExit plus SQLite's primary result code when
// `out` cannot be written; writes the rows read so far on its standard output, one number a line.
// It ends with the program that started it, even when that one is killed.
#include "import/AccessCopy.h"
#include "import/AccessReaderChild.h"

#include <QCoreApplication>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    nbx::endWithParentProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 64;
    auto reader = nbx::makeAccessReader();
    nbx::DbError error;
    if (!reader->open(args[1], &error))
        return 2;
    const auto progress = [](qint64 rows) {
        std::printf("%lld\n", static_cast<long long>(rows));
        std::fflush(stdout);
    };
    if (nbx::copyAccessTables(*reader, args[2], progress, &error))
        return 0;
    // The reader refuses a file as damaged or as no Access file; anything else is the copy's.
    const int primary = error.code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return 3;
    return nbx::kAccessCopyFailedExit + primary;
}
