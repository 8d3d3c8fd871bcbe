// The record window without a device: choosing and loading devices, navigation, search, the
// grids' captions, value items and sorting, and the buttons that open other windows.
#include "link/Link.h"
#include "localisation/LangDesk.h"
#include "localisation/Strings.h"
#include "records/RecordColumns.h"
#include "records/RecordsState.h"
#include "records/ui/Form5.h"
#include "records/ui/RecordGrid.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace nbx::test {
namespace {

// Binds the values in order to the ? marks and fails the current test on a prepare or exec error.
void exec(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(mainDb());
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString();
}

// Passing QVariant() for a field stores NULL, which the window must show as an empty box.
void device(int serial, const QVariant& local, const QVariant& version = "2.1", const QVariant& fecha = "2024-02-03")
{
    exec("INSERT INTO Programacion (LNumeroSerie, TLocal, TVersion, DFecha) VALUES (?,?,?,?)",
         {serial, local, version, fecha});
}

// An interval of device `serial` starting at `start` ("yyyy-MM-dd hh:mm") with level L50 and a
// Leq1'max date text.
void interval(int serial, const QString& start, double l50, const QString& maxDate = "01/01/2024")
{
    // Start and end are the same moment. 59 in both Leq columns and 255 in the three byte columns
    // match values the grid shows specially (see the grid captions test).
    exec("INSERT INTO Intervalos (LNumeroSerie, DFechaInicio, THoraInicio, DFechaFinal, THoraFinal, SL50, "
         "TFechaMaxLeq1min, THoraMaxLeq1min, SLeqLocal, SLeqVecino, ByDNA, ByNivelLeqLocal, ByNivelMFast) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
         {serial, start.left(10), start.mid(11), start.left(10), start.mid(11), l50, maxDate, "10:00", 59, 59, 255, 255, 255});
}

class RecordWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The chosen serial is shared state that Form_Load reads and writes, so each test starts
        // from 0.
        linkState().NumeroSerieEqp = 0;
        // The openers record which window would open, with its serial, instead of opening it.
        openers.push_back(Form5::setGraphOpener([this](Form5& f) { opened << QStringLiteral("graph %1").arg(f.serial()); }));
        openers.push_back(Form5::setListingOpener([this](Form5& f) { opened << QStringLiteral("listing %1").arg(f.serial()); }));
        openers.push_back(
            Form5::setProgrammingOpener([this] { opened << QStringLiteral("programming %1").arg(linkState().NumeroSerieEqp); }));
    }
    // Returns the display text of one column for every row, in the model's current order.
    QStringList column(RecordGrid* g, int col)
    {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, col).data().toString();
        return out;
    }

    TempDatabase db;
    ScriptedPrompter prompts;
    QStringList opened;
    HookRegistrations openers;
};

TEST_F(RecordWindow, ChoosesTheDeviceToShow)
{
    {
        Form5 f;
        f.Form_Load();
        // With no devices, one information prompt with string 28 is shown and no serial is chosen.
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].text, GetS(28));
        EXPECT_EQ(prompts.shown[0].icon, Prompter::Icon::Information);
        EXPECT_EQ(f.serial(), 0);
    }
    device(300, "C");
    device(100, "A");
    device(200, "B");
    // A wanted serial of 0 or an unknown one (999) shows the lowest serial, 100. The shown serial
    // is written back to the shared state.
    const struct { qint32 wanted; qint32 shown; } cases[] = {{0, 100}, {300, 300}, {999, 100}};
    for (auto c : cases) {
        prompts.shown.clear();
        linkState().NumeroSerieEqp = c.wanted;
        Form5 f;
        f.Form_Load();
        EXPECT_TRUE(prompts.shown.isEmpty());
        EXPECT_EQ(f.TextNumeroSerie->text(), QString::number(c.shown));
        EXPECT_EQ(linkState().NumeroSerieEqp, c.shown);
    }
}

