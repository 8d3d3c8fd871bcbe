// The graph window on a database of generated interval records: slider, labels, menu, clipboard,
// loading failures, renderings, translation and export of its texts, and pictures to look at.
#include "records/ui/Form9.h"

#include "link/Link.h"
#include "records/ui/Form5.h"

#include "common/Database.h"
#include "common/chart/ui/ChartView.h"
#include "localisation/LangDesk.h"
#include "localisation/Strings.h"
#include "localisation/ui/StringExport.h"
#include "localisation/ui/TranslateForm.h"
#include "support/IntervalRows.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"
#include "reports/ReportDrivers.h"
#include "reports/ui/Form15.h"
#include "reports/ui/ReportPrinting.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace nbx::test {

namespace {

// Serial number under which every record is stored and every window is loaded, so
// insertIntervalRows and Form_Load always refer to the same device.
constexpr qint32 kSerial = 123456;
// Start of the first generated record. It is given in UTC, so labelOf formats the same wall-clock
// times whatever the machine's zone is.
const QDateTime kFirst(QDate(2026, 5, 1), QTime(0, 0), Qt::UTC);

// Expected point label for a record: its start date and time, " <> ", then its end time, found by
// adding tLeq minutes. For example, a record starting at 22:00 with tLeq 15 yields a label ending
// in "22:00 <> 22:15".
QString labelOf(const IntervalRow& r)
{
    // tLeq counts minutes, while addSecs takes seconds, hence the factor 60.
    return r.start.toString(QStringLiteral("dd.MM.yy  hh:mm <> "))
           + r.start.addSecs(r.tLeq * 60).toString(QStringLiteral("hh:mm"));
}

// Each test gets a fresh TempDatabase and ScriptedPrompter from the fixture; rows keeps the list
// most recently stored, so expectations can index it by record position.
class Form9Test : public ::testing::Test {
protected:
    // Inserting adds to what is already in Intervalos. A test that stores a second list must first
    // delete the old rows, as SliderRangeStartAndMoves does.
    void store(const QList<IntervalRow>& list)
    {
        rows = list;
        ASSERT_TRUE(insertIntervalRows(mainDb(), kSerial, rows));
    }

    // Creates a 1000x800 window, shows it and waits until it is exposed, then loads kSerial and
    // compares Form_Load's result with expectLoaded. The trailing processEvents lets queued events
    // from the load run before the test reads the charts.
    std::unique_ptr<Form9> open(bool expectLoaded = true)
    {
        auto f = std::make_unique<Form9>();
        f->resize(1000, 800);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        EXPECT_EQ(f->Form_Load(kSerial, QStringLiteral("01/05/26"), QStringLiteral("Bar El Sol")), expectLoaded);
        QApplication::processEvents();
        return f;
    }

