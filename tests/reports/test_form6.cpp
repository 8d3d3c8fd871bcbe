// The listing window through the real Form6: grids, headings, colours, options, starting rows and
// the range handed to the report; and pictures of the window and the reports in two languages.
#include "ReportSeed.h"

#include "common/AppState.h"
#include "localisation/LangDesk.h"
#include "localisation/Strings.h"
#include "reports/ListingModel.h"
#include "reports/ReportDrivers.h"
#include "reports/ui/Form15.h"
#include "reports/ui/Form6.h"
#include "reports/ui/ReportPrinting.h"
#include "records/ui/Form5.h"
#include "records/ui/Form9.h"
#include "common/chart/ui/ChartPainter.h"
#include "common/chart/ui/ChartView.h"
#include "link/LinkState.h"
#include "link/Link.h"
#include <QLineEdit>
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace nbx::test {

namespace {

// Serial number that every seed call and every Form_Load in this file uses, so the forms read back
// exactly the rows seeded for it.
constexpr qint32 kSerial = 123456;

// Position of the named column in the model's column list; a name that is not in the list gives
// -1, which makes the index lookups below invalid.
int column(const char* name) { return int(reports::ListingModel::columns().indexOf(QString::fromLatin1(name))); }

// Clicks Imprimir and returns the document the preview showed (null when none was shown).
std::shared_ptr<const reports::ReportDocument> printFrom(Form6& form)
{
    // Stays null when no Form15 is the active modal widget after the click, which is how the
    // callers detect that nothing was previewed.
    std::shared_ptr<const reports::ReportDocument> shown;
    // Queued before the click because the click opens the preview modally and blocks in its own
    // event loop; this zero timer fires inside that loop, takes the document and clicks Exit so
    // the click can return.
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<Form15*>(QApplication::activeModalWidget())) {
            shown = preview->document();
            preview->SSCommandExit->click();
        }
    });
    form.SSCommandImprimir->click();
    // When no modal opened, the queued timer has not run yet; running it here keeps it from firing
    // later inside some other dialog.
    QApplication::processEvents();
    return shown;
}

// Counts the records in a document by counting page texts equal to "0min", one per record with the
// seeded data; only exact matches count, not texts that merely contain it.
int records(const reports::ReportDocument& doc)
{
    int n = 0;
    for (int p = 0; p < doc.pageCount(); ++p)
        n += int(doc.pageTexts(p).count(QStringLiteral("0min"))); // one a record
    return n;
}

} // namespace

