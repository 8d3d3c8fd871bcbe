// Storage of programming sheets on a fresh database.
#include "programming/SheetRepository.h"

#include "localisation/Strings.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QSqlQuery>
#include <functional>
#include <QVariant>

#include <gtest/gtest.h>

namespace nbx::test {

namespace {

// One fixed moment is used by every save and load below, so stored totals can be checked literally
// as "2026-03-05" and "09:07:03".
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 7, 3));
// The returned clock ignores how often it is called and always answers kNow.
Clock fixedClock() { return [] { return kNow; }; }

// Starts from CreaProgramacio's defaults and then overwrites nearly every field with a non-default
// value, so a round trip that dropped or swapped a column would differ from the saved sheet. The
// serial defaults to 123456, the number most tests later load by.
SheetValues fullSheet(const QString& serial = QStringLiteral("123456"))
{
    SheetValues s;
    ProgrammingState st;
    CreaProgramacio(s, st, fixedClock(), QLocale::c());
    s.numeroSerie = serial;
    s.version = QStringLiteral("1.9");
    s.fecha = QStringLiteral("24/12/06");
    // The apostrophe and the percent sign test quoting in SQL and literal matching in search.
    s.contacto = QStringLiteral("O'Brien 100%");
    s.local = QStringLiteral("Bar Sol");
    s.direccion = QStringLiteral("Calle Mayor 1");
    s.poblacion = QStringLiteral("Lleida");
    s.telefono = QStringLiteral("973000000");
    // A carriage return inside the note checks that multi-line text survives storage.
    s.nota = QStringLiteral("line one\rline two");
    s.cambioHora = 0;
    s.optionLocal = LocalAction::Leq1s;
    s.tempsActLoc = QStringLiteral("5");
    s.optionVei = VecinoAction::No;
    s.tempsActVei = QStringLiteral("01");
    s.tLeq = QStringLiteral("15");
    s.mFast = QStringLiteral("100");
    // Each weekday gets distinct times, so days stored in the wrong column are caught. For example
    // d = 2 gives start "12:00" and end "23:02".
    for (int d = 0; d < 7; ++d) {
        s.horarioIni[d] = QStringLiteral("1%1:00").arg(d);
        s.horarioFi[d] = QStringLiteral("23:0%1").arg(d);
    }
    // Sunday holds the "--:--" text in place of a time, and it must round-trip as written.
    s.horarioIni[Domingo] = s.horarioFi[Domingo] = QStringLiteral("--:--");
    s.diaLocal = QStringLiteral("90");
    s.diaVei = QStringLiteral("35");
    s.empiezaNoche = QStringLiteral("23:00");
    s.terminaNoche = QStringLiteral("07:00");
    s.empiezaDia = QStringLiteral("07:00");
    s.terminaDia = QStringLiteral("23:00");
    s.nitLocal = QStringLiteral("85");
    s.nitVei = QStringLiteral("30");
    // "9999" is accepted here, while the refusal test shows that "40000" in the same field is not.
    s.tiempoAtenuacion = QStringLiteral("9999");
    s.rings = QStringLiteral("3");
    // The octaves mix zeros, negative values and decimals, all written with a dot as read under
    // QLocale::c().
    const char* oct[9] = {"0", "5.5", "-5", "-30", "0.1", "12.3", "0", "0", "1"};
    for (int m = 0; m < 9; ++m)
        s.octavas[m] = QString::fromLatin1(oct[m]);
    // Only slot index 0 of the inhibited intervals is filled. The rest keep their defaults, yet a
    // save still writes all 30 interval rows.
    s.intervals.fechaIni[0] = QStringLiteral("24/12/06");
    s.intervals.horaIni[0] = QStringLiteral("23:59");
    s.intervals.fechaFi[0] = QStringLiteral("26/12/06");
    s.intervals.horaFi[0] = QStringLiteral("08:00");
    return s;
}

// Returns the first column of the first row, or an invalid QVariant when the statement fails or
// yields no row. Callers read it with toInt or toString, which turn an invalid value into 0 or "".
QVariant scalar(const QString& sql)
{
    QSqlQuery q(mainDb());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

// A fatal assertion in a void helper returns only from the helper, not from the calling test. The
// failure is still recorded, with the SQL text.
void exec(const QString& sql)
{
    QSqlQuery q(mainDb());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
}

} // namespace

