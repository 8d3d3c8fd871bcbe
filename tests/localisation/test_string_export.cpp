// String export: built-in and window texts into the language database, idempotence, filtering,
// failures rolled back.
#include "LangFixtures.h"
#include "TestWindow.h"

#include "common/AppPaths.h"
#include "common/Database.h"
#include "localisation/LangDesk.h"
#include "localisation/ui/StringExport.h"
#include "localisation/ui/TranslateForm.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nbx::test {
namespace {

const QString kEn = u"English"_qs;

// All rows of the file's LangDesk table, in rowid order, as "Native|bIsUsed|bSkip|English".
QStringList tableRows(const QString& path)
{
    // Each call gets a new connection name, so a check never reuses or replaces a connection left
    // registered by an earlier call.
    static int counter = 0;
    const QString name = QStringLiteral("exportcheck_%1").arg(++counter);
    QStringList out;
    {
        // The file is read through its own QSQLITE connection rather than through the LangDesk
        // engine, so the rows are what was committed to the file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT Native, bIsUsed, bSkip, English FROM LangDesk ORDER BY rowid")));
        // A NULL English column is written as the word NULL, so it differs from an empty
        // translation; a new row reads for example "Idioma|1|0|NULL".
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).isNull() ? u"NULL"_qs : q.value(3).toString()}
                       .join(QLatin1Char('|'));
        // The query is released and the connection closed inside the block, because removeDatabase
        // below needs every handle to the connection gone first.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Only the first field is compared, and compared whole, so "Leq1'max" does not count a row
// "Leq1''max".
int countNative(const QStringList& rows, const QString& native)
{
    return int(std::count_if(rows.begin(), rows.end(),
                             [&](const QString& r) { return r.section(QLatin1Char('|'), 0, 0) == native; }));
}

// The first row whose Native field equals the text; an empty string when there is none, so a
// comparison with an expected row then fails with a readable value.
QString rowOf(const QStringList& rows, const QString& native)
{
    for (const QString& r : rows)
        if (r.section(QLatin1Char('|'), 0, 0) == native)
            return r;
    return {};
}

// A window with texts found nowhere else, to check the filtering.
std::unique_ptr<QWidget> ownWindow()
{
    auto w = std::make_unique<QWidget>();
    // The object names and the "tag" property are set by the add lambda below; the "!" tag keeps
    // L2's text out of the table, but on the tab widget it does not keep the tab's own text out,
    // as EmptyTableReceivesEveryText expects.
    w->setObjectName(u"OwnWindow"_qs); // no title: nothing to export for the window itself
    auto add = [&](QObject* o, const QString& name, const char* tag = nullptr) {
        o->setObjectName(name);
        if (tag)
            o->setProperty("tag", QString::fromLatin1(tag));
    };
    add(new QLabel(u"Ventana propia"_qs, w.get()), u"L1"_qs);
    add(new QLabel(u"Solo en ventana"_qs, w.get()), u"L2"_qs, "!");
    // An empty button text, the "-" of a menu separator and "Leq1'max" check that empty texts and
    // separators are skipped and that a quote is stored once, not doubled.
    add(new QPushButton(QString(), w.get()), u"B1"_qs);
    add(new QAction(u"-"_qs, w.get()), u"MenuSep"_qs);
    add(new QLabel(u"Leq1'max"_qs, w.get()), u"L3"_qs);
    auto* tabs = new QTabWidget(w.get());
    add(tabs, u"Tabs"_qs, "!");
    // The page widget is taken over by the tab widget, so it goes when w goes.
    tabs->addTab(new QWidget, u"Pesta\u00f1a exclusiva"_qs);
    return w;
}

// Each factory builds a new window on each call, so every export run starts from windows untouched
// by an earlier run.
QList<ExportableWindow> testWindows()
{
    return {{1, u"TestWindow"_qs, [] { return std::unique_ptr<QWidget>(new TestWindow); }},
            {2, u"OwnWindow"_qs, ownWindow}};
}

class StringExportTest : public ::testing::Test {
protected:
    // The language database at path is not created here: each test makes it itself, fills it, or
    // leaves a bad file there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(u"Language.db"_qs);
        // kEn names the translation column that makeTableDb fills and that the English results of
        // tableRows come from.
        d.setSForeignColumnName(kEn);
    }
    QTemporaryDir dir;
    QString path;
    LangDesk d;
    // Messages shown during the test are read back from prompts.shown.
    ScriptedPrompter prompts;
};