    // Sends a synthetic mouse event synchronously. A move carries no pressed buttons, while a
    // press also lists its button among the held ones.
    static void mouse(ChartView* chart, QEvent::Type type, const QPointF& pos, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent e(type, pos, chart->mapToGlobal(pos), button,
                      type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(chart, &e);
    }
    // Converts chart coordinates (point number, value) to pixels through the chart's current
    // layout, so tests can aim at a point rather than at a pixel.
    static void moveTo(ChartView* chart, double x, double y) { mouse(chart, QEvent::MouseMove, chart->layout().toPixel(x, y)); }
    // Returns the chart model's "OnBar" label. The dereference expects a window that loaded
    // successfully.
    static const ChartLabel& onBar(ChartView* chart) { return *chart->model()->label(QStringLiteral("OnBar")); }

    TempDatabase db;
    // Records each message the window would show, with its text and icon, so tests can check the
    // count and content of messages.
    ScriptedPrompter prompts;
    QList<IntervalRow> rows;
};

} // namespace

// With n records the chart shows at most 50. The slider runs 0..n-50 when n exceeds 50, otherwise
// -1..0, and it starts at its maximum, so the newest records are drawn. For example, 200 records
// give a range of 0..150, and point 1 shows rows[150].
TEST_F(Form9Test, SliderRangeStartAndMoves)
{
    struct Case { int n, minimum, maximum, firstRecord; };
    // For 51 records the range is 0..1 and the window starts at record 1, so records 1..50 fill
    // the 50 points.
    for (const Case c : {Case{7, -1, 0, 0}, Case{50, -1, 0, 0}, Case{51, 0, 1, 1}, Case{200, 0, 150, 150}}) {
        // Each case starts from an empty table, because store only adds rows.
        QSqlQuery(mainDb()).exec(QStringLiteral("DELETE FROM Intervalos"));
        store(regularIntervalRows(kFirst, c.n, 15));
        auto f = open();
        EXPECT_EQ(f->Slider1->minimum(), c.minimum) << c.n;
        EXPECT_EQ(f->Slider1->maximum(), c.maximum) << c.n;
        EXPECT_EQ(f->Slider1->value(), c.maximum) << c.n;
        const ChartModel& m = *f->Chart2D1->model();
        EXPECT_EQ(m.pointLabel(1, 1), labelOf(rows[c.firstRecord])) << c.n;
        // Index of the last filled point. For 7 records it is point 7, which shows rows[6].
        const int last = std::min(c.n, 50);
        EXPECT_EQ(m.pointLabel(1, last), labelOf(rows[c.firstRecord + last - 1])) << c.n;
        if (c.n < 50) {
            // With fewer than 50 records, the first point after the data carries a single-space
            // label.
            EXPECT_EQ(m.pointLabel(1, c.n + 1), QStringLiteral(" "));
        }
    }

    // 200 records: a move redraws the right 50; the arrows step by one within the range.
    auto f = open();
    // The table and rows still hold the 200 records from the loop's last case.
    const ChartModel& m = *f->Chart2D1->model();
    // Value 10 shows records 10..59. value(1, 1, 50) is group 1, series 1 at point 50, so it must
    // equal rows[59].leqLocal.
    f->Slider1->setValue(10);
    EXPECT_EQ(m.pointLabel(1, 1), labelOf(rows[10]));
    EXPECT_EQ(m.pointLabel(1, 50), labelOf(rows[59]));
    EXPECT_EQ(m.value(1, 1, 50), rows[59].leqLocal);
    f->SSCommandSliderLeft->click();
    EXPECT_EQ(f->Slider1->value(), 9);
    EXPECT_EQ(m.pointLabel(1, 1), labelOf(rows[9]));
    // Stepping left from 0, and right from 150, leaves the value at the limit of the range.
    f->Slider1->setValue(0);
    f->SSCommandSliderLeft->click();
    EXPECT_EQ(f->Slider1->value(), 0);
    f->Slider1->setValue(150);
    f->SSCommandSliderRight->click();
    EXPECT_EQ(f->Slider1->value(), 150);
    EXPECT_TRUE(prompts.shown.isEmpty());

    // Fewer than 51: dragging to -1 draws nothing, the right arrow brings it back to 0.
    QSqlQuery(mainDb()).exec(QStringLiteral("DELETE FROM Intervalos"));
    store(regularIntervalRows(kFirst, 7, 15));
    auto s = open();
    // Value -1 leaves the chart as it was, so point 1 still shows the first record.
    s->Slider1->setValue(-1);
    EXPECT_EQ(s->Chart2D1->model()->pointLabel(1, 1), labelOf(rows[0]));
    // The first right arrow moves from -1 to 0; the second stays at 0, the maximum.
    s->SSCommandSliderRight->click();
    EXPECT_EQ(s->Slider1->value(), 0);
    s->SSCommandSliderRight->click();
    EXPECT_EQ(s->Slider1->value(), 0);
}

TEST_F(Form9Test, PointingShowsBothLabelsWithAnchors)
{
    QList<IntervalRow> list = regularIntervalRows(kFirst, 200, 15);
    // 200 records put the newest window at records 150..199, so record 154 is point 5 (154 - 150 +
    // 1).
    IntervalRow& r = list[154];  // point 5 of the newest window
    // These readings make the label print UND for 59, UP for 121 and "--" for the three fields set
    // to 255, as the expected text below shows.
    r.leqLocal = 59.0;
    r.leqVecino = 33.5;
    r.maxFast = 121.0;
    r.maxLeq1min = 85.2;
    r.minLeq1min = 70.0;
    r.statistical = {88.0, 59.0, 83.0, 78.0, 72.0};
    r.desco = 2;
    r.pasadasLocal = 3;
    r.lineaInsuficiente = r.dna = r.ena = 255;
    // Record 180 is point 31 (180 - 150 + 1).
    list[180].dna = 12;  // point 31
    list[180].ena = 4;
    store(list);
    // Saves the default locale before switching to Spanish, which prints decimals with a comma.
    // The saved locale is restored at the end, because setDefault affects the whole process.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto f = open();
    ChartView* level = f->Chart2D1;
    ChartView* events = f->Chart2D2;
    EXPECT_FALSE(onBar(level).visible);

    // x 5.2 falls on point 5.
    moveTo(level, 5.2, 70);
    // After a move over the level chart the shared value is 1; a move over the event chart sets it
    // to 2.
    EXPECT_EQ(graficaActiva(), 1);
    EXPECT_TRUE(onBar(level).visible);
    EXPECT_TRUE(onBar(events).visible);
    EXPECT_EQ(onBar(level).text, QStringLiteral("LeqT(emisión):UND LeqT(recepción):33,5 LFmax:UP Leq1'max:85,2 "
                                                 "Leq1'min:70,0\r\rL1:88,0 L5:UND L10:83,0 L50:78,0 L90:72,0"));
    EXPECT_EQ(onBar(events).text, QStringLiteral("Desc.:2 Pas.emi.:3 Pas.recep.:0 Sens.:0 Pas.LFmax:0 Linea insuf.:-- "
                                                  "D.N.A.:-- E.N.A.:--"));
    // The label's x snaps to the whole point number, while its y follows the pointer's value.
    EXPECT_EQ(onBar(level).x, 5);
    EXPECT_NEAR(onBar(level).y, 70, 0.5);
    EXPECT_EQ(onBar(level).anchor, LabelAnchor::NorthEast);
    EXPECT_EQ(onBar(events).x, 5);
    // The event label always sits at y 0, and both labels take the same anchor for a given point.
    EXPECT_EQ(onBar(events).y, 0);
    EXPECT_EQ(onBar(events).anchor, LabelAnchor::NorthEast);
    EXPECT_EQ(onBar(level).background, QColor(0, 255, 255));

    // Over the event chart: the level label stands at 21, the event label at 0.
    moveTo(events, 31, 1);
    // From the event chart, the level label is placed at y 21 whatever the pointer's value. Point
    // 31 takes a different anchor from point 5.
    EXPECT_EQ(graficaActiva(), 2);
    EXPECT_EQ(onBar(level).x, 31);
    EXPECT_EQ(onBar(level).y, 21);
    EXPECT_EQ(onBar(level).anchor, LabelAnchor::NorthWest);
    EXPECT_EQ(onBar(events).anchor, LabelAnchor::NorthWest);
    // Non-empty DNA and ENA values are followed by a minute sign.
    EXPECT_TRUE(onBar(events).text.endsWith(QStringLiteral("D.N.A.:12' E.N.A.:4'")));
    moveTo(level, 25, 90);
    EXPECT_EQ(onBar(level).anchor, LabelAnchor::North);
    EXPECT_EQ(onBar(events).anchor, LabelAnchor::North);

    // Outside the plot both labels go, with their texts.
    mouse(level, QEvent::MouseMove, QPointF(2, 2));
    // Pixel (2, 2) lies outside the plot, so both labels are hidden and their texts emptied,
    // unlike after the slider move below.
    EXPECT_FALSE(onBar(level).visible);
    EXPECT_FALSE(onBar(events).visible);
    EXPECT_TRUE(onBar(level).text.isEmpty());
    EXPECT_TRUE(onBar(events).text.isEmpty());

    // A slider move hides them and keeps their texts.
    moveTo(level, 10, 80);
    // A redraw hides the labels but keeps their last texts.
    f->Slider1->setValue(100);
    EXPECT_FALSE(onBar(level).visible);
    EXPECT_FALSE(onBar(level).text.isEmpty());

    // The right button only opens the menu, and makes the chart the active one.
    mouse(events, QEvent::MouseButtonPress, events->layout().toPixel(12, 1), Qt::RightButton);
    // The press sets the event chart as active and opens PopUp without showing its label.
    EXPECT_EQ(graficaActiva(), 2);
    EXPECT_TRUE(f->PopUp->isVisible());
    EXPECT_FALSE(onBar(events).visible);
    f->PopUp->close();
    QLocale::setDefault(previous);
}

TEST_F(Form9Test, MenuHidesAndShowsSeries)
{
    // 120 records, so the slider can move down by one in each round below.
    store(regularIntervalRows(kFirst, 120, 15));
    auto f = open();
    ChartModel& m = *f->Chart2D1->model();
    // Group 2 series 1-5 start hidden, while all nine toggling items start checked. Item 0 is the
    // Cursor command and cannot be checked.
    for (int s = 1; s <= 5; ++s)
        EXPECT_FALSE(m.isSeriesVisible(2, s)) << s;
    for (int k = 1; k <= 9; ++k)
        EXPECT_TRUE(f->PopUpMnu2[k]->isChecked()) << k;
    EXPECT_FALSE(f->PopUpMnu2[0]->isCheckable());

    for (int k = 1; k <= 9; ++k) {
        // Items 1-8 toggle group 1 series 1-8; item 9 toggles group 2 series 6, the series that
        // holds the no-data markers.
        const int group = k == 9 ? 2 : 1, series = k == 9 ? 6 : k;
        f->PopUpMnu2[k]->trigger();
        EXPECT_FALSE(m.isSeriesVisible(group, series)) << k;
        EXPECT_FALSE(f->PopUpMnu2[k]->isChecked()) << k;
        // Moving the slider redraws both charts; the hidden state must be reapplied after the
        // redraw.
        f->Slider1->setValue(f->Slider1->value() - 1);  // survives a redraw
        EXPECT_FALSE(m.isSeriesVisible(group, series)) << k;
        f->PopUpMnu2[k]->trigger();
        EXPECT_TRUE(m.isSeriesVisible(group, series)) << k;
        EXPECT_TRUE(f->PopUpMnu2[k]->isChecked()) << k;
    }
    // An index outside the items changes neither the series nor the checks.
    f->PopUpMnu2_Click(12);  // outside the items: nothing
    moveTo(f->Chart2D1, 8, 80);
    ASSERT_TRUE(onBar(f->Chart2D1).visible);
    // Cursor hides both labels and also empties the event label's text.
    f->PopUpMnu2[0]->trigger();  // Cursor
    EXPECT_FALSE(onBar(f->Chart2D1).visible);
    EXPECT_FALSE(onBar(f->Chart2D2).visible);
    EXPECT_TRUE(onBar(f->Chart2D2).text.isEmpty());
}

TEST_F(Form9Test, CopyPutsTheActiveChartOnTheClipboard)
{
    store(regularIntervalRows(kFirst, 60, 15));
    auto f = open();
    // The two charts are given different sizes, so the size of the copied image shows which chart
    // was copied.
    f->Chart2D2->resize(800, 170);
    f->Chart2D1->resize(800, 470);
    // Size of the image on the clipboard, or an empty QSize when there is none.
    auto copied = [] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()).size() : QSize();
    };
    QApplication::clipboard()->clear();
    // With 0, the value before any mouse event, item 0 copies the event chart, both as an image
    // and as SVG.
    graficaActiva() = 0;  // before any mouse event: the event chart
    f->PopUpMnu1[0]->trigger();
    EXPECT_EQ(copied(), f->Chart2D2->size());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml")).contains("<svg"));
    graficaActiva() = 1;
    // With the level chart active, items 1-3 each copy the level chart, again as an image and as
    // SVG.
    for (int k = 1; k <= 3; ++k) {
        QApplication::clipboard()->clear();
        f->PopUpMnu1[k]->trigger();
        EXPECT_EQ(copied(), f->Chart2D1->size()) << k;
        EXPECT_TRUE(QApplication::clipboard()->mimeData()->formats().contains(QStringLiteral("image/svg+xml")));
    }
    QApplication::clipboard()->clear();
    // Index 4 puts nothing on the clipboard.
    f->PopUpMnu1_Click(4);
    EXPECT_EQ(copied(), QSize());
}