TEST(SheetRepository, FirstSaveInsertsLaterSavesKeepTheTotals)
{
    TempDatabase db;
    SheetRepository repo;
    DbError error;
    // A first save for a serial inserts one Programacion row and 30 IntervaloInhabil rows. It also
    // stamps the totals date and time from the moment passed in.
    ASSERT_TRUE(repo.save(fullSheet(), kNow, &error, QLocale::c())) << error.text.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Programacion").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IntervaloInhabil WHERE LNumeroSerie = 123456").toInt(), 30);
    EXPECT_EQ(scalar("SELECT DFechaTotales FROM Programacion").toString(), "2026-03-05");
    EXPECT_EQ(scalar("SELECT THoraTotales FROM Programacion").toString(), "09:07:03");
    // A new row starts with all four pass counters at zero; their sum checks them at once.
    EXPECT_EQ(scalar("SELECT LPasadasLocal + LPasadasVecino + LE3 + LCB FROM Programacion").toInt(), 0);
    // An insert fills TModelo, TIdioma and BoImpresion with fixed values, concatenated here as
    // "NBX70", "Español" and "0".
    EXPECT_EQ(scalar("SELECT TModelo || TIdioma || BoImpresion FROM Programacion").toString(), "NBX70Español0");
    // The sheet's "24/12/06" is stored in ISO form as "2006-12-24".
    EXPECT_EQ(scalar("SELECT DFecha FROM Programacion").toString(), "2006-12-24");

    // A download writes the totals; the next save keeps them and updates the sheet.
    exec("UPDATE Programacion SET DFechaTotales = '2020-01-01', THoraTotales = '01:02:03', LPasadasLocal = 7, "
         "LPasadasVecino = 8, LE3 = 9, LCB = 10, ByVelocidad = 4");
    SheetValues s = fullSheet();
    s.local = QStringLiteral("Bar Luna");
    // A second save one day later updates the existing row instead of inserting: there is still
    // one main row and 30 interval rows. TLocal takes the new text, while the totals, the counters
    // and ByVelocidad written by the download stay, concatenating to 7, 8, 9, 10 and 4 as
    // "789104".
    ASSERT_TRUE(repo.save(s, kNow.addDays(1), &error, QLocale::c()));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Programacion").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IntervaloInhabil").toInt(), 30);
    EXPECT_EQ(scalar("SELECT TLocal FROM Programacion").toString(), "Bar Luna");
    EXPECT_EQ(scalar("SELECT DFechaTotales || ' ' || THoraTotales || ' ' || LPasadasLocal || LPasadasVecino || LE3 "
                     "|| LCB || ByVelocidad FROM Programacion")
                  .toString(),
              "2020-01-01 01:02:03 789104");
}

TEST(SheetRepository, EveryFieldRoundTrips)
{
    TempDatabase db;
    SheetRepository repo;
    const SheetValues saved = fullSheet();
    ASSERT_TRUE(repo.save(saved, kNow, nullptr, QLocale::c()));
    // The 1 s local option is stored as "Leq", the two-digit time and "s", so tempsActLoc "5"
    // becomes "Leq05s". VecinoAction::No is stored as "0".
    EXPECT_EQ(scalar("SELECT TTipoActuacionLocal FROM Programacion").toString(), "Leq05s");
    EXPECT_EQ(scalar("SELECT TTipoActuacionVecino FROM Programacion").toString(), "0");
    EXPECT_EQ(scalar("SELECT BoCambioHora FROM Programacion").toInt(), 0);

    SheetValues loaded;
    ASSERT_TRUE(repo.load(123456, loaded, nullptr, QLocale::c()));
    SheetValues want = saved;
    want.textFecha = loaded.textFecha; // the load leaves the clock fields to its caller
    want.textHora = loaded.textHora;
    // The time comes back padded: "5", saved as "Leq05s", loads as "05".
    want.tempsActLoc = QStringLiteral("05");
    want.tempsActVei = loaded.tempsActVei; // reception "0": the time box is not read
    want.octavas[0] = QStringLiteral("0");
    want.octavas[4] = QStringLiteral("0.1");
    // Octaves and intervals are compared on their own first, so a failure names the part that
    // differs before the whole-sheet comparison.
    EXPECT_EQ(loaded.octavas, want.octavas);
    EXPECT_EQ(loaded.intervals, want.intervals);
    EXPECT_EQ(loaded, want);
}