TEST_F(StringExportTest, EmptyTableReceivesEveryText)
{
    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(path, &error)) << error.text.toStdString();
    ASSERT_TRUE(ExportAllStrings(d, path, testWindows()));
    const QStringList rows = tableRows(path);
    // 187 built-in texts, "Aceptar", "INCIDENCIAS", "Abierto", "Ventana propia", "Pestaña exclusiva".
    EXPECT_EQ(rows.size(), 192);
    for (const QString& r : rows) {
        // Fields 1 to 2 are "bIsUsed|bSkip": every new row is marked used and not skipped.
        EXPECT_EQ(r.section(QLatin1Char('|'), 1, 2), u"1|0"_qs) << r.toStdString();
        EXPECT_FALSE(r.startsWith(u"GetS: Unknown String ID"_qs));
    }
    for (const QString& t : {u"Aceptar"_qs, u"INCIDENCIAS"_qs, u"Abierto"_qs, u"Ventana propia"_qs,
                             u"Pesta\u00f1a exclusiva"_qs, u"Leq1'max"_qs, u"Conexi\u00f3n\rRS-232"_qs,
                             u"Error\rimpresora"_qs, u"Tiempo atenuaci\u00f3n"_qs})
        EXPECT_EQ(countNative(rows, t), 1) << t.toStdString();
    for (const QString& t : {u"Solo en ventana"_qs, u"-"_qs, QString(), u"Leq1''max"_qs})
        EXPECT_EQ(countNative(rows, t), 0) << t.toStdString();
    EXPECT_TRUE(prompts.shown.isEmpty());
    // Escape conversion is on again and no database is open after the export, as before it.
    EXPECT_TRUE(d.bConvertEscapes());
    EXPECT_FALSE(d.bDbOpen()); // nothing was open before
}

TEST_F(StringExportTest, SecondRunChangesNothingAndKeepsTranslations)
{
    // The two numbers after the translations are bSkip then bIsUsed, as the results below show.
    makeTableDb(path, {
        {u"Fecha"_qs, {{kEn, u"Date"_qs}}, 1, 0},        // skipped, unused: becomes used, rest kept
        {u"IDIOMA"_qs, {{kEn, u"LANGUAGE"_qs}}, 0, 1},   // only another case of a used text
        {u"Texto antiguo"_qs, {{kEn, u"Old"_qs}}, 0, 1}, // no longer used
    });
    ASSERT_TRUE(ExportAllStrings(d, path, testWindows()));
    const QStringList first = tableRows(path);
    // 194 rows: "Fecha" is already there, so one of the 192 texts updates a row instead of adding
    // one.
    EXPECT_EQ(first.size(), 3 + 192 - 1);
    EXPECT_EQ(rowOf(first, u"Fecha"_qs), u"Fecha|1|1|Date"_qs);
    // Matching is case-sensitive: "IDIOMA" loses its used mark while "Idioma" gets a row of its
    // own.
    EXPECT_EQ(rowOf(first, u"IDIOMA"_qs), u"IDIOMA|0|0|LANGUAGE"_qs);
    EXPECT_EQ(rowOf(first, u"Idioma"_qs), u"Idioma|1|0|NULL"_qs);
    // A text no longer found keeps its translation and its row, only its used mark is cleared.
    EXPECT_EQ(rowOf(first, u"Texto antiguo"_qs), u"Texto antiguo|0|0|Old"_qs);

    ASSERT_TRUE(ExportAllStrings(d, path, testWindows()));
    // The second run gives the same rows in the same rowid order.
    EXPECT_EQ(tableRows(path), first);
}

