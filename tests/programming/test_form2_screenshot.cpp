// Pictures of the programming sheet for a person to look at, in Spanish and in English.
// Runs only when NBX70_SCREENSHOT_DIR names a folder: form2_es.png, form2_en.png and one
// picture per tab page are written there.
#include "programming/ui/Form2.h"

#include "localisation/LangDesk.h"
#include "localisation/ui/TranslateForm.h"
#include "link/Link.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace nbx::test {

namespace {

// English texts of the window's designed captions and the grid's messages.
const QList<QPair<QString, QString>> kEnglish = {
    {u"N. Serie:"_qs, u"Serial No.:"_qs}, {u"Versión:"_qs, u"Version:"_qs}, {u"Fecha:"_qs, u"Date:"_qs},
    {u"Contacto:"_qs, u"Contact:"_qs}, {u"Local:"_qs, u"Venue:"_qs}, {u"Dirección:"_qs, u"Address:"_qs},
    {u"Población:"_qs, u"Town:"_qs}, {u"Teléfono:"_qs, u"Telephone:"_qs}, {u"Notas:"_qs, u"Notes:"_qs},
    {u"Reloj"_qs, u"Clock"_qs}, {u"Horarios sesion"_qs, u"Session hours"_qs}, {u"Normativa"_qs, u"Regulations"_qs},
    {u"Tipo de actuación"_qs, u"Action type"_qs}, {u"Tiempo atenuación"_qs, u"Attenuation time"_qs},
    {u"Aislamiento acústico"_qs, u"Sound insulation"_qs}, {u"Tiempo de Leq"_qs, u"Leq time"_qs},
    {u"Parámetros módem"_qs, u"Modem parameters"_qs}, {u"Hora:"_qs, u"Time:"_qs},
    {u"(Cambiar la hora automáticamente según el horario de verano)"_qs,
     u"(Change the time automatically for daylight saving time)"_qs},
    {u"Inicio"_qs, u"Start"_qs}, {u"Fin"_qs, u"End"_qs}, {u"Lunes"_qs, u"Monday"_qs}, {u"Martes"_qs, u"Tuesday"_qs},
    {u"Miércoles"_qs, u"Wednesday"_qs}, {u"Jueves"_qs, u"Thursday"_qs}, {u"Viernes"_qs, u"Friday"_qs},
    {u"Sábado"_qs, u"Saturday"_qs}, {u"Domingo"_qs, u"Sunday"_qs}, {u"Empieza"_qs, u"Starts"_qs},
    {u"Termina"_qs, u"Ends"_qs}, {u"Límite (emisión)"_qs, u"Limit (emission)"_qs},
    {u"Límite (recepción)"_qs, u"Limit (reception)"_qs}, {u"Día"_qs, u"Day"_qs}, {u"Noche"_qs, u"Night"_qs},
    {u"Actuación (emisión):"_qs, u"Action (emission):"_qs}, {u"Actuación (recepción):"_qs, u"Action (reception):"_qs},
    {u"No actúa"_qs, u"Does not act"_qs}, {u"Aplicar corrección global (CMI)"_qs, u"Apply global correction (CMI)"_qs},
    {u"Tiempo atenuación (s):"_qs, u"Attenuation time (s):"_qs},
    {u"0 - Sin atenuación de 60dB"_qs, u"0 - No 60dB attenuation"_qs},
    {u"Límite LFmax:"_qs, u"LFmax limit:"_qs}, {u"Tiempo de Leq:"_qs, u"Leq time:"_qs},
    {u"Rings antes de que el modem decuelgue:"_qs, u"Rings before the modem answers:"_qs},
    {u"INTERVALOS INHABILES"_qs, u"INHIBITED INTERVALS"_qs}, {u"Empieza:"_qs, u"Starts:"_qs},
    {u"Termina:"_qs, u"Ends:"_qs}, {u"Fecha"_qs, u"Date"_qs}, {u"Hora"_qs, u"Time"_qs},
    {u"Anterior"_qs, u"Previous"_qs}, {u"Siguiente"_qs, u"Next"_qs}, {u"Buscar"_qs, u"Search"_qs},
    {u"Grabar"_qs, u"Save"_qs}, {u"Borrar"_qs, u"Delete"_qs}, {u"Imprimir"_qs, u"Print"_qs},
    {u"Incidencias"_qs, u"Records"_qs}, {u"Ayuda"_qs, u"Help"_qs}, {u"Salir"_qs, u"Exit"_qs},
    {u"Recibir"_qs, u"Receive"_qs}, {u"Transmitir"_qs, u"Transmit"_qs}, {u"Borrar memoria"_qs, u"Erase memory"_qs},
    {u"Cambiar contraseña"_qs, u"Change password"_qs}, {u"Tiempo real"_qs, u"Real time"_qs},
    {u"Calibración"_qs, u"Calibration"_qs}, {u"Sonómetro"_qs, u"Sound level meter"_qs},
};

// Builds one sheet and stores it, so that Form2::load in each shot finds filled fields.
// CreaProgramacio first sets up the sheet with a fresh ProgrammingState. Only the fields assigned
// below are changed from what it leaves.
void saveSample()
{
    SheetValues s;
    ProgrammingState st;
    CreaProgramacio(s, st);
    s.numeroSerie = QStringLiteral("123456");
    s.version = QStringLiteral("2.1");
    s.contacto = QStringLiteral("María Pérez");
    s.local = QStringLiteral("Bar El Sol");
    s.direccion = QStringLiteral("Calle Mayor 12");
    s.poblacion = QStringLiteral("Zaragoza");
    s.telefono = QStringLiteral("976123456");
    s.nota = QStringLiteral("Limitador revisado");
    // Sunday gets "--:--" for both start and end. The other days keep the hours CreaProgramacio
    // gave them.
    s.horarioIni[Domingo] = s.horarioFi[Domingo] = QStringLiteral("--:--");
    // Only interval 0 is filled: one day, 24/12/26, from 20:00 to 23:59.
    s.intervals.fechaIni[0] = s.intervals.fechaFi[0] = QStringLiteral("24/12/26");
    s.intervals.horaIni[0] = QStringLiteral("20:00");
    s.intervals.horaFi[0] = QStringLiteral("23:59");
    SheetRepository repo;
    DbError error;
    // The sheet is stored with the current time, and if saving fails the repository's error text
    // is printed.
    ASSERT_TRUE(repo.save(s, QDateTime::currentDateTime(), &error)) << error.text.toStdString();
}

// Shows a fresh Form2 at its size hint and waits until it is exposed before load() reads the
// stored sheet. It then saves the whole window as form2_<suffix>.png. Each tab page from index 1
// on gets its own picture: with four tabs and suffix "es", these are form2_es_tab1.png to
// form2_es_tab3.png.
void shoot(const QString& dir, const QString& suffix)
{
    Form2 f;
    f.resize(f.sizeHint());
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.load();
    // Lets the event loop repaint the loaded values before grab() copies the window.
    QTest::qWait(50);
    ASSERT_TRUE(f.grab().save(QDir(dir).filePath(QStringLiteral("form2_%1.png").arg(suffix))));
    for (int p = 1; p < f.SSTab2->count(); ++p) {
        f.SSTab2->setCurrentIndex(p);
        // Gives the newly current page a turn of the event loop to lay out and paint before it is
        // grabbed.
        QTest::qWait(10);
        ASSERT_TRUE(f.SSTab2->grab().save(QDir(dir).filePath(QStringLiteral("form2_%1_tab%2.png").arg(suffix).arg(p))));
    }
    // The size hint is printed so the picture sizes can be compared with it.
    std::printf("Form2 %s: size hint %dx%d\n", qPrintable(suffix), f.sizeHint().width(), f.sizeHint().height());
}

} // namespace