TEST_F(RecordWindow, LoadsADeviceNullSafeWithItsIntervals)
{
    device(100, "Bar", "2.1", "2024-02-03");
    device(200, QVariant(), QVariant(), QVariant());
    interval(100, "2024-03-01 10:00", 70);
    // Interval number 3 fills slot 2 and 17 fills slot 16; the seconds in '14:05:00' are cut to
    // "14:05".
    exec("INSERT INTO IntervaloInhabil VALUES (200, 3, '24/12/24', '14:05:00', '25/12/24', '08:00')");
    exec("INSERT INTO IntervaloInhabil VALUES (200, 17, '31/12/24', '20:00', '01/01/25', '06:30')");
    // Interval numbers another program left: none of them is interval 1.
    for (const char* number : {"4294967297", "-2147483648", "1e300"})
        exec(QStringLiteral("INSERT INTO IntervaloInhabil VALUES (200, %1, '01/01/99', '01:00', '01/01/99', '02:00')")
                 .arg(QLatin1String(number)));
    // Device 100's date is stored ISO and shown as day/month/two-digit year: "2024-02-03" becomes
    // "03/02/24".
    linkState().NumeroSerieEqp = 100;
    Form5 f;
    f.Form_Load();
    EXPECT_EQ(f.TextFecha->text(), "03/02/24");
    EXPECT_EQ(recordsState().localFicha, "Bar");
    EXPECT_EQ(f.TDBGridIntervalos->model()->rowCount(), 1);
    f.SSCommandSiguiente->click();
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(f.TextNumeroSerie->text(), "200");
    EXPECT_EQ(f.TextVersion->text(), "");
    EXPECT_EQ(f.TextLocal->text(), "");
    EXPECT_EQ(f.TextFecha->text(), "");
    EXPECT_EQ(f.TDBGridIntervalos->model()->rowCount(), 0);
    // Slots without a row show "00/00/00" and "00:00", including slot 0, which none of the odd
    // numbers above may fill.
    const InhibitedIntervals& iv = f.inhibitedIntervals();
    EXPECT_EQ(iv.horaIni[2], "14:05");
    EXPECT_EQ(iv.fechaFi[16], "01/01/25");
    EXPECT_EQ(iv.fechaIni[0], "00/00/00");
    EXPECT_EQ(iv.horaFi[29], "00:00");
}

TEST_F(RecordWindow, AnUnreadableTableLeavesTheShownDeviceWithTheDatabasesReason)
{
    device(100, "Bar");
    device(200, "Other");
    interval(100, "2024-03-01 10:00", 70);
    interval(200, "2024-04-01 10:00", 70);
    interval(200, "2024-04-02 10:00", 70);
    Form5 f;
    f.Form_Load();
    ASSERT_EQ(f.serial(), 100);
    // With Sesiones renamed, loading the next device fails partway through.
    exec("ALTER TABLE Sesiones RENAME TO SesionesAparte");
    f.SSCommandSiguiente->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].icon, Prompter::Icon::Critical);
    // The critical prompt carries SQLite's own reason.
    EXPECT_TRUE(prompts.shown[0].text.contains("no such table: Sesiones")) << prompts.shown[0].text.toStdString();
    // On failure the window, the shared serial and the interval grid all keep device 100 instead
    // of a half-loaded device 200.
    EXPECT_EQ(f.serial(), 100);
    EXPECT_EQ(f.TextNumeroSerie->text(), "100");
    EXPECT_EQ(f.TextLocal->text(), "Bar");
    EXPECT_EQ(recordsState().localFicha, "Bar");
    EXPECT_EQ(linkState().NumeroSerieEqp, 100);
    EXPECT_EQ(column(f.TDBGridIntervalos, 1), QStringList({"01/03/2024"}));
}