TEST_F(Form9Test, FailedLoadsShowTheirMessageAndEndTheBusyDisplay)
{
    // No records: "No hay datos", and the opener's busy display is stopped; no window stays open.
    int loaded = 0;
    // No rows exist for kSerial. The completion callback still runs exactly once, and a single
    // critical message shows string 59.
    Form9::showGraph(nullptr, kSerial, QString(), QString(), [&] { ++loaded; });
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, GetS(59));
    EXPECT_EQ(prompts.shown[0].icon, Prompter::Icon::Critical);

    // A database without the table: its description, the display stopped, the window usable.
    {
        // A separate in-memory database without an Intervalos table. The block ends before
        // removeDatabase, so that neither the form nor the connection handle is still alive when
        // the connection is removed.
        QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("form9_bare"));
        bare.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(bare.open());
        Form9 f;
        QObject::connect(&f, &Form9::loadFinished, [&] { ++loaded; });
        // The fifth argument selects the database to read from, instead of the main one.
        EXPECT_FALSE(f.Form_Load(kSerial, QString(), QString(), bare));
        EXPECT_EQ(loaded, 2);
        EXPECT_EQ(prompts.shown.size(), 2);
        // The message carries the database's error, which names the missing table.
        EXPECT_TRUE(prompts.shown[1].text.contains(QStringLiteral("Intervalos")));
        // After the failed load, the mouse, menu and slider handlers must run without labels and
        // without ending the test.
        f.Chart2D1_MouseEvent(1, QPoint(300, 200));  // no labels were created: nothing happens
        f.PopUpMnu2_Click(0);
        f.Slider1->setValue(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("form9_bare"));

    // A redraw that fails on a slider move: its message, and the window stays as it was.
    store(regularIntervalRows(kFirst, 60, 15));
    auto f = open();
    const QString first = f->Chart2D1->model()->pointLabel(1, 1);
    // The table is dropped after a successful load, so the next window query fails.
    ASSERT_TRUE(QSqlQuery(mainDb()).exec(QStringLiteral("DROP TABLE Intervalos")));
    // The failed redraw adds a third, critical message and leaves the previous points and the
    // visible window untouched.
    f->Slider1->setValue(3);
    EXPECT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown.last().icon, Prompter::Icon::Critical);
    EXPECT_EQ(f->Chart2D1->model()->pointLabel(1, 1), first);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(Form9Test, RecordWindowGraphButtonOpensItAndTheBusyPanelStops)
{
    // Gives Form5 a scheduling row for the same serial.
    ASSERT_TRUE(QSqlQuery(mainDb()).exec(QStringLiteral(
        "INSERT INTO Programacion (LNumeroSerie, TLocal, TTelefono, DFecha) VALUES (123456, 'Bar El Sol', '', '2026-04-30')")));
    store(regularIntervalRows(kFirst, 120, 15));
    // Form5's graph button now opens Form9 through openFromRecordWindow. The registration is kept
    // in a local for the whole test.
    const HookRegistration graph = Form5::setGraphOpener(&Form9::openFromRecordWindow);
    // Serial that Form5 loads.
    linkState().NumeroSerieEqp = kSerial;
    Form5 records;
    records.Form_Load();
    records.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&records));
    ASSERT_TRUE(records.SSCommandGrafica->isEnabled());

    bool seen = false;
    // The click below only returns once the modal graph closes. This zero-delay timer therefore
    // runs inside that modal loop, checks the graph, and clicks Exit to end it; seen proves that
    // it ran.
    QTimer::singleShot(0, [&] {
        auto* graph = qobject_cast<Form9*>(QApplication::activeModalWidget());
        ASSERT_NE(graph, nullptr);
        seen = true;
        EXPECT_FALSE(records.SSPanel1->isVisible());  // stopped once the graph had loaded
        EXPECT_EQ(graph->TextNumeroSerie->text(), QStringLiteral("123456"));
        EXPECT_EQ(graph->TextLocal->text(), QStringLiteral("Bar El Sol"));
        EXPECT_EQ(graph->TextFecha->text(), records.TextFecha->text());
        // 120 records give a maximum of 70, and point 50 shows the newest record, rows[119].
        EXPECT_EQ(graph->Slider1->maximum(), 70);
        EXPECT_EQ(graph->Chart2D1->model()->pointLabel(1, 50), labelOf(rows[119]));
        graph->SSCommandExit->click();
    });
    records.SSCommandGrafica->click();
    EXPECT_TRUE(seen);
    // The busy panel stays hidden after the graph closes, and no message was shown.
    EXPECT_FALSE(records.SSPanel1->isVisible());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(Form9Test, ChartsRenderToImageSvgAndPdfAtAnySize)
{
    store(regularIntervalRows(kFirst, 80, 15));
    auto f = open();
    QTemporaryDir dir;
    // Both charts at a small and a large size: the image must match the size exactly, the SVG must
    // contain an svg element, and the PDF, written to one reused path, must start with the PDF
    // signature.
    for (const QSize size : {QSize(400, 200), QSize(2400, 1200)}) {
        for (ChartView* chart : {f->Chart2D1, f->Chart2D2}) {
            const QImage image = renderChartImage(*chart->model(), size);
            EXPECT_EQ(image.size(), size);
            EXPECT_TRUE(renderChartSvg(*chart->model(), size).contains("<svg"));
            const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
            ASSERT_TRUE(writeChartPdf(*chart->model(), pdf, size));
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.read(5), QByteArray("%PDF-"));
        }
    }
}