TEST_F(StringExportTest, TranslatedWindowExportsSpanishKeysAndPreviousDatabaseComesBack)
{
    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(path, &error));
    const QString english = dir.filePath(u"english.db"_qs);
    makeTableDb(english, {{u"Aceptar"_qs, {{kEn, u"OK"_qs}}}, {u"Abierto"_qs, {{kEn, u"Open"_qs}}}});
    ASSERT_TRUE(d.OpenLanguageDatabase(english, true, 0));
    // The window is translated by a second engine, as the main window is while on screen.
    LangDesk shown;
    shown.setSForeignColumnName(kEn);
    ASSERT_TRUE(shown.OpenLanguageDatabase(english, true, 0));
    // The factory is set after the list is built, so that it can capture shown by reference; shown
    // must outlive the export call.
    QList<ExportableWindow> windows = {{1, u"Shown"_qs, {}}};
    windows[0].factory = [&shown] {
        auto w = std::make_unique<TestWindow>();
        TranslateForm(w.get(), shown);
        // The window really shows the English text before the export reads it, so the Spanish keys
        // below come from the export, not from an untranslated window.
        EXPECT_EQ(w->button->text(), u"OK"_qs);
        return std::unique_ptr<QWidget>(std::move(w));
    };
    ASSERT_TRUE(ExportAllStrings(d, path, windows));
    const QStringList rows = tableRows(path);
    EXPECT_EQ(countNative(rows, u"Aceptar"_qs), 1);
    EXPECT_EQ(countNative(rows, u"OK"_qs), 0);
    EXPECT_EQ(countNative(rows, u"Open"_qs), 0);
    // The translation database is open again, read-only.
    EXPECT_EQ(d.sLanguageDB(), english);
    EXPECT_TRUE(d.bDbReadOnly());
    // english.db is back and still translates after the export wrote to path.
    EXPECT_EQ(d.GetTranslation(u"Aceptar"_qs), u"OK"_qs);
}

TEST_F(StringExportTest, TooLongTextReportedAndSkipped)
{
    const QString longText(256, QLatin1Char('x'));
    // 256 characters is one over the 255 the table can hold.
    d.ExportOneString(longText); // reported even with no database open
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text,
              u"The following string of 256 characters is longer than the maximum of 255 characters "
              "that can be stored in the language database:\r\r"_qs + longText);
    EXPECT_EQ(prompts.shown[0].icon, Prompter::Icon::None);

    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(path, &error));
    // The long label comes before a normal one, so the export must skip the long text and still go
    // on to the next.
    QList<ExportableWindow> windows = {{1, u"Long"_qs, [longText] {
                                            auto w = std::make_unique<QWidget>();
                                            auto* l = new QLabel(longText, w.get());
                                            l->setObjectName(u"Long"_qs);
                                            auto* ok = new QLabel(u"Despu\u00e9s"_qs, w.get());
                                            ok->setObjectName(u"After"_qs);
                                            return w;
                                        }}};
    ASSERT_TRUE(ExportAllStrings(d, path, windows));
    // One message from the direct call above and one from the export: the long text is reported,
    // not stored, and the export still succeeds.
    EXPECT_EQ(prompts.shown.size(), 2);
    const QStringList rows = tableRows(path);
    EXPECT_EQ(countNative(rows, longText), 0);
    EXPECT_EQ(countNative(rows, u"Despu\u00e9s"_qs), 1);
}

TEST_F(StringExportTest, TextDatabaseRefused)
{
    const QString txt = dir.filePath(u"lang.txt"_qs);
    writeFile(txt, textDbBytes({u"AB"_qs}, {{kEn, {u"ab"_qs}}}));
    // A language database of the text kind, built by textDbBytes with the key "AB" and the English
    // "ab".
    ASSERT_TRUE(d.OpenLanguageDatabase(txt, true, LangDesk::TextLanguageDatabase));
    try {
        d.ExportOneString(u"Fecha"_qs);
        FAIL() << "no error";
    } catch (const LangDeskError& e) {
        EXPECT_EQ(e.description(), u"Text can only be exported to an Access Language Database"_qs);
    }
    // The same description is also kept on the engine after the exception.
    EXPECT_EQ(d.sErrDescription(), u"Text can only be exported to an Access Language Database"_qs);
}

