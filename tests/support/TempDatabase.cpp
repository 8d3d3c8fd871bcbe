#include "TempDatabase.h"

#include "common/AppPaths.h"
#include "common/Database.h"

#include <cstdio>

namespace nbx::test {

// Points NBX70_HOME at a temporary directory while the object lives.
TempHome::TempHome()
{
    // Whether the variable was set is kept apart from its value, so an unset variable is unset
    // again rather than left empty.
    hadPrevious_ = qEnvironmentVariableIsSet("NBX70_HOME");
    previous_ = qgetenv("NBX70_HOME");
    qputenv("NBX70_HOME", dir_.path().toUtf8());
}

TempHome::~TempHome()
{
    if (hadPrevious_)
        qputenv("NBX70_HOME", previous_);
    else
        qunsetenv("NBX70_HOME");
}

TempDatabase::TempDatabase()
{
    DbError error;
    // A failure is only printed; the test goes on without an open database.
    if (!Database::open(AppPaths::databaseFile(), &error))
        std::fprintf(stderr, "TempDatabase: %s\n", qPrintable(error.text));
}

TempDatabase::~TempDatabase() { Database::close(); }

} // namespace nbx::test
