// The preview window and the programming window's print button, through the real windows.
#include "ReportSeed.h"

#include "programming/ui/Form2.h"
#include "records/ui/Form9.h"
#include "reports/ReportDrivers.h"
#include "reports/ui/Form15.h"
#include "reports/ui/ReportPrinting.h"
#include "link/LinkState.h"
#include "link/Link.h"
#include "common/AppPaths.h"
#include "support/HomeFiles.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"
#include "localisation/LangDesk.h"
#include "localisation/Strings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace nbx::test {

namespace {

std::shared_ptr<const reports::ReportDocument> sheetDocument()
{
    // Builds the one-page sheet report for the seeded serial with no inhibited intervals. The
    // check is EXPECT rather than ASSERT, so a failed job is recorded and null is returned, and
    // the caller still constructs a preview on it.
    reports::PrintJob job = reports::prepareSheetReport(123456, "2.0", InhibitedIntervals{});
    EXPECT_TRUE(job.report) << job.error.text.toStdString();
    return job.report ? job.report->layout().document : nullptr;
}

// The print dialog accepted with `file` as a PDF output, of pages `from` to `to` when given.
Form15::PrintDialog printsTo(const QString& file, int from = 0, int to = 0)
{
    // Captures the path and range by value, so the dialog remains valid after this function
    // returns. A `from` of 0 leaves the printer's default range. For example, printsTo(out, 2, 2)
    // prints only page 2, and printsTo(out, 2, 3) asks for pages 2 to 3.
    return [=](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        if (from) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        return true;
    };
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty. Comparing before and after a print therefore
    // also confirms that a file which did not exist still does not exist, and an empty path
    // compares equal to itself.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString pdfToText(const QString& path)
{
    QProcess p;
    // pdftotext writes the text to standard output when given "-", and it ends each page with a
    // form feed. If the tool is absent or times out after 60 s, the result is empty and the
    // callers' contains checks fail.
    p.start("pdftotext", {path, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(Form15, NullDocumentGivesAnEmptyPreviewThatPrintsNothing)
{
    ScriptedPrompter prompter;
    Form15 form(nullptr);
    int dialogs = 0;
    // The comma operator counts the call and then accepts the dialog. A count that stays at 0
    // shows that the print button never opened a dialog.
    form.setPrintDialog([&](QPrinter&, QWidget*) { return ++dialogs, true; });
    form.show();
    // Lets the shown window lay itself out before the button is clicked.
    QApplication::processEvents();
    form.SSCommandImprimir->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_EQ(form.windowTitle(), "NBX-70");
    EXPECT_EQ(form.SSCommandExit->toolTip(), "Volver");
}

TEST(Form15, PrintsThroughQPrinterAndReportsAnOutputThatCannotOpen)
{
    TempDatabase db;
    seedSheet(123456);
    ScriptedPrompter prompter;
    Form15 form(sheetDocument());
    const QString out = db.file("printed.pdf");
    form.setPrintDialog(printsTo(out));
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.VSPrinter1->pageCount(), 1);
    form.SSCommandImprimir->click();
    EXPECT_TRUE(prompter.shown.isEmpty());
    // The printed PDF carries the seeded sheet's text, so the job wrote the real report rather
    // than a blank page.
    EXPECT_TRUE(pdfToText(out).contains("Marta Vidal"));

    form.setPrintDialog(printsTo(db.file("missing/folder/out.pdf")));
    form.SSCommandImprimir->click();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Critical);

    // A dialog that returns false is a cancel, so no new message appears beyond the one from the
    // missing folder.
    form.setPrintDialog([&](QPrinter&, QWidget*) { return false; }); // cancelled: nothing
    form.SSCommandImprimir->click();
    EXPECT_EQ(prompter.shown.size(), 1);

    // A PDF that cannot be written whole: one message each with the system's reason, no partial
    // file, a device kept.
    QFile plain(db.file("plain"));
    // An empty regular file named plain makes plain/out.pdf fail with ENOTDIR, because a path
    // cannot pass through a file.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString partial = db.file("partial.pdf");
    // Each target is paired with the errno it must produce and the reason in words. The empty
    // reason for the size-limited file means that message has only the "what" line and the system
    // text.
    const std::tuple<QString, int, QString> targets[] = {
        {QStringLiteral("/dev/full"), ENOSPC, GetS(QStringLiteral("El disco está lleno."))},
        {db.file("plain/out.pdf"), ENOTDIR, GetS(QStringLiteral("La carpeta %s no existe."), {db.file("plain")})},
        {partial, EFBIG, QString()}};
    for (const auto& [target, reason, why] : targets) {
        form.setPrintDialog(printsTo(target));
        // The last as on a disk that fills up: no file may grow past 2 KB.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // When a write passes RLIMIT_FSIZE, the kernel sends SIGXFSZ, which kills the process by
        // default. Ignoring the signal makes the write fail with EFBIG instead, and the old
        // handler is put back after the click.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (target == partial) {
            rlimit small = old;
            small.rlim_cur = 2048;
            // The 2 KB limit applies to this target only. It is lowered just around the click and
            // restored before any assertion, so a failing check cannot leave the limit in force
            // for later writes.
            setrlimit(RLIMIT_FSIZE, &small);
        }
        form.SSCommandImprimir->click();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        // Two messages are expected because the one from the missing folder is still held.
        // removeLast below brings the count back to one for the next target.
        ASSERT_EQ(prompter.shown.size(), 2) << target.toStdString();
        // What could not be done, why in words when the system's number has them, the system's text.
        const QString what = GetS(QStringLiteral("No se ha podido escribir el fichero %s."), {target});
        // Lines are joined with '\r'. For ENOTDIR, for example, the text is the "what" line, then
        // the missing-folder reason naming plain, then "<target>: " followed by strerror(ENOTDIR)
        // in the local encoding.
        EXPECT_EQ(prompter.shown.last().text.toStdString(),
                  (why.isEmpty() ? QStringList{what} : QStringList{what, why})
                      .join(u'\r')
                      .append(u'\r' + target + ": " + QString::fromLocal8Bit(std::strerror(reason)))
                      .toStdString());
        prompter.shown.removeLast();
    }
    // The failed print must not have replaced the device node with a regular file.
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());
    // The pattern *.pdf* also matches names with a suffix after .pdf. Finding only printed.pdf
    // shows that neither partial.pdf nor any leftover beside it remains.
    EXPECT_EQ(QDir(db.file(".")).entryList({"*.pdf*"}, QDir::Files), QStringList{"printed.pdf"});
}

// A print that fails, on the printer or into a PDF file, in the user's language: one box each,
// what could not be done, why in words, the system's text last. A PDF named over one of the
// program's own files in use, or a link to one, is refused with nothing written.
TEST(Form15, APrintThatFailsSaysWhatAndWhyInTheUsersLanguage)
{
    // Points CUPS at a socket that cannot exist, so the native-printer target fails the same way
    // on every machine.
    qputenv("CUPS_SERVER", "/nonexistent/cups.sock"); // no printer, whatever this machine has
    TempDatabase db;
    seedSheet(123456);
    ScriptedPrompter prompter;
    Form15 form(sheetDocument());
    const QString folder = db.file("missing"), missing = folder + "/out.pdf", pdf = db.file("out.pdf");
    const QString system = missing + ": " + QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString database = AppPaths::databaseFile(), language = db.file("Language.db");
    // The database must be in WAL mode here. That makes the -wal file one of the program's own
    // files, and it also means no -journal file should ever appear.
    ASSERT_TRUE(QFileInfo::exists(database + "-wal"));
    ASSERT_TRUE(writeIni("[Configuration]\r\nLanguage=1034\r\n"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NBX70_SOURCE_RESOURCES "/Language.db"), language));
    ASSERT_TRUE(QFile::copy(language, AppPaths::backupFile()));
    // A hard link and a symbolic link both reach the database under a .pdf name. A print to either
    // must be refused just as a print to the database path itself is.
    ASSERT_EQ(::link(QFile::encodeName(database).constData(), QFile::encodeName(db.file("hard.pdf")).constData()), 0);
    ASSERT_TRUE(QFile::link(database, db.file("soft.pdf")));
    // This link dangles. Writing through it would create the journal file, and the check at the
    // end of the test confirms that never happens.
    ASSERT_TRUE(QFile::link(database + "-journal", db.file("journal.pdf"))); // no journal beside a WAL
    // The program's write lands in the database at its path, read there by a connection of its own.
    const auto databaseWorks = [&database](const QString& local) {
        QSqlQuery update(mainDb());
        update.prepare("UPDATE Programacion SET TLocal = ? WHERE LNumeroSerie = 123456");
        update.addBindValue(local);
        bool works = update.exec();
        {
            QSqlDatabase again = QSqlDatabase::addDatabase("QSQLITE", "form15-again");
            again.setDatabaseName(database);
            QSqlQuery q(again);
            works = works && again.open() && q.exec("SELECT TLocal FROM Programacion WHERE LNumeroSerie = 123456") && q.next()
                && q.value(0).toString() == local;
        }
        QSqlDatabase::removeDatabase("form15-again");
        return works;
    };
    const QString own[] = {database, database + "-wal", db.file("hard.pdf"), db.file("soft.pdf"), db.file("journal.pdf"),
                           AppPaths::configFile(), language, AppPaths::backupFile()};
    const struct {
        const char* language;
        const char* printer;
        const char* missing; // %1 the folder, %2 the file, %3 the system's text
        const char* range;   // %1 the file; pages 2 to 3 of a one-page report
        const char* own;     // %1 the file
    } cases[] = {
        {"Español", "No se ha podido imprimir el informe.\rNo hay ninguna impresora instalada.",
         "No se ha podido escribir el fichero %2.\rLa carpeta %1 no existe.\r%3",
         "No se ha podido escribir el fichero %1.\rNinguna página del informe está en el intervalo elegido (1-1).",
         "No se ha podido escribir el fichero %1.\rEs uno de los ficheros que el programa está usando."},
        {"English", "The report could not be printed.\rNo printer is installed.",
         "The file %2 could not be written.\rThe folder %1 does not exist.\r%3",
         "The file %1 could not be written.\rNo page of the report is in the range chosen (1-1).",
         "The file %1 could not be written.\rIt is one of the files the program is using."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The name is given bare, and the search path is the test's data folder. The next
        // assertion checks that the desk resolved it to that folder's copy.
        QString name = QStringLiteral("Language.db"); // the data folder's copy, as the program finds it
        ASSERT_TRUE(SetupLanguage(name, QString::fromUtf8(c.language), langDesk(), {db.path()}));
        ASSERT_EQ(langDesk().sLanguageDB(), language);
        // An empty path stands for the native printer. The missing folder gives the system's
        // ENOENT text. The report has one page, so asking for pages 2 to 3 gives an empty range.
        std::vector<std::pair<QString, QString>> targets = {
            {QString(), QString::fromUtf8(c.printer)},
            {missing, QString::fromUtf8(c.missing).arg(folder, missing, system)},
            {pdf, QString::fromUtf8(c.range).arg(pdf)},
        };
        for (const QString& file : own)
            targets.emplace_back(file, QString::fromUtf8(c.own).arg(file));
        for (const auto& [target, expected] : targets) {
            form.setPrintDialog(target.isEmpty() ? [](QPrinter& printer, QWidget*) {
                printer.setOutputFormat(QPrinter::NativeFormat);
                printer.setPrinterName("Oficina");
                return true;
            } : printsTo(target, target == pdf ? 2 : 0, 3));
            prompter.shown.clear();
            const QByteArray before = fileBytes(target);
            form.SSCommandImprimir->click();
            // Nothing written: each own file keeps its exact bytes, and the missing and range
            // targets still do not exist.
            EXPECT_TRUE(fileBytes(target) == before) << target.toStdString();
            ASSERT_EQ(prompter.shown.size(), 1) << target.toStdString();
            EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Critical);
            EXPECT_EQ(prompter.shown[0].text.toStdString(), expected.toStdString());
            // For the program's own files, the database must still accept a write and return it
            // afterward.
            if (std::find(std::begin(own), std::end(own), target) != std::end(own)) {
                EXPECT_TRUE(databaseWorks(target)) << target.toStdString();
            }
        }
    }
    // The range is refused before any output is opened, so no empty PDF is left behind.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(database + "-journal"));
    // Releases the language loaded above so that later tests start with no desk set up.
    shutdownLangDesk();
}