// The seeds give six intervals across three starts. Row 0 is the 1999 interval, and the last row
// is the latest 2010 one at 00:30.
TEST(Form6Test, GridsOptionsStartingRowsAndTheRangeReported)
{
    TempDatabase db;
    seedSheet(kSerial);
    seedIntervals(kSerial, 3, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
    seedIntervals(kSerial, 2, QDateTime(QDate(2009, 12, 31), QTime(23, 30)));
    seedIntervals(kSerial, 1, QDateTime(QDate(1999, 12, 31), QTime(23, 45)));
    QSqlQuery q(mainDb());
    // Only the 1999 row gets edge values, each chosen to hit one display rule: 59 below the lower
    // bound, 0 for an empty level, 121 above the upper bound, 255 on the By columns and a set
    // RS232 flag.
    q.exec("UPDATE Intervalos SET SL1 = 59, SL5 = 0, SLeqVecino = 59, ByNivelLeqLocal = 255, ByDNA = 255, "
           "ByENA = 255, BoRS232 = 1, SMaxFast = 121 WHERE DFechaInicio = '1999-12-31'");
    // Records each message the forms raise in prompter.shown; the checks on that list assert how
    // many messages appeared and their text.
    ScriptedPrompter prompter;
    Form6 form;
    form.Form_Load(kSerial);
    form.show();
    QApplication::processEvents();
    reports::ListingModel& m = *form.model();
    ASSERT_EQ(m.rowCount(), 6);
    // Starting rows: the start grid opens on the first row and the end grid on the last, so
    // printing straight away covers every interval.
    EXPECT_EQ(form.TDBGridInici->currentIndex().row(), 0);
    EXPECT_EQ(form.TDBGridFi->currentIndex().row(), 5);
    EXPECT_EQ(m.stored(0, "DFechaInicio").toString(), "1999-12-31");
    EXPECT_EQ(m.stored(5, "THoraInicio").toString(), "00:30");
    EXPECT_TRUE(form.TDBGridInici->isColumnHidden(0));
    EXPECT_TRUE(form.OptionIntervalos->isChecked());

    auto shown = [&](int row, const char* col) { return m.index(row, column(col)).data().toString(); };
    // The same value 255 gives "---" for ByNivelLeqLocal but the text GetS(123) for ByDNA and
    // ByENA, so each column has its own rule.
    EXPECT_EQ(shown(0, "SL1"), "UND");
    EXPECT_EQ(shown(0, "SL5"), "---");
    EXPECT_EQ(shown(0, "SMaxFast"), "UP");
    EXPECT_EQ(shown(0, "SLeqVecino"), "59");
    EXPECT_EQ(shown(0, "ByNivelLeqLocal"), "---");
    EXPECT_EQ(shown(0, "ByDNA"), GetS(123));
    EXPECT_EQ(shown(0, "ByENA"), GetS(123));
    // The stored ISO date 1999-12-31 is shown as dd/MM/yy.
    EXPECT_EQ(shown(0, "DFechaInicio"), "31/12/99");
    // The check state comes from the stored value: 1 and -1 are both checked, and the row with 0
    // is unchecked.
    EXPECT_EQ(m.index(0, column("BoRS232")).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m.index(1, column("BoRS232")).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(m.index(2, column("BoRS232")).data(Qt::CheckStateRole).toInt(), Qt::Checked); // stored -1
    // One colour belongs to a data cell and the other two to headers; the two SMaxFast colours
    // differ.
    EXPECT_EQ(m.index(0, column("SMaxFast")).data(Qt::BackgroundRole).value<QColor>(), QColor(96, 253, 253));
    EXPECT_EQ(m.headerData(column("SMaxFast"), Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(3, 233, 233));
    EXPECT_EQ(m.headerData(column("ByENA"), Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(255, 150, 150));
    EXPECT_EQ(m.headerData(column("SL10"), Qt::Horizontal).toString(), "L10\ndBA");
    EXPECT_EQ(m.headerData(column("THoraMaxLeq1min"), Qt::Horizontal).toString(), GetS(12) + "\n" + GetS(17));

    // Loading again builds the headings from their sources: one "min" line each.
    form.Form_Load(kSerial);
    // A second Form_Load must rebuild each heading rather than append to the previous one; a
    // heading with two "min" lines would fail here.
    for (const char* c : {"ByLineaInsuficiente", "ByDNA", "ByENA"})
        EXPECT_EQ(m.headerData(column(c), Qt::Horizontal).toString().count("min"), 1) << c;

    // The range is the stored starts of the two current rows, across the turn of 2009/2010.
    form.TDBGridInici->selectRow(2);
    form.TDBGridFi->selectRow(4);
    // The footer text lives in the in-memory application state and has to appear on the last page
    // of the printed report.
    appState().textoUsuario = "Pie del listado";
    auto doc = printFrom(form);
    ASSERT_TRUE(doc);
    EXPECT_EQ(records(*doc), 3);
    EXPECT_TRUE(doc->pageTexts(doc->pageCount() - 1).contains("Pie del listado"))
        << doc->pageTexts(doc->pageCount() - 1).join('|').toStdString();
    EXPECT_TRUE(prompter.shown.isEmpty());

    // No sessions are seeded yet, so printing in sessions mode previews nothing and raises one
    // message, GetS(59).
    form.OptionSesiones->click();
    EXPECT_FALSE(printFrom(form));
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, GetS(59));
    // Two sessions from 2009-12-31 23:50; only the first one starts inside the range still
    // selected in the grids.
    seedSessions(kSerial, 2, QDateTime(QDate(2009, 12, 31), QTime(23, 50)));
    doc = printFrom(form);
    ASSERT_TRUE(doc);
    int sessions = 0;
    for (int p = 0; p < doc->pageCount(); ++p)
        sessions += int(doc->pageTexts(p).count(GetS(100) + ":"));
    EXPECT_EQ(sessions, 1); // the second starts a day later, after the range
}

TEST(Form6Test, DeviceWithoutIntervalsGivesEmptyGridsAndPrintsNothing)
{
    TempDatabase db;
    seedSheet(kSerial);
    ScriptedPrompter prompter;
    Form6 form;
    form.Form_Load(kSerial);
    form.show();
    EXPECT_EQ(form.model()->rowCount(), 0);
    // With zero rows, printing previews nothing and shows no message either, unlike the empty
    // sessions case above.
    EXPECT_FALSE(printFrom(form));
    EXPECT_TRUE(prompter.shown.isEmpty());

    // Intervals that cannot be read: the database's own reason.
    ASSERT_TRUE(QSqlQuery(mainDb()).exec("ALTER TABLE Intervalos RENAME TO Aparte"));
    // A fresh form, because the first one has already loaded and shown its grids.
    Form6 unread;
    unread.Form_Load(kSerial);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text.toStdString(),
              (GetS(QStringLiteral("No se han podido leer los datos de la base de datos.")) + "\rno such table: Intervalos").toStdString());
}

// The chain runs Form5 Imprimir, then the modal Form6, then the Form15 preview; each modal is
// handled by a timer queued before the click that opens it.
TEST(Form6Test, OpenedFromTheRecordWindowPrintsItsTotalsAndIntervals)
{
    TempDatabase db;
    seedSheet(kSerial);
    seedIntervals(kSerial, 5);
    QSqlQuery q(mainDb());
    q.exec("INSERT INTO IntervaloInhabil (LNumeroSerie, ByIntervalo, TDiaEmpiezaInt, THoraEmpiezaInt, TDiaTerminaInt, "
           "THoraTerminaInt) VALUES (123456, 3, '01/08/26', '00:00', '31/08/26', '23:59')");
    // Kept alive for the whole test so the record window's Imprimir reaches the listing window.
    const HookRegistrations printing = installReportPrinting();
    // Form5::Form_Load takes no serial argument, so the device serial is placed in the link state
    // before loading.
    linkState().NumeroSerieEqp = kSerial;
    ScriptedPrompter prompter;
    Form5 recordWindow;
    recordWindow.Form_Load();
    recordWindow.show();
    ASSERT_TRUE(recordWindow.SSCommandImprimir->isEnabled());
    // Captured before the stored rows change, so the report can be checked against what the window
    // showed.
    const QString totals = recordWindow.MaskFechaTotales->text() + " " + recordWindow.MaskHoraTotales->text();
    // What the window shows is printed, not what was stored since.
    q.exec("UPDATE Programacion SET DFechaTotales = '2001-02-03', THoraTotales = '04:05:06'");
    q.exec("DELETE FROM IntervaloInhabil");
    std::shared_ptr<const reports::ReportDocument> doc;
    int rows = -1;
    // Fires inside the listing's modal loop. printFrom queues its own timer for the nested
    // preview, and Exit then closes the listing so the record window's click returns.
    QTimer::singleShot(0, [&] {
        auto* listing = qobject_cast<Form6*>(QApplication::activeModalWidget());
        if (!listing)
            return;
        // Stays -1 if no Form6 was the active modal widget, which makes the row check fail.
        rows = listing->model()->rowCount();
        doc = printFrom(*listing);
        listing->SSCommandExit->click();
    });
    recordWindow.SSCommandImprimir->click();
    EXPECT_EQ(rows, 5);
    ASSERT_TRUE(doc);
    EXPECT_EQ(records(*doc), 5);
    const QStringList first = doc->pageTexts(0);
    EXPECT_TRUE(first.contains(totals)) << totals.toStdString() << "\n" << first.join('|').toStdString();
    // The inhibited interval deleted from the table still appears, so it came from the window's
    // state.
    EXPECT_TRUE(first.join('|').contains("03 - 01/08/26 00:00 <-> 31/08/26 23:59"));
    EXPECT_TRUE(prompter.shown.isEmpty());
    recordWindow.close();
}

TEST(Form6Test, PicturesOfTheWindowAndTheReports)
{
    const QString dir = qEnvironmentVariable("NBX70_SCREENSHOT_DIR");
    // Skipped unless an output folder is set; the test only writes pictures and PDFs, so it never
    // runs by default.
    if (dir.isEmpty())
        GTEST_SKIP() << "set NBX70_SCREENSHOT_DIR to write the pictures";
    TempDatabase db;
    seedSheet(kSerial);
    seedDays(kSerial, 40);
    seedIntervals(kSerial, 300);
    seedSessions(kSerial, 30);
    ScriptedPrompter prompter;
    auto shoot = [&](const QString& lang) {
        Form6 form;
        form.Form_Load(kSerial);
        form.show();
        QApplication::processEvents();
        EXPECT_TRUE(form.grab().save(QDir(dir).filePath("form6_" + lang + ".png")));
        // Option 2 in the file names is the interval listing and option 3 the sessions listing;
        // both previews must produce a document that prints.
        for (bool sessions : {false, true}) {
            (sessions ? form.OptionSesiones : form.OptionIntervalos)->click();
            auto doc = printFrom(form);
            ASSERT_TRUE(doc);
            QPdfWriter writer(QDir(dir).filePath(QStringLiteral("nbx70_%1_%2.pdf").arg(sessions ? 3 : 2).arg(lang)));
            DbError error;
            EXPECT_TRUE(doc->print(writer, &error));
        }
        // The sheet and graph reports of the same device, the graph from the real graph window.
        InhibitedIntervals iv;
        iv.fechaIni[0] = "01/08/26"; iv.horaIni[0] = "00:00"; iv.fechaFi[0] = "31/08/26"; iv.horaFi[0] = "23:59";
        iv.fechaIni[6] = "24/12/26"; iv.horaIni[6] = "18:00"; iv.fechaFi[6] = "26/12/26"; iv.horaFi[6] = "08:00";
        Form9 graph;
        ASSERT_TRUE(graph.Form_Load(kSerial, "05/03/26", "Bar La Plaza"));
        reports::GraphReportInput g;
        g.serial = kSerial;
        g.fechaTotales = "04/03/26";
        g.horaTotales = "18:30:05";
        g.intervals = iv;
        // Each chart is painted into its picture at the report's size. The bounding rect is then
        // set to the full size so the picture keeps that size even where nothing was drawn.
        for (auto [pic, view, size] : {std::tuple{&g.levelChart, graph.Chart2D1, QSize(1180, 511)},
                                       std::tuple{&g.eventChart, graph.Chart2D2, QSize(1180, 230)}}) {
            QPainter p(pic);
            paintChart(p, *view->model(), QRectF(QPointF(0, 0), QSizeF(size)), view->font());
            p.end();
            pic->setBoundingRect(QRect(QPoint(0, 0), size));
        }
        // n picks the report and the file number: 1 is the sheet report and 4 is the graph report.
        for (int n : {1, 4}) {
            reports::PrintJob job = n == 1 ? reports::prepareSheetReport(kSerial, "2.1", iv) : reports::prepareGraphReport(g);
            ASSERT_TRUE(job.report) << job.error.text.toStdString();
            auto doc = job.report->layout().document;
            ASSERT_TRUE(doc);
            QPdfWriter writer(QDir(dir).filePath(QStringLiteral("nbx70_%1_%2.pdf").arg(n).arg(lang)));
            DbError error;
            EXPECT_TRUE(doc->print(writer, &error));
        }
    };
    shoot("es");
    QString name = QStringLiteral(NBX70_SOURCE_RESOURCES) + QStringLiteral("/Language.db");
    // The second pass reads its strings from the English language database among the source
    // resources.
    ASSERT_TRUE(SetupLanguage(name, QStringLiteral("English"), langDesk()));
    shoot("en");
    QString none;
    // An empty name and language are passed afterwards, so the English setting does not carry over
    // past this test; the result is not checked.
    SetupLanguage(none, QString(), langDesk());
}

} // namespace nbx::test
