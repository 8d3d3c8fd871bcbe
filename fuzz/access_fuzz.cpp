// Feeds arbitrary bytes as a database file to the merge: anything that is not our own file goes to
// the Access reading child, whose refusals, crashes and hangs must all end as "not a database"
// within its time limit, and whose output is merged like our own files. The child is built with the
// same sanitizers: their reports go to files here, not to its discarded standard error, and one
// report fails the target. The seeds are an Access 97 and an Access 2000 file written by the tests'
// Access file writer (tests/support/AccessFileWriter) with rows for three tables of the main
// database.
#include "FuzzFile.h"
#include "common/Database.h"
#include "import/DatabaseMerge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char kReport[] = "child-report";

struct Setup {
    int argc = 1;
    char name[16] = "fuzz_access";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    QString input;

    Setup()
    {
        nbx::DbError error;
        if (!dir.isValid() || !nbx::Database::open(dir.filePath(QStringLiteral("nbx70.db")), &error))
            std::abort();
        nbx::setAccessReaderCommand({QStringLiteral(NBX70_ACCESS_READER), {}, 3000});
        input = dir.filePath(QStringLiteral("input.mdb"));
        // For the child only (this process read its options when it started): a report goes to
        // <dir>/child-report.<pid>; leaks at its end are no memory error.
        const QByteArray options = ":detect_leaks=0:log_path=" + QFile::encodeName(dir.filePath(QLatin1String(kReport)));
        for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            qputenv(variable, qgetenv(variable) + options);
    }

    // Prints the child's sanitizer reports; true when there was one.
    bool childReported() const
    {
        const QStringList reports = QDir(dir.path()).entryList({QLatin1String(kReport) + QLatin1String(".*")}, QDir::Files);
        for (const QString& name : reports) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "== the reading child's report:\n%s\n", f.readAll().constData());
        }
        return !reports.isEmpty();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (!writeFuzzFile(setup.input, data, size))
        std::abort();
    const nbx::MergeResult r = nbx::mergeDatabaseFile(nbx::mainDb(), setup.input);
    if (r.status == nbx::MergeResult::Status::Failed && r.failure.text.contains(QLatin1String("cannot be started")))
        std::abort(); // the reading child must be there
    if (setup.childReported())
        std::abort(); // a memory error or undefined behaviour in the reading child
    return 0;
}