TEST_F(RecordWindow, NavigationAndBoundSearch)
{
    device(100, "Bar Uno");
    device(200, "O'Brien");
    device(250, QString::fromUtf8("SALA CAÑADA"));
    device(300, "Sala Barcelona");
    device(400, "Zeta");
    Form5 f;
    f.Form_Load();
    // At the first device, Anterior only beeps.
    f.SSCommandAnterior->click();
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_EQ(f.serial(), 100);

    QFocusEvent focus(QEvent::FocusIn);
    // Focus on the local-name box makes the search match that field; the search is bound to the
    // field that last had focus.
    QApplication::sendEvent(f.TextLocal, &focus);
    ASSERT_EQ(f.campoActual(), "TextLocal");
    // The expectations show _ and % acting as wildcards, a quote taken literally, case ignored
    // also for Ñ, and a match anywhere in the text. No match or empty input keeps the shown
    // device.
    const struct { const char* typed; qint32 shown; } searches[] = {
        {"O'Brien", 200}, {"%", 100}, {"s_la%lona", 300}, {"cañada", 250}, {"barc", 300},
        {"nothing like it", 300}, {"", 300}};
    for (auto s : searches) {
        prompts.input(QString::fromUtf8(s.typed));
        f.SSCommandBuscar->click();
        EXPECT_EQ(f.serial(), s.shown) << s.typed;
    }
    // The input prompt's text joins strings 20 and 6 with a space.
    EXPECT_EQ(prompts.prompts.first(), GetS(20) + " " + GetS(6));
    EXPECT_TRUE(prompts.shown.isEmpty());
    // Navigation continues from the device the search showed, 300.
    f.SSCommandSiguiente->click(); // the device after the shown one
    EXPECT_EQ(f.serial(), 400);
    f.SSCommandSiguiente->click();
    EXPECT_EQ(prompts.beeps, 2);
    EXPECT_EQ(f.serial(), 400);
}

TEST_F(RecordWindow, GridCaptionsAndValueItems)
{
    device(100, "Bar");
    exec("INSERT INTO Intervalos (LNumeroSerie, DFechaInicio, THoraInicio, SLeqLocal, SLeqVecino, ByNivelLeqLocal, "
         "ByNivelMFast, ByDNA, BoRS232, BoProgramacion, SL1, SL5, SL10, SL50, SL90, SMaxFast) "
         "VALUES (100, '2024-03-01', '10:00', 59, 59, 255, 255, 255, -1, 4294967296, 121, 0, 1e300, -3e9, 71.9, 80.0)");
    const QLocale previous;
    // Under a Spanish default locale, numbers show with a decimal comma ("71,9"), without trailing
    // zeros ("80"), and large values in exponent form ("1E+300").
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); // as on a Spanish desktop
    Form5 f;
    f.Form_Load();
    RecordTableModel* m = f.TDBGridIntervalos->model();
    EXPECT_EQ(m->captions[5], GetS(41));
    // Captions hold \r between their lines; headerData shows them with \n, as column 5's
    // "LeqT\nT(min)".
    EXPECT_EQ(m->captions[14], GetS(12) + "\rdBA");
    EXPECT_EQ(m->captions[15], GetS(12) + "\r" + GetS(16));
    EXPECT_EQ(m->captions[22], "Pasadas");
    EXPECT_EQ(m->captions[32], QString::fromUtf8("Línea insuficiente\rmin"));
    EXPECT_EQ(m->captions[23], "L1\rdBA");
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), "LeqT\nT(min)");
    EXPECT_EQ(f.TDBGridSesiones->model()->captions[9], GetS(102) + "\rdBA");

    // 59 shows as "UND" and 121 as "UP" in some level columns, and 0 as "---" in L5. 255 shows as
    // "---", as "255", or as string 123 depending on the column.
    const struct { int col; QString text; } cells[] = {
        {1, "01/03/2024"}, {6, "UND"}, {10, "59"}, {7, "---"}, {21, "255"}, {33, GetS(123)}, {23, "UP"}, {24, "---"},
        {27, "71,9"}, {20, "80"}, {25, "1E+300"}, {26, "-3E+09"}};
    for (auto c : cells)
        EXPECT_EQ(m->index(0, c.col).data().toString(), c.text) << c.col;
    // The locale is restored before the pixmap checks, which do not depend on it.
    QLocale::setDefault(previous);
    EXPECT_FALSE(m->index(0, 28).data(Qt::DecorationRole).isNull());
    // Any non-zero value is yes, also one no int holds.
    EXPECT_EQ(m->index(0, 29).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
              m->index(0, 28).data(Qt::DecorationRole).value<QPixmap>().cacheKey());
    // Column 0 (the serial) is hidden in the frozen split, and column 4 in the scrolling split.
    EXPECT_TRUE(f.TDBGridIntervalos->split(0)->isColumnHidden(0));
    EXPECT_FALSE(f.TDBGridIntervalos->split(0)->isColumnHidden(1));
    EXPECT_TRUE(f.TDBGridIntervalos->split(1)->isColumnHidden(4));
    EXPECT_FALSE(f.TDBGridIntervalos->split(1)->isColumnHidden(34));
}