TEST(SheetRepository, ActionTypes)
{
    TempDatabase db;
    SheetRepository repo;
    SheetValues s = fullSheet();
    // Both Leq125 for the local side and VecinoAction::None for the neighbour side store
    // "Leq125ms", as the two checks below show.
    s.optionLocal = LocalAction::Leq125;
    s.optionVei = VecinoAction::None;
    ASSERT_TRUE(repo.save(s, kNow, nullptr, QLocale::c()));
    EXPECT_EQ(scalar("SELECT TTipoActuacionLocal FROM Programacion").toString(), "Leq125ms");
    EXPECT_EQ(scalar("SELECT TTipoActuacionVecino FROM Programacion").toString(), "Leq125ms");

    s.optionLocal = LocalAction::None; // neither option: the column stays
    s.optionVei = VecinoAction::Leq1s;
    // For the neighbour side, option Leq1s with time "10" is stored as "Leq10s".
    s.tempsActVei = QStringLiteral("10");
    ASSERT_TRUE(repo.save(s, kNow, nullptr, QLocale::c()));
    EXPECT_EQ(scalar("SELECT TTipoActuacionLocal FROM Programacion").toString(), "Leq125ms");
    EXPECT_EQ(scalar("SELECT TTipoActuacionVecino FROM Programacion").toString(), "Leq10s");

    // Each case writes raw column text and then loads into a sheet whose time boxes hold "keep".
    // It checks the option the load picks and whether the time box was touched.
    const struct {
        const char* local;
        const char* vecino;
        LocalAction wantLocal;
        const char* wantLocalTime;
        VecinoAction wantVecino;
        const char* wantVecinoTime;
    } cases[] = {
        {"Leq125ms", "Leq125ms", LocalAction::Leq125, "keep", VecinoAction::Leq125, "keep"},
        {"Leq5s", "Leq07s", LocalAction::Leq1s, "5", VecinoAction::Leq1s, "07"},
        {"", "", LocalAction::Leq125, "keep", VecinoAction::No, "keep"}, // unreadable
        {"xy", "0", LocalAction::Leq125, "keep", VecinoAction::No, "keep"},
        {"Leq5x", "Leqabcs", LocalAction::Leq125, "keep", VecinoAction::No, "keep"}, // not "LeqNNs"
    };
    // A text "Leq", digits, "s" selects the 1 s option and copies the digits as written, so
    // "Leq5s" gives "5" and "Leq07s" gives "07". "Leq125ms" selects 125 ms. Any other text, the
    // empty one included, gives Leq125 locally and No for the neighbour, and leaves both time
    // boxes alone.
    for (const auto& tc : cases) {
        QSqlQuery q(mainDb());
        q.prepare("UPDATE Programacion SET TTipoActuacionLocal = ?, TTipoActuacionVecino = ?");
        q.addBindValue(QString::fromLatin1(tc.local));
        q.addBindValue(QString::fromLatin1(tc.vecino));
        ASSERT_TRUE(q.exec());
        SheetValues l;
        // The marker "keep" shows whether the load wrote the time box. If it survives, the load
        // left the box alone.
        l.tempsActLoc = l.tempsActVei = QStringLiteral("keep");
        ASSERT_TRUE(repo.load(123456, l, nullptr, QLocale::c()));
        // The raw column text is streamed into each failure message to name the case.
        EXPECT_EQ(l.optionLocal, tc.wantLocal) << tc.local;
        EXPECT_EQ(l.tempsActLoc, tc.wantLocalTime) << tc.local;
        EXPECT_EQ(l.optionVei, tc.wantVecino) << tc.vecino;
        EXPECT_EQ(l.tempsActVei, tc.wantVecinoTime) << tc.vecino;
    }
}

TEST(SheetRepository, OctavesFollowTheLocaleSeparator)
{
    TempDatabase db;
    SheetRepository repo;
    // The Spanish locale writes decimals with a comma.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    SheetValues s = fullSheet();
    // "5,5" parsed under that locale is stored as the number 5.5 in SOctava63Hz, which octave
    // index 1 maps to. The load formats it back with a comma, and a negative value keeps its sign.
    s.octavas[1] = QStringLiteral("5,5");
    s.octavas[2] = QStringLiteral("-12,3");
    ASSERT_TRUE(repo.save(s, kNow, nullptr, es));
    EXPECT_DOUBLE_EQ(scalar("SELECT \"SOctava63Hz\" FROM Programacion").toDouble(), 5.5);
    SheetValues l;
    ASSERT_TRUE(repo.load(123456, l, nullptr, es));
    EXPECT_EQ(l.octavas[1], "5,5");
    EXPECT_EQ(l.octavas[2], "-12,3");
}

TEST(SheetRepository, CmiOnlyFromFirmware20)
{
    TempDatabase db;
    SheetRepository repo;
    SheetValues s = fullSheet();
    s.cmi = 1;
    ASSERT_TRUE(repo.save(s, kNow, nullptr, QLocale::c())); // 1.9: not written
    // The flag stays 0 for version 1.9 even with cmi set.
    EXPECT_EQ(scalar("SELECT CMI FROM Programacion").toInt(), 0);
    SheetValues l;
    l.cmi = 1;
    l.cmiVisible = true;
    // Loading a 1.9 row hides the CMI box but leaves cmi at whatever the sheet held.
    ASSERT_TRUE(repo.load(123456, l, nullptr, QLocale::c()));
    EXPECT_FALSE(l.cmiVisible);
    EXPECT_EQ(l.cmi, 1); // hidden box keeps its value

    s.version = QStringLiteral("2.0");
    ASSERT_TRUE(repo.save(s, kNow, nullptr, QLocale::c()));
    // From version 2.0 a yes is written as -1. On load any non-zero value sets cmi to 1 and shows
    // the box.
    EXPECT_EQ(scalar("SELECT CMI FROM Programacion").toInt(), -1);
    l.cmi = 0;
    ASSERT_TRUE(repo.load(123456, l, nullptr, QLocale::c()));
    EXPECT_TRUE(l.cmiVisible);
    EXPECT_EQ(l.cmi, 1);

    // Any non-zero value is yes, also one no int holds.
    exec("UPDATE Programacion SET CMI = 4294967296, BoCambioHora = 4294967296");
    l.cmi = l.cambioHora = 0;
    ASSERT_TRUE(repo.load(123456, l, nullptr, QLocale::c()));
    EXPECT_EQ(l.cmi, 1);
    EXPECT_EQ(l.cambioHora, 1);
}

