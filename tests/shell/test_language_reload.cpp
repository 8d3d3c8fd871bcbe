/*
 * Tests that a running main window changes language in place. MainController::start builds the
 * main form from the settings file and a language database. reloadForLanguage swaps in a new form
 * whose captions come from the chosen language's column, while the database, other windows, an
 * open programming sheet and an open modem port stay as they were. Captions with no row in the
 * language database stay in Spanish. Further tests cover the string export, a serial number on the
 * command line that opens the sheet modally before the main window, and the language dialog
 * preselecting the running language.
 */
#include "common/AppPaths.h"
#include "common/AppState.h"
#include "common/Database.h"
#include "common/IniFile.h"
#include "localisation/LangDesk.h"
#include "localisation/ui/Form7.h"
#include "localisation/ui/StringExport.h"
#include "programming/ui/Form2.h"
#include "link/Link.h"
#include "nbx70-sim/Simulator.h"
#include "shell/ui/MainController.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

using namespace nbx;

namespace {

// A language database with the main window's captions in English and Catalan.
void writeLanguageDb(const QString& path)
{
    DbError error;
    // The test stops here if the schema cannot be created, printing the reason.
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(path, &error)) << error.text.toStdString();
    {
        // A named connection keeps this fixture apart from the program's own connection; the
        // braces end every QSqlDatabase and QSqlQuery using it before removeDatabase, which Qt
        // expects.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lang-fixture");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Native holds the Spanish text the windows are built with; each row is marked used (-1)
        // and not skipped, with only the English and Catalan columns filled. The non-ASCII column
        // name needs the quotes.
        q.prepare("INSERT INTO LangDesk (Native, bIsUsed, bSkip, \"English\", \"Català\") VALUES (?, -1, 0, ?, ?)");
        // The "Pie página" row is the footer button's caption, so its Catalan text shows up later
        // on SSCommandUsuario.
        const char* rows[][3] = {{"Programación", "Programming", "Programació"},
                                 {"Salir", "Exit", "Sortir"},
                                 {"Pie página", "Page footer", "Peu de pàgina"},
                                 {"Idioma", "Language", "Idioma"}};
        for (const auto& r : rows) {
            q.addBindValue(QString::fromUtf8(r[0]));
            q.addBindValue(QString::fromUtf8(r[1]));
            q.addBindValue(QString::fromUtf8(r[2]));
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("lang-fixture");
}

// Overwrites the settings file; `language` is a locale id such as "1033", which the settings code
// maps to a language code (1033 gives 3000, English).
void writeIni(const char* language)
{
    QFile f(AppPaths::configFile());
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("[Configuration]\nSerialPort=1\nLanguage=") + language + "\nModem=0\nTonePulse=1\n");
}

// The settings file in `language` and the main window's captions in English and Catalan.
void prepareHome(const char* language)
{
    // Called after TempHome is set up, so both files land in the temporary home.
    writeIni(language);
    writeLanguageDb(AppPaths::resolve(AppPaths::dataDir(), "Language.db"));
}

} // namespace

TEST(LanguageReload, MainWindowShowsInEnglishThenCatalanWithoutClosingAnything)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    // 1033 starts the program in English.
    prepareHome("1033");

    MainController controller;
    controller.start(QString());
    ASSERT_TRUE(controller.form());
    EXPECT_EQ(controller.form()->SSCommandProgramacion->text(), "Programming");
    EXPECT_EQ(controller.form()->SSCommandExit->text(), "Exit");
    // "Ayuda" has no row in the fixture, so it keeps its native Spanish caption.
    EXPECT_EQ(controller.form()->SSCommandHelp->text(), "Ayuda"); // no translation: Spanish

    // A separate top-level window shows that the reload closes nothing but the main form.
    QWidget otherWindow;
    otherWindow.show();
    Form1* old = controller.form();
    // 2000 is Catalan. The reload replaces the form object, so `old` is only compared afterwards,
    // never used.
    controller.reloadForLanguage(2000);
    // Lets events queued by the reload run before visibility is checked.
    QApplication::processEvents();
    ASSERT_TRUE(controller.form());
    EXPECT_NE(controller.form(), old);
    EXPECT_EQ(controller.form()->SSCommandProgramacion->text(), QString::fromUtf8("Programació"));
    // The footer button's native caption is "Pie página", so it takes that row's Catalan text.
    EXPECT_EQ(controller.form()->SSCommandUsuario->text(), QString::fromUtf8("Peu de pàgina"));
    EXPECT_EQ(appState().codigoIdioma, 2000);
    EXPECT_TRUE(Database::isOpen());
    EXPECT_TRUE(otherWindow.isVisible());
    // An empty prompt list means the reload asked nothing and reported nothing.
    EXPECT_TRUE(prompts.shown.isEmpty());
    // Each test clicks Exit and closes the database itself before ending.
    controller.form()->SSCommandExit->click();
    Database::close();
}