// Every column of the interval and session grids: its caption, the stored field under it, and a
// heading click that sorts by it both ways. Three rows; each column ranks them in its own rotation,
// so that two swapped columns show other values and sort in another order.
TEST_F(RecordWindow, EveryColumnShowsItsCaptionAndFieldAndSortsBothWays)
{
    struct Col {
        const char* field;
        QString caption;
        // Columns sharing a rankOf move together, so a date and its time stay in step in every
        // row.
        int rankOf; // the column whose rotation ranks the rows (a sort by date sorts with its time)
    };
    const QString dBA = "\rdBA";
    const std::vector<Col> intervals = {
        {"", "", 0}, {"DFechaInicio", "Fecha", 1}, {"THoraInicio", "Hora", 1}, {"DFechaFinal", "Fecha", 1},
        {"THoraFinal", "Hora", 1}, {"ByTLeq", GetS(41), 5}, {"SLeqLocal", GetS(56), 6}, {"ByNivelLeqLocal", GetS(48), 7},
        {"IPasadasLocal", GetS(46), 8}, {"TTipoActuacionLocal", GetS(67), 9}, {"SLeqVecino", GetS(57), 10},
        {"ByNivelLeqVecino", GetS(49), 11}, {"IPasadasVecino", GetS(47), 12}, {"TTipoActuacionVecino", GetS(101), 13},
        {"SMaxLeq1min", GetS(12) + dBA, 14}, {"TFechaMaxLeq1min", GetS(12) + "\r" + GetS(16), 15},
        {"THoraMaxLeq1min", GetS(12) + "\r" + GetS(17), 15}, {"SMinLeq1min", GetS(13) + dBA, 17},
        {"TFechaMinLeq1min", GetS(13) + "\r" + GetS(16), 18}, {"THoraMinLeq1min", GetS(13) + "\r" + GetS(17), 18},
        {"SMaxFast", GetS(14) + dBA, 20}, {"ByNivelMFast", GetS(36) + dBA, 21}, {"IPasMaxFast", "Pasadas", 22},
        {"SL1", "L1\rdBA", 23}, {"SL5", "L5\rdBA", 24}, {"SL10", "L10\rdBA", 25}, {"SL50", "L50\rdBA", 26},
        {"SL90", "L90\rdBA", 27}, {"BoRS232", GetS(38), 28}, {"BoProgramacion", QString::fromUtf8("Reprogramación"), 29},
        {"IDesco", GetS(39), 30}, {"IE3", GetS(40), 31},
        {"ByLineaInsuficiente", QString::fromUtf8("Línea insuficiente\rmin"), 32}, {"ByDNA", "D.N.A.\rmin", 33},
        {"ByENA", "E.N.A.\rmin", 34}};
    const std::vector<Col> sessions = {
        {"", "", 0}, {"DFechaInicio", "Fecha", 1}, {"THoraInicio", "Hora", 1}, {"DFechaFinal", "Fecha", 1},
        {"THoraFinal", "Hora", 1}, {"SLeq", GetS(42), 5}, {"LPasadasLocal", GetS(46), 6},
        {"LPasadasVecino", GetS(47), 7}, {"ITiempoAtenuacion", GetS(45), 8}, {"ByNivelDiaLocal", GetS(102) + dBA, 9},
        {"ByNivelDiaVecino", GetS(103) + dBA, 10}, {"ByNivelNocheLocal", GetS(104) + dBA, 11},
        {"ByNivelNocheVecino", GetS(105) + dBA, 12}, {"THoraInicioNoche", GetS(43), 13},
        {"THoraFinalNoche", GetS(44), 14}, {"SMaxLeq1min", GetS(12) + dBA, 15},
        {"TFechaMaxLeq1min", GetS(12) + "\r" + GetS(16), 16}, {"THoraMaxLeq1min", GetS(12) + "\r" + GetS(17), 16},
        {"SMinLeq1min", GetS(13) + dBA, 18}, {"TFechaMinLeq1min", GetS(13) + "\r" + GetS(16), 19},
        {"THoraMinLeq1min", GetS(13) + "\r" + GetS(17), 19}, {"SMaxFast", GetS(14) + dBA, 21},
        {"ByNivelMFast", GetS(36) + dBA, 22}, {"LPasMaxFast", "Pasadas", 23}, {"SL1", "L1\rdBA", 24},
        {"SL5", "L5\rdBA", 25}, {"SL10", "L10\rdBA", 26}, {"SL50", "L50\rdBA", 27}, {"SL90", "L90\rdBA", 28},
        {"LDesco", GetS(39), 29}, {"LE3", GetS(40), 30}};

    // The value of a column's field in the row ranked `k` (0 lowest), unlike any other column's.
    auto value = [](const Col& c, int col, int k) -> QVariant {
        // Returns a distinct value per column and rank. For example, DFecha in column 1 at rank 0
        // is "2024-01-01", and an S field in column 6 at rank 2 is 62.5.
        const QString f = QString::fromLatin1(c.field);
        if (f.startsWith("DFecha"))
            return QString("2024-0%1-%2").arg(k + 1).arg(col, 2, 10, QChar('0'));
        if (f.startsWith("TFecha")) // day first: the text order is the opposite of the dates'
            return QString("%1/0%2/20%3").arg(20 - k).arg(k + 1).arg(col);
        if (f.startsWith("THora"))
            return QString("1%1:%2").arg(k).arg(col, 2, 10, QChar('0'));
        if (f.startsWith("TTipo"))
            return QString("tipo %1-%2").arg(col).arg(k);
        if (f.startsWith("Bo"))
            return k == 0 ? -1 : 0;
        if (f.startsWith('S'))
            return col * 10 + k + 0.5;
        return col * 10 + k;
    };
    const struct {
        RecordGrid* (*grid)(Form5&);
        const char* table;
        const std::vector<Col>* cols;
    } grids[] = {{[](Form5& f) { return f.TDBGridIntervalos; }, "Intervalos", &intervals},
                 {[](Form5& f) { return f.TDBGridSesiones; }, "Sesiones", &sessions}};
    device(100, "Bar");
    for (const auto& g : grids) {
        const std::vector<Col>& cols = *g.cols;
        for (int r = 0; r < 3; ++r) {
            // Column 0 is always the serial, 100; every other field is quoted because the names
            // come from the table above.
            QStringList fields{"LNumeroSerie"}, marks{"?"};
            QVariantList values{100};
            for (int col = 1; col < int(cols.size()); ++col) {
                fields << QString("\"%1\"").arg(cols[col].field);
                marks << "?";
                // Row r takes rank (r + rankOf) % 3, so each column orders the three rows in its
                // own rotation.
                values << value(cols[col], col, (r + cols[col].rankOf) % 3);
            }
            exec(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(g.table, fields.join(','), marks.join(',')), values);
        }
    }
    Form5 f;
    f.Form_Load();
    for (const auto& g : grids) {
        RecordGrid* grid = g.grid(f);
        const std::vector<Col>& cols = *g.cols;
        ASSERT_EQ(grid->model()->columnCount(), int(cols.size())) << g.table;
        for (int col = 1; col < int(cols.size()); ++col) {
            SCOPED_TRACE(QString("%1 column %2 %3").arg(g.table).arg(col).arg(cols[col].field).toStdString());
            EXPECT_EQ(grid->model()->captions[col], cols[col].caption);
            for (bool ascending : {true, false}) {
                // The first click on each column sorts ascending and the second descending;
                // stored() gives the raw value, not the display text.
                f.headClick(grid, col);
                QVariantList shown, expected;
                for (int r = 0; r < 3; ++r) {
                    shown << grid->model()->stored(r, col);
                    expected << value(cols[col], col, ascending ? r : 2 - r);
                }
                EXPECT_EQ(shown, expected) << (ascending ? "ascending" : "descending");
            }
        }
    }
}