TEST(Form15, LongDocumentShowsEveryPageAtOnceAndPrintsTheRangeChosen)
{
    TempDatabase db;
    seedSheet(123456);
    // One hundred and fifty intervals over the year give a listing of more than ten pages. That is
    // enough to need scrolling and to have a distinct second page.
    seedIntervals(123456, 150);
    reports::ListingReportInput in;
    in.serial = 123456;
    in.fromDate = "2026-01-01"; in.fromTime = "00:00";
    in.toDate = "2026-12-31"; in.toTime = "23:59";
    reports::PrintJob job = reports::prepareListingReport(in);
    ASSERT_TRUE(job.report) << job.error.text.toStdString();
    auto doc = job.report->layout().document;
    ASSERT_TRUE(doc);
    ASSERT_GT(doc->pageCount(), 10);
    ScriptedPrompter prompter;
    Form15 form(doc);
    form.show();
    // The preview holds every page of the document at once, not a window of pages.
    EXPECT_EQ(form.VSPrinter1->pageCount(), doc->pageCount());
    // The last page shows when scrolled to: page paper, not the background.
    form.VSPrinter1->verticalScrollBar()->setValue(form.VSPrinter1->verticalScrollBar()->maximum());
    const QImage end = form.VSPrinter1->viewport()->grab().toImage();
    // Scrolled to the very end, the middle of the viewport must be white page paper. That shows
    // the last pages are drawn, not just allotted space.
    EXPECT_EQ(end.pixelColor(end.width() / 2, end.height() / 2), QColor(Qt::white));

    const QString out = db.file("range.pdf");
    form.setPrintDialog(printsTo(out, 2, 2));
    form.SSCommandImprimir->click();
    EXPECT_TRUE(prompter.shown.isEmpty());
    const QString text = pdfToText(out);
    // With one form feed per page, a single '\f' means exactly one page was printed.
    EXPECT_EQ(text.count('\f'), 1); // one page
    const QStringList first = doc->pageTexts(0), second = doc->pageTexts(1);
    // The last text line of page 2 is present and that of page 1 is absent, so the printed page is
    // the second one, not the first.
    EXPECT_TRUE(text.contains(second.last())) << second.last().toStdString();
    EXPECT_FALSE(text.contains(first.last())) << first.last().toStdString();
}