TEST_F(StringExportTest, FailureHalfWayRollsBack)
{
    makeTableDb(path, {{u"Texto antiguo"_qs, {{kEn, u"Old"_qs}}, 0, 1}, {u"Fecha"_qs, {}, 0, 0}});
    // The trigger makes the insert of "Abierto", one of the texts to export, fail with the library
    // text 'injected failure', part way through the run.
    execOnFile(path, {u"CREATE TRIGGER refuse BEFORE INSERT ON LangDesk WHEN NEW.Native = 'Abierto' "
                      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"_qs});
    const QStringList before = tableRows(path);
    const QString english = dir.filePath(u"english.db"_qs);
    makeTableDb(english, {{u"Fecha"_qs, {{kEn, u"Date"_qs}}}});
    ASSERT_TRUE(d.OpenLanguageDatabase(english, true, 0));

    EXPECT_FALSE(ExportAllStrings(d, path, testWindows()));
    // Nothing of the run stays: rows added before the failure and the used marks are all rolled
    // back.
    EXPECT_EQ(tableRows(path), before);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.contains(u"injected failure"_qs)) << prompts.shown[0].text.toStdString();
    EXPECT_EQ(prompts.shown[0].icon, Prompter::Icon::Exclamation);
    EXPECT_TRUE(d.bConvertEscapes());
    // Only english.db gives "Date", so the translation database open before the export is in use
    // again.
    EXPECT_EQ(d.GetS(16), u"Date"_qs);
}

TEST_F(StringExportTest, UnopenableTargetReported)
{
    // 1400 bytes that are not an SQLite file: the export fails and shows a message, whatever its
    // text.
    writeFile(path, QByteArray("not a database").repeated(100));
    EXPECT_FALSE(ExportAllStrings(d, path, testWindows()));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_FALSE(prompts.shown[0].text.isEmpty());
}

TEST(StringExportRegistry, OrderAndDefaultTarget)
{
    clearExportableWindows();
    // OwnWindow is registered first and again at the end; the list still holds two windows,
    // ordered 1 then 2.
    registerExportableWindow(2, u"OwnWindow"_qs, ownWindow);
    registerExportableWindow(1, u"TestWindow"_qs, [] { return std::unique_ptr<QWidget>(new TestWindow); });
    registerExportableWindow(2, u"OwnWindow"_qs, ownWindow);
    const QList<ExportableWindow> list = exportableWindows();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, u"TestWindow"_qs);
    EXPECT_EQ(list[1].name, u"OwnWindow"_qs);

    TempDatabase home;
    ScriptedPrompter prompts;
    LangDesk d;
    const QString target = QDir(home.path()).filePath(u"Language.db"_qs);
    // A target that leads to another of the program's files in use is refused, nothing written.
    ASSERT_TRUE(QFile::link(AppPaths::databaseFile(), target));
    EXPECT_FALSE(ExportAllStrings(d));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, u"No se ha podido escribir el fichero %1.\rEs uno de los ficheros que el "
                                     "programa está usando."_qs.arg(target));
    // The refusal comes before any write: the main database has no LangDesk table.
    EXPECT_FALSE(mainDb().tables().contains(u"LangDesk"_qs));
    ASSERT_TRUE(QFile::remove(target));

    ASSERT_TRUE(ExportAllStrings(d));
    ASSERT_TRUE(QFileInfo::exists(target));
    const QStringList rows = tableRows(target);
    EXPECT_EQ(countNative(rows, u"Ventana propia"_qs), 1);
    // At least 192 rows, since the registered windows include those of testWindows().
    EXPECT_GE(rows.size(), 192);
    // The language database in use is the export's own target.
    ASSERT_TRUE(d.OpenLanguageDatabase(target, true, 0));
    EXPECT_TRUE(ExportAllStrings(d));
    EXPECT_EQ(d.sLanguageDB(), target);
    EXPECT_EQ(prompts.shown.size(), 1);
    // The registry is emptied again so its windows do not reach other tests.
    clearExportableWindows();
}

} // namespace
} // namespace nbx::test