TEST_F(RecordWindow, HeadingClicksSortEveryWayOnTheShownDevice)
{
    device(100, "Bar");
    device(200, "Other");
    // The Leq1'max date texts are day first, so their text order differs from their chronological
    // order.
    interval(100, "2024-03-02 10:00", 60, "02/03/2024");
    interval(100, "2024-01-15 08:00", 121, "15/01/2024");
    interval(100, "2024-03-01 23:45", 59, "01/12/2023");
    interval(200, "2025-01-01 00:00", 0, "01/01/2025");
    linkState().NumeroSerieEqp = 100;
    Form5 f;
    f.Form_Load();
    RecordGrid* g = f.TDBGridIntervalos;
    // After loading, rows are newest first.
    EXPECT_EQ(column(g, 1), QStringList({"02/03/2024", "01/03/2024", "15/01/2024"}));
    linkState().NumeroSerieEqp = 200; // another window's device: the grid keeps its own

    // Clicking the end date sorts by the start date and time, ascending.
    f.headClick(g, 3); // end date: sorts by the start, oldest first
    EXPECT_EQ(column(g, 1), QStringList({"15/01/2024", "01/03/2024", "02/03/2024"}));
    // The direction alternates with every click whatever the column, so this one runs newest
    // first.
    f.headClick(g, 1);
    EXPECT_EQ(column(g, 1), QStringList({"02/03/2024", "01/03/2024", "15/01/2024"}));
    // L50 sorts by the stored number, ascending here; 59 shows "UND" and 121 "UP".
    f.headClick(g, 26); // L50 by its number: 59 before 60, 121 last
    EXPECT_EQ(column(g, 26), QStringList({"UND", "60", "UP"}));
    // The fourth click sorts descending by the date-and-time moment, not by the day-first text.
    f.headClick(g, 16); // Leq1'max date, day first in the text, sorted chronologically
    EXPECT_EQ(column(g, 15), QStringList({"02/03/2024", "15/01/2024", "01/12/2023"}));

    // The scrolling split keeps its horizontal position across a sort.
    f.resize(900, 700);
    f.show();
    QApplication::processEvents();
    QScrollBar* h = g->split(1)->horizontalScrollBar();
    // Halfway along the scrolling split; left must be positive for the check to mean anything.
    h->setValue(h->maximum() / 2);
    const int left = h->value();
    ASSERT_GT(left, 0);
    f.headClick(g, 26);
    EXPECT_EQ(h->value(), left);

    f.SSCommandSiguiente->click();
    // Reloading the device resets the order to newest first, and the next click to ascending.
    f.SSCommandAnterior->click(); // a reload: newest first, next click ascending
    EXPECT_EQ(column(g, 1), QStringList({"02/03/2024", "01/03/2024", "15/01/2024"}));
    EXPECT_TRUE(g->nextAscending);
}