TEST(Form15, ProgrammingWindowPrintButtonShowsTheSheetReport)
{
    TempDatabase db;
    seedSheet(123456);
    // Clears the shared programming and link state so the window loads the seeded serial rather
    // than anything left by an earlier test.
    programmingState() = ProgrammingState{};
    linkState().NumeroSerieEqp = 123456;
    const HookRegistrations printing = installReportPrinting();
    ScriptedPrompter prompter;
    Form2 form;
    form.load(123456);
    form.show();
    ASSERT_TRUE(form.SSCommandImprimir->isEnabled());
    int pages = -1;
    // The preview is modal, so the click below blocks in its event loop. This zero-delay timer
    // fires inside that loop, reads the page count, optionally saves a screenshot, and closes the
    // preview. If no preview opens, pages stays -1.
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<Form15*>(QApplication::activeModalWidget())) {
            pages = preview->VSPrinter1->pageCount();
            if (const QString dir = qEnvironmentVariable("NBX70_SCREENSHOT_DIR"); !dir.isEmpty())
                preview->grab().save(dir + "/form15.png");
            preview->SSCommandExit->click();
        }
    });
    form.SSCommandImprimir->click();
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(prompter.shown.isEmpty());

    // A serial that is not a number reaches no query.
    form.MaskNumeroSerie->setText("1 OR 1=1");
    // The serial is taken from the field when clicked. A non-numeric value gives one critical
    // message instead of a preview.
    form.SSCommandImprimir->click();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Critical);
    form.close();
}