TEST(SheetRepository, IntervalEdgeCases)
{
    TempDatabase db;
    SheetRepository repo;
    // A row is inserted by hand with only the serial, version and action types; every other column
    // stays NULL.
    exec("INSERT INTO Programacion (LNumeroSerie, TVersion, TTipoActuacionLocal, TTipoActuacionVecino) "
         "VALUES (5, '1.0', 'Leq125ms', '0')");
    // Slot 31 lies past the 30 the sheet holds, so the load skips it and a later save leaves it
    // untouched.
    exec("INSERT INTO IntervaloInhabil VALUES (5, 31, 'x', 'x', 'x', 'x')");
    // Slot 2 holds its start time inside a full date-time text and its end time unpadded. The load
    // yields "08:05" and "07:03" at index 1, so slot n maps to index n-1.
    exec("INSERT INTO IntervaloInhabil VALUES (5, 2, '01/02/06', '1899-12-30 08:05:00', '02/02/06', '7:3')");
    SheetValues l;
    // Index 0 has no stored row, so the load resets its leftover text to "00/00/00" instead of
    // keeping the previous sheet's value.
    l.intervals.fechaIni[0] = QStringLiteral("previous sheet");
    ASSERT_TRUE(repo.load(5, l, nullptr, QLocale::c()));
    EXPECT_EQ(l.intervals.fechaIni[0], "00/00/00");
    EXPECT_EQ(l.intervals.horaIni[1], "08:05");
    EXPECT_EQ(l.intervals.horaFi[1], "07:03");

    SheetValues s = fullSheet(QStringLiteral("5"));
    // A four-digit year is cut to eight characters on save, so "01/03/2006" in slot 3 becomes
    // "01/03/20".
    s.intervals.fechaIni[2] = QStringLiteral("01/03/2006");
    ASSERT_TRUE(repo.save(s, kNow, nullptr, QLocale::c()));
    // The save writes slots 1 to 30 for serial 5 next to the foreign slot 31, giving 31 rows.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IntervaloInhabil WHERE LNumeroSerie = 5").toInt(), 31);
    EXPECT_EQ(scalar("SELECT TDiaEmpiezaInt FROM IntervaloInhabil WHERE ByIntervalo = 31").toString(), "x");
    EXPECT_EQ(scalar("SELECT TDiaEmpiezaInt FROM IntervaloInhabil WHERE ByIntervalo = 3").toString(), "01/03/20");
}

TEST(SheetRepository, NullColumnsLoadAsEmptyBoxes)
{
    TempDatabase db;
    SheetRepository repo;
    exec("INSERT INTO Programacion (LNumeroSerie) VALUES (777)");
    // Starting from a full sheet makes each NULL visibly clear a box. Texts become "", cambioHora
    // becomes 0 and the intervals become the defaults.
    SheetValues l = fullSheet();
    ASSERT_TRUE(repo.load(777, l, nullptr, QLocale::c()));
    EXPECT_EQ(l.numeroSerie, "777");
    EXPECT_EQ(l.diaLocal, "");
    EXPECT_EQ(l.rings, "");
    EXPECT_EQ(l.contacto, "");
    EXPECT_EQ(l.horarioIni[Lunes], "");
    EXPECT_EQ(l.fecha, "");
    EXPECT_EQ(l.cambioHora, 0);
    EXPECT_EQ(l.intervals, InhibitedIntervals());

    // A serial without a row: nothing of the sheet changes.
    const SheetValues before = l;
    DbError error;
    // An unknown serial returns false with an error and leaves every field of the sheet as it was.
    EXPECT_FALSE(repo.load(778, l, &error, QLocale::c()));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(l, before);
}