TEST_F(RecordWindow, CtrlEndReachesTheOldestOfALongHistoryWithBothSplitsLevel)
{
    device(100, "Bar");
    // 3000 quarter-hour intervals from 2024-01-01 00:00.
    exec("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k+1 FROM n WHERE k<2999) "
         "INSERT INTO Intervalos (LNumeroSerie, DFechaInicio, THoraInicio, SL50) "
         "SELECT 100, date('2024-01-01', '+'||(k/96)||' days'), printf('%02d:%02d', k%96/4, k%4*15), k FROM n");
    Form5 f;
    f.Form_Load();
    f.resize(900, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    RecordGrid* g = f.TDBGridIntervalos;
    // Newest first puts 01/01/2024 00:00 last; one click on L50 sorts ascending, so k = 2999
    // (01/02/2024 05:45) comes last.
    for (int col : {1, 26}) { // newest first, then a sorted order
        if (col != 1)
            f.headClick(g, col);
        QTableView* v = g->split(1);
        v->setFocus();
        // A current cell must exist in the scrolling split before Ctrl+End has a row to move from.
        v->setCurrentIndex(g->model()->index(0, 5));
        QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        // All 3000 rows are loaded by the time the last one is current.
        EXPECT_EQ(g->model()->rowCount(), 3000);
        const QModelIndex current = v->currentIndex();
        EXPECT_EQ(current.row(), 2999);
        EXPECT_EQ(g->model()->index(current.row(), 1).data().toString(), col == 1 ? "01/01/2024" : "01/02/2024");
        EXPECT_EQ(g->model()->index(current.row(), 2).data().toString(), col == 1 ? "00:00" : "05:45");
        // The scroll bar spans every row: at its end the last row is in sight, in both splits.
        EXPECT_EQ(v->verticalScrollBar()->value(), v->verticalScrollBar()->maximum());
        // Two pixels above the viewport's bottom edge, the row in sight must be the last one in
        // both splits, with the same top row in each.
        const int bottom = v->viewport()->height() - 2;
        EXPECT_EQ(v->rowAt(bottom), 2999);
        EXPECT_EQ(g->split(0)->rowAt(bottom), 2999);
        EXPECT_EQ(g->split(0)->rowAt(0), v->rowAt(0));
    }
    // The frozen split has no scroll bar of its own.
    EXPECT_TRUE(g->split(1)->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(g->split(0)->horizontalScrollBar()->isVisible());
    // Without its own scroll bar, the frozen split still keeps a viewport as tall as the scrolling
    // one's, so rows line up.
    EXPECT_EQ(g->split(0)->viewport()->height(), g->split(1)->viewport()->height());
    f.resize(6000, 700); // wide enough for every column: no scroll bar under either split
    // Layout changes after the resize arrive through events, so the checks wait up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g->split(1)->horizontalScrollBar()->isVisible(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return g->split(0)->viewport()->height() == g->split(1)->viewport()->height(); }, 2000));
}

TEST_F(RecordWindow, OpenersNeedIntervalsAndTheProgrammingButtonHandsOver)
{
    device(100, "Bar");
    device(200, "Other");
    interval(200, "2024-03-02 10:00", 60);
    Form5 f;
    f.Form_Load();
    // Device 100 has no intervals, so both buttons show string 59 and open nothing.
    f.SSCommandGrafica->click();
    f.SSCommandImprimir->click();
    EXPECT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].text, GetS(59));
    EXPECT_TRUE(opened.isEmpty());
    // On device 200, which has an interval, both openers run with its serial.
    f.SSCommandSiguiente->click();
    f.SSCommandGrafica->click();
    f.SSCommandImprimir->click();
    EXPECT_EQ(opened, QStringList({"graph 200", "listing 200"}));
    f.show();
    // The programming button hides the window and hands the shown serial to the shared state,
    // where the opener reads it.
    f.SSCommandProgramacion->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(opened.last(), "programming 200");
}