// The texts a picture paints, as its SVG rendering holds them.
QByteArray pictureSvg(const QPicture& picture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    // The SVG takes the picture's bounding size, so drawing at (0, 0) keeps the picture's own
    // coordinates.
    svg.setSize(picture.boundingRect().size());
    QPainter p(&svg);
    p.drawPicture(0, 0, picture);
    // The generator completes the SVG document when painting ends, so the buffer is read only
    // afterwards.
    p.end();
    return buffer.data();
}

TEST_F(Form9Test, ChartsLineUpInTheWindowAndInTheReportsPictures)
{
    QList<IntervalRow> list = regularIntervalRows(kFirst, 50, 15);
    // A maxFast of 138 and a leqVecino of 12 lie near the ends of the level scale; the checks
    // below require both points to fall inside the plot rectangle.
    list[0].maxFast = 138;  // levels the records can hold: 0 to 140 dB
    list[1].leqVecino = 12;
    store(list);
    ASSERT_TRUE(QSqlQuery(mainDb()).exec(QStringLiteral(
        "INSERT INTO Programacion (LNumeroSerie, TLocal, TTelefono, DFecha) VALUES (123456, 'Bar El Sol', '', '2026-04-30')")));
    // Installs the hooks that let the print button open the report preview, kept for the whole
    // test.
    const HookRegistrations printing = installReportPrinting();
    auto f = open();
    ChartView* level = f->Chart2D1;
    ChartView* events = f->Chart2D2;
    const ChartLayout lv = level->layout();
    // value(1, 3, 1) is maxFast at point 1; value(1, 2, 2) is leqVecino at point 2.
    EXPECT_TRUE(lv.plot.contains(lv.toPixel(1, level->model()->value(1, 3, 1))));
    EXPECT_TRUE(lv.plot.contains(lv.toPixel(2, level->model()->value(1, 2, 2))));

    // The report's fields: the event chart's picture above the level chart's.
    const reports::LoadResult def = reports::loadReport(reports::definitionPath(4), QStringLiteral("NBX70_4"));
    ASSERT_TRUE(def.report) << def.error.text.toStdString();
    ASSERT_EQ(def.report->field(QStringLiteral("Pic2"))->image, QStringLiteral("NBX70_4Pic2"));
    ASSERT_EQ(def.report->field(QStringLiteral("Pic3"))->image, QStringLiteral("NBX70_4Pic3"));
    // Report definition 4 must have two picture fields, Pic2 placed above Pic3.
    ASSERT_LT(def.report->field(QStringLiteral("Pic2"))->rect.top(), def.report->field(QStringLiteral("Pic3"))->rect.top());

    // Checks the vertical alignment of the two charts for the current menu state: first in the
    // window, then in the report's first page.
    auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        QApplication::processEvents();
        // In the window.
        const ChartLayout a = level->layout(), b = events->layout();
        for (int p = 1; p <= kGraphPoints; ++p) {
            // Each point's x is mapped into the form's coordinates, so the two charts are compared
            // on one axis to within one pixel.
            const double xa = level->mapTo(f.get(), a.toPixel(p, 0)).x();
            const double xb = events->mapTo(f.get(), b.toPixel(p, 0)).x();
            ASSERT_NEAR(xa, xb, 1.0) << "point " << p;
        }
        // In the report the print button shows.
        std::vector<reports::DrawItem> pictures;
        // The print button blocks in a modal preview; this timer collects the first page's picture
        // items and closes the preview.
        QTimer::singleShot(0, [&] {
            if (auto* preview = qobject_cast<Form15*>(QApplication::activeModalWidget())) {
                for (const reports::DrawItem& d : preview->document()->pageItems(0))
                    if (d.type == reports::DrawItem::Picture)
                        pictures.push_back(d);
                preview->SSCommandExit->click();
            }
        });
        f->SSCommandImprimir->click();
        ASSERT_EQ(pictures.size(), 2u);
        // Sorting by top edge puts the upper picture, Pic2, first.
        std::sort(pictures.begin(), pictures.end(), [](const auto& x, const auto& y) { return x.rect.top() < y.rect.top(); });
        const reports::DrawItem& pic2 = pictures[0];
        const reports::DrawItem& pic3 = pictures[1];
        const QByteArray svg2 = pictureSvg(*pic2.picture), svg3 = pictureSvg(*pic3.picture);
        // The level chart has the dB axis, the event chart its legend.
        EXPECT_TRUE(svg2.contains(">Desconexiones<") && !svg2.contains(">140<"));
        EXPECT_TRUE(svg3.contains(">140<") && !svg3.contains(">Desconexiones<"));
        // Passed to chartLayout as the device it measures with.
        QPicture device;
        // Page x of point p: lays the chart out again at the picture's own size, takes the point's
        // pixel x, scales it by the item's width over the picture's width, and adds the item's
        // left edge. For example, a 1000-wide picture in a 250-wide item at left 10 puts pixel 400
        // at 10 + 400 * 250 / 1000 = 110.
        auto xMm = [&](const reports::DrawItem& d, const ChartModel& m, int p) {
            const QRectF box = d.picture->boundingRect();
            const ChartLayout L = chartLayout(m, QRectF(QPointF(0, 0), box.size()), level->font(), &device);
            return d.rect.left() + L.toPixel(p, 0).x() * d.rect.width() / box.width();
        };
        // Tolerance of one picture pixel in page units, using the larger scale of the two
        // pictures.
        const double pxMm = std::max(pic2.rect.width() / pic2.picture->boundingRect().width(),
                                     pic3.rect.width() / pic3.picture->boundingRect().width());
        for (int p = 1; p <= kGraphPoints; ++p)
            ASSERT_NEAR(xMm(pic3, *level->model(), p), xMm(pic2, *events->model(), p), pxMm) << "point " << p;
    };
    check("all shown");
    // Item 3 hides LFmax. The loops that follow uncheck every checked item, then toggle all nine
    // back on, and alignment must hold in each state.
    f->PopUpMnu2_Click(3);  // LFmax hidden
    check("LFmax hidden");
    for (int k = 1; k <= 9; ++k)
        if (f->PopUpMnu2[k]->isChecked())
            f->PopUpMnu2_Click(k);
    check("all hidden");
    for (int k = 1; k <= 9; ++k)
        f->PopUpMnu2_Click(k);
    check("shown again");
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(Form9Test, TranslatesAndExportsItsTexts)
{
    // The export finds the series labels and the menu texts.
    const QString file = db.file(QStringLiteral("Export.db"));
    // Receives the database error when creation fails; the assertion prints its text.
    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(file, &error)) << error.text.toStdString();
    LangDesk engine;
    // Exports from a single form, number 9, which the factory builds fresh.
    ASSERT_TRUE(ExportAllStrings(engine, file, {{9, QStringLiteral("Form9"), [] { return std::make_unique<Form9>(); }}}));
    QStringList natives;
    {
        // Reads the exported database through its own connection. The scope closes the query and
        // the connection handle before removeDatabase runs.
        QSqlDatabase ldb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("form9_export"));
        ldb.setDatabaseName(file);
        ASSERT_TRUE(ldb.open());
        QSqlQuery q(ldb);
        // Only the strings the export marked as used.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Native FROM LangDesk WHERE bIsUsed <> 0")));
        while (q.next())
            natives << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("form9_export"));
    for (const char* text : {"LeqT(emisión)", "Límte LeqT(emisión)", "Límite LeqT(recepción)", "Límite LFmax",
                             "Sin datos", "Desconexiones", "Pasadas (recepción)", "Sensor inhábil", "P.MaxFast",
                             "Línea insuficiente", "Copiar al clipboard", "Enhanced Metafile", "Ocultar/Mostrar",
                             "Cursor", "Volver", "N. Serie:"})
        EXPECT_TRUE(natives.contains(QString::fromUtf8(text))) << text;

    // The shipped translations reach the charts' series and the menu.
    QString name = QStringLiteral(NBX70_SOURCE_RESOURCES) + QStringLiteral("/Language.db");
    // Loads the English texts from the shipped language database.
    ASSERT_TRUE(SetupLanguage(name, QStringLiteral("English"), langDesk()));
    Form9 f;
    // Replaces the form's native texts, including the chart series labels and the menu items, with
    // the loaded language.
    TranslateForm(&f);
    EXPECT_EQ(f.Chart2D1->model()->seriesLabel(1, 4), QStringLiteral("Limit LeqT(emission)"));
    EXPECT_EQ(f.Chart2D1->model()->seriesLabel(2, 6), QStringLiteral("No data"));
    EXPECT_EQ(f.Chart2D2->model()->seriesLabel(1, 4), QStringLiteral("Sensor inactive"));
    EXPECT_EQ(f.PopUpMnu2[0]->text(), QStringLiteral("Cursor"));
    EXPECT_EQ(f.SSCommandExit->text(), QStringLiteral("Back"));
    QString none;
    // An empty name and language undo the English setup from above.
    SetupLanguage(none, QString(), langDesk());
}