TEST(SheetRepository, FailedSaveWritesNothing)
{
    TempDatabase db;
    // Messages shown by CarregaProgramacio and GrabaProgramacio are read back from p.shown.
    ScriptedPrompter p;
    SheetRepository repo;
    ProgrammingState st;
    ASSERT_TRUE(repo.save(fullSheet(), kNow, nullptr, QLocale::c()));
    // The trigger refuses only the update of slot 15. The checks below show that TLocal and slot 1
    // also keep their stored values, so the save is all or nothing.
    exec("CREATE TRIGGER fail15 BEFORE UPDATE ON IntervaloInhabil WHEN NEW.ByIntervalo = 15 "
         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    SheetValues s = fullSheet();
    ASSERT_TRUE(CarregaProgramacio(123456, s, st, repo, fixedClock()));
    s.local = QStringLiteral("changed");
    // Index 14 is slot 15, the one the trigger aborts.
    s.intervals.fechaIni[14] = QStringLiteral("01/01/07"); // the slot the database refuses
    s.intervals.fechaIni[0] = QStringLiteral("01/01/07");
    st.fichaModificada = true;
    // A failed save returns false and keeps the modified flag, so the edits still count as
    // unsaved. It shows one critical message carrying the database's own text.
    EXPECT_FALSE(GrabaProgramacio(s, st, repo, fixedClock()));
    EXPECT_TRUE(st.fichaModificada);
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_TRUE(p.shown[0].text.contains("disk says no"));
    EXPECT_EQ(p.shown[0].icon, Prompter::Icon::Critical);
    EXPECT_EQ(scalar("SELECT TLocal FROM Programacion").toString(), "Bar Sol");
    EXPECT_EQ(scalar("SELECT TDiaEmpiezaInt FROM IntervaloInhabil WHERE ByIntervalo = 1").toString(), "24/12/06");

    // A new device fails the same way: no row at all.
    s.numeroSerie = QStringLiteral("42");
    // For a serial not yet stored, the insert of slot 30 fails, and neither the main row nor any
    // interval row for 42 remains.
    exec("CREATE TRIGGER failins BEFORE INSERT ON IntervaloInhabil WHEN NEW.ByIntervalo = 30 "
         "BEGIN SELECT RAISE(ABORT, 'full'); END");
    EXPECT_FALSE(GrabaProgramacio(s, st, repo, fixedClock()));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Programacion WHERE LNumeroSerie = 42").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IntervaloInhabil WHERE LNumeroSerie = 42").toInt(), 0);

    exec("DROP TRIGGER fail15");
    exec("DROP TRIGGER failins");
    s.numeroSerie = QStringLiteral("123456");
    // With both triggers dropped, the same sheet saves under its first serial and the modified
    // flag clears.
    EXPECT_TRUE(GrabaProgramacio(s, st, repo, fixedClock()));
    EXPECT_FALSE(st.fichaModificada);
}