TEST(LanguageReload, EachOfTheSevenLanguagesReachesTheMainWindow)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    writeIni("1034");
    const QString path = AppPaths::resolve(AppPaths::dataDir(), "Language.db");
    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(path, &error));
    const struct {
        int code;
        const char* column;
        const char* salir;
    } languages[] = {{1000, "Español", "Salir"},  {2000, "Català", "Sortir"},   {3000, "English", "Exit"},
                     {4000, "Deutsch", "Beenden"}, {5000, "Français", "Quitter"}, {6000, "Italiano", "Esci"},
                     {7000, "Português", "Sair"}};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lang-seven");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // A single row, so "Salir" is the only caption with translations; every other caption
        // stays Spanish.
        ASSERT_TRUE(q.exec("INSERT INTO LangDesk (Native, bIsUsed, bSkip) VALUES ('Salir', -1, 0)"));
        for (const auto& l : languages) {
            // Column names cannot be bound, so each language's column is spliced into the text;
            // the UPDATE has no WHERE and fills the one row.
            q.prepare(QStringLiteral("UPDATE LangDesk SET \"%1\" = ?").arg(QString::fromUtf8(l.column)));
            q.addBindValue(QString::fromUtf8(l.salir));
            ASSERT_TRUE(q.exec()) << l.column;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("lang-seven");

    MainController controller;
    controller.start(QString());
    // All seven codes run in turn on the same controller; 1000 reads the Español column, which
    // holds "Salir" itself.
    for (const auto& l : languages) {
        controller.reloadForLanguage(l.code);
        EXPECT_EQ(controller.form()->SSCommandExit->text(), QString::fromUtf8(l.salir)) << l.column;
        EXPECT_EQ(controller.form()->SSCommandHelp->text(), "Ayuda") << l.column; // untranslated: Spanish
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
    controller.form()->SSCommandExit->click();
    Database::close();
}

TEST(LanguageReload, TheChosenLanguageAppliesEvenWhenTheIniCannotBeWritten)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    prepareHome("1034");
    MainController controller;
    controller.start(QString());
    EXPECT_EQ(controller.form()->SSCommandProgramacion->text(), QString::fromUtf8("Programación"));
    // reloadForLanguage applies the code without writing the settings file: the check below finds
    // 1034 still there while the captions turn English.
    controller.reloadForLanguage(3000); // the ini still says Spanish
    EXPECT_EQ(LeerIni("Configuration", "Language", "", AppPaths::configFile()), "1034");
    EXPECT_EQ(controller.form()->SSCommandProgramacion->text(), "Programming");
    controller.form()->SSCommandExit->click();
    Database::close();
}

// A modem call left up survives a language change: the port stays open and the line state still
// says so, so the next operation does not dial over the live call.
TEST(LanguageReload, AModemCallUpStaysUpAndRecorded)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    prepareHome("1034");
    sim::Simulator device;
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    MainController controller;
    controller.start(QString());

    Link& link = defaultLink();
    // Points the shared link at the simulator's port before opening it.
    link.state.SerialDevice = device.portPath();
    ASSERT_TRUE(link.AbrirPuerto(&error)) << error.toStdString();
    link.state.ModemConectado = true; // as a dial that connected leaves it
    // The reload neither closes the open port nor clears the connected flag.
    controller.reloadForLanguage(3000);
    EXPECT_TRUE(link.port.isOpen());
    EXPECT_TRUE(link.state.ModemConectado);

    // With the port closed the state can only say "no call".
    link.port.close();
    // With the port already closed, the reload clears ModemConectado.
    controller.reloadForLanguage(1000);
    EXPECT_FALSE(link.state.ModemConectado);
    controller.form()->SSCommandExit->click();
    Database::close();
}