TEST_F(RecordWindow, TranslatesItsGridsAndTheSinCalibrarItem)
{
    device(100, "Bar");
    exec("INSERT INTO Intervalos (LNumeroSerie, DFechaInicio, THoraInicio, ByDNA) VALUES (100, '2024-03-01', '10:00', 255)");
    QString name = QStringLiteral("Language.db");
    // Loads English strings from the language database and then builds the window, so its captions
    // and cell texts come out translated.
    ASSERT_TRUE(SetupLanguage(name, QStringLiteral("English"), langDesk(), {QStringLiteral(NBX70_SOURCE_RESOURCES)}));
    {
        Form5 f;
        f.Form_Load();
        RecordGrid* g = f.TDBGridIntervalos;
        EXPECT_EQ(g->splitCaption(1), "EVENTS");
        EXPECT_EQ(g->model()->captions[1], "Date");
        EXPECT_EQ(g->model()->captions[22], "Exceedances");
        EXPECT_EQ(g->model()->captions[33], "D.N.A.\rmin");
        // Column 5's caption follows string 41 under either language.
        EXPECT_EQ(g->model()->captions[5], GetS(41));
        EXPECT_EQ(f.TDBGridBorrat->caption(), "ERASURES");
        EXPECT_EQ(g->model()->index(0, 33).data().toString(), GetS(123));
        // The uncalibrated cell uses the translated string 123, not a fixed Spanish text.
        EXPECT_NE(GetS(123), QString::fromUtf8("Sin calibrar"));
    }
    QString none;
    // An empty name and language switch the strings back for later tests.
    SetupLanguage(none, QString(), langDesk());
}