// A save of a sheet whose stored row changed since it was read asks first. Sí writes only what
// the user changed over the row as it is now and shows the result; No writes nothing and shows
// the stored row; Cancelar changes nothing. A row deleted meanwhile is stored whole again on Sí; a
// new sheet's serial stored meanwhile gets all of the sheet on Sí. What the sheet does not show
// (a download's totals) asks nothing.
TEST(SheetRepository, ASaveAsksBeforeWritingOverARowChangedSinceItWasRead)
{
    // These are the kinds of change made to the database between the load and the save. StoreNew
    // skips the load entirely, so the sheet is new, and its serial then gets stored by someone
    // else.
    enum class Other { Nothing, Totals, Row, Interval, Delete, StoreNew };
    using A = Prompter::Answer;
    const struct {
        const char* name;
        Other other;
        A answer;
        bool saved;
        const char* local; // stored afterwards ("": no row)
        const char* night;
        const char* interval2;
        const char* shownLocal; // on the sheet afterwards
        bool modified;
    } rows[] = {
        {"nothing", Other::Nothing, A::Yes, true, "ANTES", "09:00", "00/00/00", "ANTES", false},
        {"totals", Other::Totals, A::Yes, true, "ANTES", "09:00", "00/00/00", "ANTES", false},
        {"row, Sí", Other::Row, A::Yes, true, "IMPORTADO", "09:00", "00/00/00", "IMPORTADO", false},
        {"row, No", Other::Row, A::No, false, "IMPORTADO", "21:00", "00/00/00", "IMPORTADO", false},
        {"row, Cancelar", Other::Row, A::Cancel, false, "IMPORTADO", "21:00", "00/00/00", "ANTES", true},
        {"interval, Sí", Other::Interval, A::Yes, true, "ANTES", "09:00", "05/05/07", "ANTES", false},
        {"deleted, Sí", Other::Delete, A::Yes, true, "ANTES", "09:00", "00/00/00", "ANTES", false},
        {"deleted, No", Other::Delete, A::No, false, "", "", "", "ANTES", false},
        {"new sheet, Sí", Other::StoreNew, A::Yes, true, "ANTES", "09:00", "00/00/00", "ANTES", false},
        {"new sheet, No", Other::StoreNew, A::No, false, "IMPORTADO", "21:00", "00/00/00", "IMPORTADO", false},
    };
    // Each row gets a fresh database, prompter and repository, so no row sees another's data.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDatabase db;
        ScriptedPrompter p;
        SheetRepository repo;
        ProgrammingState st;
        SheetValues s = fullSheet();
        s.local = QStringLiteral("ANTES");
        s.empiezaNoche = QStringLiteral("22:00");
        if (row.other != Other::StoreNew) {
            ASSERT_TRUE(repo.save(s, kNow, nullptr));
            ASSERT_TRUE(CarregaProgramacio(123456, s, st, repo, fixedClock()));
        }
        s.empiezaNoche = QStringLiteral("09:00"); // the user's edit
        s.intervals.fechaIni[0] = QStringLiteral("01/02/07");
        switch (row.other) {
        case Other::Nothing: break;
        // Only columns the sheet does not show change here, so the save asks nothing.
        case Other::Totals: exec("UPDATE Programacion SET LPasadasLocal = 7, THoraTotales = '10:00:00'"); break;
        case Other::Row: exec("UPDATE Programacion SET TLocal = 'IMPORTADO', THoraEmpiezaNoche = '21:00'"); break;
        case Other::Interval:
            exec("UPDATE IntervaloInhabil SET TDiaEmpiezaInt = '05/05/07' WHERE ByIntervalo = 2");
            break;
        // Deleting the row means there is nothing to merge, so the question offers only Yes and
        // No.
        case Other::Delete: ASSERT_TRUE(repo.deleteDevice(123456, nullptr)); break;
        case Other::StoreNew: {
            SheetValues imported = fullSheet();
            imported.local = QStringLiteral("IMPORTADO");
            imported.empiezaNoche = QStringLiteral("21:00");
            ASSERT_TRUE(repo.save(imported, kNow, nullptr));
            // The counter set after the import must survive whatever the save does.
            exec("UPDATE Programacion SET LPasadasLocal = 7");
            break;
        }
        }
        st.fichaModificada = true;
        // The scripted answer is returned to the one question the save may ask.
        p.answer(row.answer);
        EXPECT_EQ(GrabaProgramacio(s, st, repo, fixedClock()), row.saved);

        // The save asks unless nothing changed or only the totals did.
        const bool asks = row.other != Other::Nothing && row.other != Other::Totals;
        EXPECT_EQ(p.shown.size(), asks ? 1 : 0);
        if (asks && !p.shown.isEmpty()) {
            EXPECT_EQ(p.shown[0].buttons,
                      row.other == Other::Delete ? Prompter::Buttons::YesNo : Prompter::Buttons::YesNoCancel);
        }
        SheetValues stored;
        // An empty expected local means no row may remain, which only "deleted, No" expects.
        if (*row.local) {
            ASSERT_TRUE(repo.load(123456, stored));
            EXPECT_EQ(stored.local, row.local);
            EXPECT_EQ(stored.empiezaNoche, row.night);
            EXPECT_EQ(stored.intervals.fechaIni[1], row.interval2);
            // Slot 1 holds the user's edit only when the save wrote. After No or Cancel it keeps
            // the stored "24/12/06".
            EXPECT_EQ(stored.intervals.fechaIni[0], row.saved ? "01/02/07" : "24/12/06");
            // The totals are another program's: never written over.
            EXPECT_EQ(scalar("SELECT LPasadasLocal FROM Programacion").toInt(),
                      row.other == Other::Totals || row.other == Other::StoreNew ? 7 : 0);
        } else {
            EXPECT_FALSE(repo.exists(123456));
        }
        EXPECT_EQ(s.local, row.shownLocal);
        EXPECT_EQ(st.fichaModificada, row.modified);
        if (row.saved) { // the sheet shows the row as saved: saving it again asks nothing
            p.shown.clear();
            EXPECT_TRUE(GrabaProgramacio(s, st, repo, fixedClock()));
            EXPECT_TRUE(p.shown.isEmpty());
            SheetValues again;
            ASSERT_TRUE(repo.load(123456, again));
            EXPECT_EQ(again, stored);
        }
    }
}

TEST(SheetRepository, ValuesTheDatabaseWouldNotHoldAreRefused)
{
    TempDatabase db;
    SheetRepository repo;
    // Each case breaks one field and expects the save to refuse it. The message must start with
    // string 106 and contain the field's label without its colon and outer spaces, and no row may
    // be written.
    const struct {
        void (*edit)(SheetValues&);
        long labelId;
    } cases[] = {
        {[](SheetValues& s) { s.diaLocal.clear(); }, 102},
        {[](SheetValues& s) { s.rings = QStringLiteral("300"); }, 170},
        {[](SheetValues& s) { s.tiempoAtenuacion = QStringLiteral("40000"); }, 80},
        {[](SheetValues& s) { s.contacto = QString(31, QLatin1Char('a')); }, 5},
        {[](SheetValues& s) { s.telefono = QString(16, QLatin1Char('1')); }, 9},
        {[](SheetValues& s) { s.fecha = QStringLiteral("31/02/06"); }, 4},
        {[](SheetValues& s) { s.numeroSerie = QStringLiteral("0"); }, 2},
        {[](SheetValues& s) { s.tempsActLoc.clear(); }, 65},
        {[](SheetValues& s) { s.octavas[8] = QStringLiteral("x"); }, 169},
    };
    for (const auto& tc : cases) {
        SheetValues s = fullSheet();
        tc.edit(s);
        DbError error;
        EXPECT_FALSE(repo.save(s, kNow, &error, QLocale::c()));
        // The text is printed on failure so a wrong or missing label can be read.
        EXPECT_TRUE(error.text.startsWith(GetS(106))) << error.text.toStdString();
        EXPECT_TRUE(error.text.contains(GetS(tc.labelId).trimmed().remove(QLatin1Char(':'))))
            << error.text.toStdString();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Programacion").toInt(), 0);
    }
}