// Pictures for a person to look at (NBX70_SCREENSHOT_DIR=<folder>): a generated month with a gap
// and an under-range value, in Spanish and English, with the data labels shown.
TEST_F(Form9Test, Screenshots)
{
    const QString dir = qEnvironmentVariable("NBX70_SCREENSHOT_DIR");
    // The test runs only when the variable names a folder.
    if (dir.isEmpty())
        GTEST_SKIP() << "set NBX70_SCREENSHOT_DIR to write the pictures";
    // 96 fifteen-minute records a day, over 30 days.
    QList<IntervalRow> month = regularIntervalRows(kFirst, 30 * 96, 15);
    month.erase(month.begin() + 2000, month.begin() + 2012);  // three hours missing
    // After the erase, indexes count in the shortened list. Record 2020 prints UND, record 2021
    // gets e3, and record 2025 gets the three fields that print "--".
    month[2020].leqLocal = 59.0;
    month[2021].e3 = 1;
    month[2025].lineaInsuficiente = month[2025].dna = month[2025].ena = 255;
    store(month);
    auto shoot = [&](const QString& suffix) {
        auto f = open();
        // Value 1985 shows records 1985..2034, which contain the gap at record 2000 and the
        // changed records; record 2020 becomes point 36, the point the pointer rests on.
        f->Slider1->setValue(1985);
        moveTo(f->Chart2D1, 36, 90);
        QApplication::processEvents();
        EXPECT_TRUE(f->grab().save(QDir(dir).filePath(QStringLiteral("form9_%1.png").arg(suffix))));
        moveTo(f->Chart2D2, 12, 1);
        QApplication::processEvents();
        EXPECT_TRUE(f->grab().save(QDir(dir).filePath(QStringLiteral("form9_%1_events.png").arg(suffix))));
    };
    shoot(QStringLiteral("es"));
    QString name = QStringLiteral(NBX70_SOURCE_RESOURCES) + QStringLiteral("/Language.db");
    ASSERT_TRUE(SetupLanguage(name, QStringLiteral("English"), langDesk()));
    // The same pictures after English is loaded, with the "en" suffix.
    shoot(QStringLiteral("en"));
    QString none;
    // Returns to the native texts for the tests that follow.
    SetupLanguage(none, QString(), langDesk());
}

} // namespace nbx::test
