/*
 * Prepares the test home's files: it writes the config file and the language database, and it
 * saves and loads programming sheets through the repository.
 */
#include "HomeFiles.h"

#include "common/AppPaths.h"
#include "localisation/LangDesk.h"
#include "programming/SheetDefaults.h"
#include "programming/SheetRepository.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace nbx::test {

bool writeIni(const QByteArray& text)
{
    QFile f(AppPaths::configFile());
    // True only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool writeLanguageDb()
{
    DbError error;
    return LangDesk::CreateLanguageDatabase(AppPaths::resolve(AppPaths::dataDir(), "Language.db"), &error);
}

void storeSheet(qint32 serial, const std::function<void(SheetValues&)>& change)
{
    SheetValues s;
    ProgrammingState st;
    // The sheet starts from the program's defaults; the serial is set before `change`, so `change`
    // may override it.
    CreaProgramacio(s, st);
    s.numeroSerie = QString::number(serial);
    if (change)
        change(s);
    DbError error;
    // ASSERT in a void function fails the test and returns from here.
    ASSERT_TRUE(SheetRepository().save(s, QDateTime::currentDateTime(), &error)) << error.text.toStdString();
}

SheetValues storedSheet(qint32 serial)
{
    SheetValues s;
    DbError error;
    // EXPECT lets the test go on; on failure the sheet returned is whatever load left in it.
    EXPECT_TRUE(SheetRepository().load(serial, s, &error)) << error.text.toStdString();
    return s;
}

} // namespace nbx::test