TEST(SheetRepository, DeleteRemovesOnlyThatDevice)
{
    TempDatabase db;
    SheetRepository repo;
    // Two devices get a row in each table keyed by LNumeroSerie, so deleting one can be checked
    // table by table.
    for (const char* serial : {"100", "200"}) {
        ASSERT_TRUE(repo.save(fullSheet(QString::fromLatin1(serial)), kNow, nullptr, QLocale::c()));
        for (const char* t : {"Sesiones", "DiaBorrado", "DiaReprogramado", "DiaFinalBateria"})
            exec(QStringLiteral("INSERT INTO %1 (LNumeroSerie) VALUES (%2)").arg(t, serial));
        exec(QStringLiteral("INSERT INTO Intervalos (LNumeroSerie, DFechaInicio, THoraInicio) VALUES (%1, '2006-01-01', '00:00')")
                 .arg(serial));
    }
    // Every schema table except Configuration must lose serial 100 and keep serial 200.
    ASSERT_TRUE(BorraFicha(100, repo));
    for (const QString& t : schemaTables()) {
        if (t == "Configuracion")
            continue;
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE LNumeroSerie = 100").arg(t)).toInt(), 0) << t.toStdString();
        EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE LNumeroSerie = 200").arg(t)).toInt(), 0) << t.toStdString();
    }
}

TEST(SheetRepository, NavigationIsInAscendingSerial)
{
    TempDatabase db;
    SheetRepository repo;
    // On an empty table both first and next answer nothing.
    EXPECT_FALSE(repo.first());
    EXPECT_FALSE(repo.next(0));
    for (const char* serial : {"300", "100", "200"})
        ASSERT_TRUE(repo.save(fullSheet(QString::fromLatin1(serial)), kNow, nullptr, QLocale::c()));
    // Serials beyond 32 bits (another program's) are passed over, not read as 100 or 0.
    exec("INSERT INTO Programacion (LNumeroSerie) VALUES (4294967396), (-4294967296)");
    // Serials come back ascending whatever order they were saved in (300, 100, 200 here).
    EXPECT_EQ(repo.orderedSerials(), (QList<qint32>{100, 200, 300}));
    EXPECT_EQ(repo.first(), 100);
    EXPECT_EQ(repo.last(), 300);
    EXPECT_EQ(repo.next(100), 200);
    EXPECT_EQ(repo.next(150), 200); // from a sheet that is not stored
    EXPECT_EQ(repo.previous(200), 100);
    // Nothing comes before the first serial or after the last.
    EXPECT_FALSE(repo.previous(100));
    EXPECT_FALSE(repo.next(300));
}

TEST(SheetRepository, SearchIsCaseInsensitiveContainsOverShownTexts)
{
    TempDatabase db;
    SheetRepository repo;
    SheetValues a = fullSheet(QStringLiteral("300"));
    a.contacto = QStringLiteral("Ana O'Brien");
    a.fecha = QStringLiteral("05/03/26");
    SheetValues b = fullSheet(QStringLiteral("200"));
    b.contacto = QStringLiteral("JOSÉ o'brien");
    b.poblacion = QStringLiteral("Girona 50%");
    SheetValues c = fullSheet(QStringLiteral("123456"));
    c.contacto = QStringLiteral("Marta");
    for (const SheetValues& s : {a, b, c})
        ASSERT_TRUE(repo.save(s, kNow, nullptr, QLocale::c()));

    // A search returns the lowest serial whose field contains the text, ignoring case, or nullopt.
    // "%" and the quote-laden text find nothing, so the text matches literally and not as a LIKE
    // pattern or SQL.
    const struct {
        SearchField field;
        const char* text;
        std::optional<qint32> want;
    } cases[] = {
        {SearchField::Contacto, "o'b", 200},     // first in serial order
        {SearchField::Contacto, "josé", 200},    // beyond ASCII
        {SearchField::Contacto, "ana o", 300},
        {SearchField::Contacto, "%", std::nullopt}, // taken literally
        {SearchField::Poblacion, "50%", 200},
        {SearchField::Contacto, "' OR 1=1 --", std::nullopt},
        {SearchField::NumeroSerie, "345", 123456},
        {SearchField::Fecha, "05/03/26", 300},
        {SearchField::Fecha, "05/03/2026", 300},
        {SearchField::Fecha, "/12/06", 200},
        {SearchField::Version, "1.9", 200},
        {SearchField::Telefono, "nothing", std::nullopt},
    };
    // Fecha matches "05/03/2026" against the stored "05/03/26". "o'b" matches 200 and 300, and
    // "/12/06" matches 200 and 123456; in both cases 200 wins as the lowest serial.
    for (const auto& tc : cases)
        EXPECT_EQ(repo.search(tc.field, QString::fromUtf8(tc.text)), tc.want) << tc.text;

    // A control name maps to its search field. A control that cannot be searched, or an empty
    // name, gives nothing.
    EXPECT_EQ(searchFieldFromControl("MaskContacto"), SearchField::Contacto);
    EXPECT_FALSE(searchFieldFromControl("MaskDiaLocal"));
    EXPECT_FALSE(searchFieldFromControl(""));
    // The prompt joins string 20 and the field's label, string 5, with a space.
    EXPECT_EQ(searchPrompt(SearchField::Contacto), GetS(20) + " " + GetS(5));
}