// Takes the Spanish pictures first. It then fills a language database with the kEnglish pairs,
// sets English up from it and takes the same pictures again.
TEST(Form2Screenshot, SpanishAndEnglish)
{
    const QString dir = qEnvironmentVariable("NBX70_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NBX70_SCREENSHOT_DIR not set";
    TempDatabase db;
    ScriptedPrompter prompter;
    // Shared programming and link state is reset so the sheet does not depend on what earlier
    // tests left behind.
    programmingState() = ProgrammingState{};
    linkState().NumeroSerieEqp = 0;
    // Saved once, before both shots, so both languages show the same sheet.
    saveSample();
    shoot(dir, QStringLiteral("es"));

    // A language database with the English texts of the window.
    const QString file = db.file(QStringLiteral("Language.db"));
    DbError error;
    ASSERT_TRUE(LangDesk::CreateLanguageDatabase(file, &error)) << error.text.toStdString();
    {
        // A named connection keeps this insert away from the default connection.
        QSqlDatabase ldb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shot_lang"));
        ldb.setDatabaseName(file);
        ASSERT_TRUE(ldb.open());
        QSqlQuery q(ldb);
        for (const auto& [native, english] : kEnglish) {
            // Prepared on each turn; the two bound values fill the ? marks in order, Native then
            // English.
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO LangDesk (Native, English) VALUES (?, ?)")));
            q.addBindValue(native);
            q.addBindValue(english);
            ASSERT_TRUE(q.exec());
        }
        // Closed inside the block so the connection and the query are gone before removeDatabase
        // is called; Qt warns when a connection is removed while still in use.
        ldb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("shot_lang"));
    // SetupLanguage takes the name by non-const reference, so a copy of the const file path is
    // passed.
    QString name = file;
    ASSERT_TRUE(SetupLanguage(name, QStringLiteral("English"), langDesk()));
    shoot(dir, QStringLiteral("en"));
    QString none;
    // langDesk() is set up again with an empty name and language once the English pictures are
    // taken; the result is not checked.
    SetupLanguage(none, QString(), langDesk());
}

} // namespace nbx::test