TEST(Form15, GraphWindowPrintButtonShowsBothChartsAndTheSheet)
{
    TempDatabase db;
    seedSheet(123456);
    seedIntervals(123456, 80);
    const HookRegistrations printing = installReportPrinting();
    ScriptedPrompter prompter;
    Form9 form;
    ASSERT_TRUE(form.Form_Load(123456, "05/03/26", "Bar La Plaza"));
    form.show();
    ASSERT_TRUE(form.SSCommandImprimir->isEnabled());
    std::shared_ptr<const reports::ReportDocument> shown;
    int pages = -1;
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<Form15*>(QApplication::activeModalWidget())) {
            pages = preview->VSPrinter1->pageCount();
            if (const QString dir = qEnvironmentVariable("NBX70_SCREENSHOT_DIR"); !dir.isEmpty())
                preview->grab().save(dir + "/form15_graph.png");
            preview->SSCommandExit->click();
        }
    });
    form.SSCommandImprimir->click();
    EXPECT_TRUE(prompter.shown.isEmpty()) << (prompter.shown.isEmpty() ? "" : prompter.shown[0].text.toStdString());
    // Two pages: the charts page and the sheet page.
    EXPECT_EQ(pages, 2);

    // The device's totals cannot be read: the database's own error, no preview.
    QSqlQuery q(mainDb());
    // Renaming the totals column makes the report's query fail, so the message must carry the
    // database's own error naming the column.
    ASSERT_TRUE(q.exec("ALTER TABLE Programacion RENAME COLUMN THoraTotales TO Otra"));
    pages = -1;
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<Form15*>(QApplication::activeModalWidget())) {
            pages = preview->VSPrinter1->pageCount();
            preview->SSCommandExit->click();
        }
    });
    form.SSCommandImprimir->click();
    // Runs the timer queued above if no modal window consumed it, so it cannot fire during a later
    // click. Pages staying at -1 then shows that no preview opened.
    QApplication::processEvents();
    EXPECT_EQ(pages, -1);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_TRUE(prompter.shown[0].text.contains("THoraTotales")) << prompter.shown[0].text.toStdString();
    EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Critical);
    // Restores the column so the last case fails only because the row is gone.
    ASSERT_TRUE(q.exec("ALTER TABLE Programacion RENAME COLUMN Otra TO THoraTotales"));
    prompter.shown.clear();

    // A device without a sheet: one message, no preview.
    q.exec("DELETE FROM Programacion");
    form.SSCommandImprimir->click();
    ASSERT_EQ(prompter.shown.size(), 1);
    // With no row for the device, the message is string 59 from the language table, and no preview
    // opens.
    EXPECT_EQ(prompter.shown[0].text, GetS(59));
}

} // namespace nbx::test