TEST_F(RecordWindow, ColumnSortKeys)
{
    // Sorting by the end time sorts by the start date and time.
    EXPECT_EQ(orderBy(GridKind::Intervalos, 4, true), " ORDER BY DFechaInicio ASC, THoraInicio ASC");
    // Column 17 of sessions sorts on one computed number made from a date and a time, which no
    // index can serve.
    EXPECT_EQ(sortKeys(GridKind::Sesiones, 17).size(), 1); // the Leq1'max date and time as one number
    EXPECT_FALSE(sortKeysIndexed(GridKind::Sesiones, 17));
    EXPECT_TRUE(sortKeysIndexed(GridKind::Sesiones, 3));
    EXPECT_EQ(orderBy(GridKind::DiaBorrado, 1, true), " ORDER BY DFecha ASC, THora ASC");
    // Plain columns sort by their quoted field name.
    EXPECT_EQ(orderBy(GridKind::Intervalos, 26, true), " ORDER BY \"SL50\" ASC");
    // The Leq1' moment computed in the program is the one SQL computes, odd texts included.
    const QString key = sortKeys(GridKind::Intervalos, 16).first();
    ASSERT_EQ(sortMomentFields(GridKind::Intervalos, 16), QStringList({"TFechaMaxLeq1min", "THoraMaxLeq1min"}));
    EXPECT_TRUE(sortMomentFields(GridKind::Intervalos, 14).isEmpty());
    const char* moments[][2] = {{"15/03/2024", "10:05"}, {"1/3/2024", "9:5"}, {" 5/ 3/  24", " 7:-1"}, {"", ""},
                                {"ab/cd/efgh", "xy:zw"}, {"ñ5/03/2024", "1ñ:30"}, {"15/03/2024 extra", "10:05:59"},
                                {"+1/-2/2024", "+9:+9"}};
    for (const auto& m : moments) {
        QSqlQuery q(mainDb());
        ASSERT_TRUE(q.prepare("SELECT " + key + " FROM (SELECT ? AS TFechaMaxLeq1min, ? AS THoraMaxLeq1min)"));
        q.addBindValue(QString::fromUtf8(m[0]));
        q.addBindValue(QString::fromUtf8(m[1]));
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(momentKeyOf(m[0], m[1]), q.value(0).toLongLong()) << m[0] << " " << m[1];
    }
    // Boxes take dd/MM/yy. Day 0, month 13, empty text, letters and 31 February are refused.
    EXPECT_TRUE(fechaBoxValid("31/12/24"));
    for (const char* bad : {"00/05/24", "12/13/24", "", "abc", "31/02/24"})
        EXPECT_FALSE(fechaBoxValid(QString::fromLatin1(bad))) << bad;
}

} // namespace
} // namespace nbx::test