TEST(StringExport, FillsTheLanguageDatabaseWithTheMainWindowTexts)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    // Held for the whole test, while exportableWindows is read.
    const HookRegistrations windows = registerProgramWindows();
    QStringList names; // every window in order, the preview's tooltips among them
    for (const ExportableWindow& w : exportableWindows())
        names << w.name;
    // All sixteen windows must be listed, in this order.
    EXPECT_EQ(names.join(' '), "Form1 Form2 Form3 Form4 Form5 Form6 Form7 Form8 Form9 Form10 Form11 Form12 Form13 "
                               "Form14 Form15 Form16");
    const QString path = home.file("Export.db");
    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(path, &error));
    // Writes the texts of every listed window into the new database through langDesk().
    ASSERT_TRUE(ExportAllStrings(langDesk(), path, exportableWindows()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "export-check");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Each text must appear exactly once and be marked used; a duplicate row would make the
        // count 2.
        for (const char* text : {"Programación", "Importar datos", "Pie página", "Salir"}) {
            q.prepare("SELECT COUNT(*) FROM LangDesk WHERE Native = ? AND bIsUsed <> 0");
            q.addBindValue(QString::fromUtf8(text));
            ASSERT_TRUE(q.exec());
            q.next();
            EXPECT_EQ(q.value(0).toInt(), 1) << text;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("export-check");
}

namespace {

// Counts only visible top-level sheets, so a closed sheet that still exists is not counted.
QList<Form2*> programmingWindows()
{
    QList<Form2*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form2*>(w); f && f->isVisible())
            out << f;
    return out;
}

} // namespace

TEST(MainWindow, ProgrammingOpensOneWindowThatClosesWithTheMainWindow)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    prepareHome("1034");
    MainController controller;
    controller.start(QString());
    controller.form()->SSCommandProgramacion->click();
    // A second click must not open a second sheet.
    controller.form()->SSCommandProgramacion->click();
    EXPECT_EQ(programmingWindows().size(), 1);

    controller.reloadForLanguage(3000); // another language leaves it open
    QApplication::processEvents();
    EXPECT_EQ(programmingWindows().size(), 1);

    // Closing the main form also closes the sheet; processEvents lets that close take effect
    // before the count.
    controller.form()->close();
    QApplication::processEvents();
    EXPECT_TRUE(programmingWindows().isEmpty());
    Database::close();
}

TEST(MainWindow, ASerialOnTheCommandLineOpensTheSheetModalBeforeTheMainWindow)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    prepareHome("1034");
    bool wasModal = false;
    bool mainVisible = true;
    MainController controller;
    // start runs the modal sheet before it returns, so this check is armed first and fires from
    // inside the sheet's loop; closing the sheet lets start go on and show the main form.
    QTimer::singleShot(50, [&] {
        const auto windows = programmingWindows();
        ASSERT_EQ(windows.size(), 1);
        wasModal = windows[0]->isModal();
        mainVisible = controller.form() && controller.form()->isVisible();
        windows[0]->close();
    });
    // The quotes are stripped, leaving "123456" in lineaComandosTxt.
    controller.start("\"123456\"");
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(mainVisible);
    EXPECT_TRUE(controller.form()->isVisible());
    EXPECT_EQ(appState().lineaComandosTxt, "123456");
    controller.form()->SSCommandExit->click();
    Database::close();
}

TEST(MainWindow, TheLanguageButtonOpensTheChoiceOnTheRunningLanguage)
{
    test::TempHome home;
    test::ScriptedPrompter prompts;
    // 1036 maps to 5000, French.
    prepareHome("1036");
    MainController controller;
    controller.start(QString());
    bool frenchChecked = false;
    // The click blocks in the dialog's modal loop, so this zero-delay timer runs inside it;
    // accepting applies the checked option.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Form7*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        frenchChecked = dialog->option(5000)->isChecked();
        dialog->SSCommandAceptar->click();
    });
    controller.form()->SSCommandIdioma->click();
    QApplication::processEvents();
    EXPECT_TRUE(frenchChecked);
    EXPECT_EQ(appState().codigoIdioma, 5000);
    controller.form()->SSCommandExit->click();
    Database::close();
}