TEST(SheetRepository, LoadOperationSetsClockAndClearsTheFlag)
{
    TempDatabase db;
    ScriptedPrompter p;
    SheetRepository repo;
    ASSERT_TRUE(repo.save(fullSheet(), kNow, nullptr, QLocale::c()));
    ProgrammingState st;
    st.fichaModificada = true;
    SheetValues s;
    // Loading fills the clock fields from the clock and clears the modified flag.
    ASSERT_TRUE(CarregaProgramacio(123456, s, st, repo, fixedClock()));
    EXPECT_FALSE(st.fichaModificada);
    EXPECT_EQ(s.textFecha, "05/03/26");
    EXPECT_EQ(s.textHora, "09:07:03");
    EXPECT_EQ(s.numeroSerie, "123456");

    st.fichaModificada = true;
    const SheetValues before = s;
    // A missing serial returns false and shows one critical message. It keeps both the sheet and
    // the modified flag.
    EXPECT_FALSE(CarregaProgramacio(999, s, st, repo, fixedClock()));
    EXPECT_EQ(s, before);
    EXPECT_TRUE(st.fichaModificada);
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_EQ(p.shown[0].icon, Prompter::Icon::Critical);
}

} // namespace nbx::test

namespace nbx::test {

// A query that cannot run reports the database's failure; none of them answers "no such sheet"
// instead, and a save does not pass a failed read of the stored row on as its own sentence.
TEST(SheetRepository, EveryQueryReportsItsErrorInsteadOfNone)
{
    TempDatabase db;
    SheetRepository repo;
    ASSERT_TRUE(repo.save(fullSheet(), kNow, nullptr, QLocale::c()));
    SheetValues shown;
    // Each case renames one table away and expects the call to fail with a non-zero database error
    // code. It then renames the table back and expects the call to answer. next(1) and
    // previous(999999) are chosen so a working query has serial 123456 to return.
    const struct {
        const char* table; // made unreadable for the query
        const char* what;
        std::function<bool(DbError*)> query; // true when it answered
    } cases[] = {
        {"Programacion", "exists", [&](DbError* e) { return repo.exists(123456, e); }},
        {"Programacion", "first", [&](DbError* e) { return repo.first(e).has_value(); }},
        {"Programacion", "last", [&](DbError* e) { return repo.last(e).has_value(); }},
        {"Programacion", "next", [&](DbError* e) { return repo.next(1, e).has_value(); }},
        {"Programacion", "previous", [&](DbError* e) { return repo.previous(999999, e).has_value(); }},
        {"Programacion", "search",
         [&](DbError* e) { return repo.search(SearchField::Contacto, "O", e).has_value(); }},
        {"Programacion", "load", [&](DbError* e) { return repo.load(123456, shown, e, QLocale::c()); }},
        {"IntervaloInhabil", "load", [&](DbError* e) { return repo.load(123456, shown, e, QLocale::c()); }},
        {"IntervaloInhabil", "save", [&](DbError* e) { return repo.save(fullSheet(), kNow, e, QLocale::c()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " without " + c.table);
        // Renaming the table makes every statement on it fail, while the data stays for the second
        // call.
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO Hidden").arg(QLatin1String(c.table)));
        DbError error;
        EXPECT_FALSE(c.query(&error));
        EXPECT_NE(error.code, 0) << error.text.toStdString(); // the database's failure, with its code
        exec(QStringLiteral("ALTER TABLE Hidden RENAME TO %1").arg(QLatin1String(c.table)));
        // The error is reset, so the second call's text cannot be a leftover from the first.
        error = {};
        EXPECT_TRUE(c.query(&error)) << error.text.toStdString();
    }
}

} // namespace nbx::test
