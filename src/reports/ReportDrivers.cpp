/*
 * Builds the reports behind the print buttons: one of the three prepare functions reads the
 * Programacion row of a serial, saves the inhibited-interval list to the configuration memo, loads
 * the numbered XML definition with its record sources bound to the serial, and fills the common,
 * label and computed fields. Every check that fails throws a Failure, and each prepare function
 * catches it and returns it in PrintJob.error in place of a report. The labels come from GetS
 * string ids. Because the first field that is missing stops the work, the order in which fields
 * are set decides which one is named.
 */
#include "reports/ReportDrivers.h"

#include "common/AppPaths.h"
#include "common/ConfiguracionRepo.h"
#include "common/Database.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/LangDesk.h"
#include "localisation/Strings.h"
#include "reports/DetailRules.h"
#include "reports/ValueFormat.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace nbx::reports {

namespace {

// While no folder is installed, its current value is empty and definitionPath falls back to the
// resources' XML folder.
HookSlot<QString> g_definitionFolder;

// The Spanish sentence is the key for the lookup and is passed to langDesk as it stands.
QString tr(const char16_t* native) { return langDesk().GetTranslation(QString::fromUtf16(native)); }

// What ends the preparation of a report: the program's own sentence, or the database's failure.
struct Failure {
    // Thrown only inside this file and always caught by a prepare function, so it never reaches a
    // caller.
    explicit Failure(const QString& sentence) : error(DbError::sentence(sentence)) {}
    explicit Failure(DbError failure) : error(std::move(failure)) {}
    DbError error;
};

// Gives the named field, or throws a sentence naming both the field and the report.
Field* need(Report& r, const QString& name)
{
    if (Field* f = r.field(name))
        return f;
    throw Failure{tr(u"Falta el campo %1 en el informe %2").arg(name, r.name)};
}

// A field that exists but holds no subreport gives the same sentence as a field that is missing.
Report& subreportOf(Report& r, const QString& name)
{
    Field* f = need(r, name);
    if (!f->subreport())
        throw Failure{tr(u"Falta el campo %1 en el informe %2").arg(name, r.name)};
    return *f->subreport();
}

void setText(Report& r, const QString& name, const QString& text) { need(r, name)->setText(text); }
// With colon set, ':' is added after the translated text of the id, so id 16 becomes its text
// followed by ':'.
void setLabel(Report& r, const QString& name, long id, bool colon)
{
    setText(r, name, colon ? GetS(id) + QLatin1Char(':') : GetS(id));
}

// Null or zero gives string 69 and any other number gives 68. Text that does not read as a number
// converts to 0, so it also gives 69.
QString yesNo(const QVariant& v) { return GetS(!v.isNull() && v.toDouble() != 0 ? 68 : 69); }

// The Programacion row of a serial; none when there is no row. A failing query throws.
std::optional<QSqlRecord> readProgramacion(qint32 serial)
{
    // The result of prepare is kept until exec, so that one check reports either failure through
    // lastError. Only the first row is read.
    QSqlQuery q(mainDb());
    const bool prepared = q.prepare(QStringLiteral("SELECT * FROM Programacion WHERE LNumeroSerie = ?"));
    q.addBindValue(serial);
    if (!prepared || !q.exec())
        throw Failure{dbError(mainDb(), q.lastError())};
    if (!q.next())
        return std::nullopt;
    return q.record();
}

// Reads TUsuario (when wanted) and writes the list into memo.
QString writeMemo(const QString& lista, bool readUsuario)
{
    // When readUsuario is false the configuration is not loaded, and the default row's tUsuario is
    // returned.
    DbError error;
    ConfiguracionRow row;
    // Why in words from the failure's code, then the library's text.
    const auto failed = [&error] {
        // A failed load and a failed save both report the same sentence, with the reason put in
        // words for a save.
        return Failure{tr(u"No se puede guardar la lista de intervalos en la configuración:\r%1")
                           .arg(failureReason(DatabaseTask::Save, error))};
    };
    // TUsuario is read before the memo is saved.
    if (readUsuario && !ConfiguracionRepo::load(&row, &error))
        throw failed();
    if (!ConfiguracionRepo::saveMemo(lista, &error))
        throw failed();
    return row.tUsuario;
}

// Loads definition n and points the main report and the two day lists at the serial.
std::unique_ptr<Report> loadWithSources(int n, qint32 serial)
{
    // For n = 4 the report is named "NBX70_4" and the file "nbx70_4.xml".
    const QString name = QStringLiteral("NBX70_%1").arg(n);
    LoadResult loaded = loadReport(definitionPath(n), name);
    if (!loaded.report)
        throw Failure{tr(u"No se puede cargar el informe %1:\r%2").arg(name, loaded.error.text)};
    Report& r = *loaded.report;
    // Each of the three sources takes the serial as a bound value. The two day lists are sorted by
    // date, then by time.
    r.setRecordSource(QStringLiteral("SELECT * FROM Programacion WHERE LNumeroSerie = ?"), {serial});
    subreportOf(r, QStringLiteral("Reprogramacions"))
        .setRecordSource(QStringLiteral("SELECT * FROM DiaReprogramado WHERE LNumeroSerie = ? ORDER BY DFecha, THora"),
                         {serial});
    subreportOf(r, QStringLiteral("Esborrats"))
        .setRecordSource(QStringLiteral("SELECT * FROM DiaBorrado WHERE LNumeroSerie = ? ORDER BY DFecha, THora"),
                         {serial});
    return std::move(loaded.report);
}

// TTFecha gets today's date in the system locale's short format. Both subreports get their date
// and time headings with a colon.
void fillCommonFields(Report& r, const QString& totals, const QString& lista, const QString& usuario)
{
    setText(r, QStringLiteral("IntervalTotals"), totals);
    setText(r, QStringLiteral("LabelMemo"), lista);
    setText(r, QStringLiteral("TUsuario"), usuario);
    setText(r, QStringLiteral("TTFecha"), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    for (const char* sub : {"Esborrats", "Reprogramacions"}) {
        Report& s = subreportOf(r, QString::fromLatin1(sub));
        setLabel(s, QStringLiteral("TFecha"), 16, true);
        setLabel(s, QStringLiteral("THora"), 17, true);
    }
}

// A field name, the GetS id of its text, and whether ':' follows that text.
struct Label {
    const char* field;
    long id;
    bool colon;
};

// The main report's labels in the order they are set; "SOctava31,5Hz" follows TOctavas, and the
// listing heading (when there is one) TNotas.
const Label kLabelsHead[] = {
    {"TReprog", 141, true},        {"TBorrados", 142, true},     {"TIntervalos", 143, true},
    {"TNotas", 144, false},
};
// If a field is missing, setLabels throws at the first one, so the array order picks which field
// the sentence names.
const Label kLabelsMid[] = {
    {"TContadoresTot", 136, false}, {"TSobrepasadas", 137, true}, {"TPasadasVei", 138, true},
    {"TSensorInact", 139, false},   {"TBorrados2", 140, false},   {"TOctavas", 131, true},
};
const Label kLabelsTail[] = {
    {"TSesiones", 130, true},   {"TLunes", 70, true},        {"TMartes", 71, true},
    {"TMiercoles", 72, true},   {"TJueves", 73, true},       {"TViernes", 74, true},
    {"TSabado", 75, true},      {"TDomingo", 76, true},      {"TCambioHora", 90, false},
    {"TTempsLeq", 10, false},   {"TMFast", 77, false},       {"TTiempoAten", 132, true},
    {"TipAct", 133, false},     {"TipActVei", 134, false},   {"NumeroRings", 145, false},
};
const Label kLabelsLimits[] = {
    {"Normativa", 125, true},   {"THorarioNoche", 129, true}, {"THorarioDia", 128, true},
    {"TNivelNoche", 126, true}, {"TNivelNitVei", 127, true},  {"TNivelDia", 126, true},
    {"TNivelDiaVei", 127, true},
};
const Label kLabelsIdentity[] = {
    {"TNSerie", 2, false},   {"TContacto", 5, false},  {"TLocal", 6, false},     {"TVersion", 3, false},
    {"TFecha", 4, false},    {"TDireccion", 7, false}, {"TPoblacion", 8, false}, {"TTelefono", 9, false},
};

// Goes through the array in order and throws at the first field the report lacks.
template <size_t N>
void setLabels(Report& r, const Label (&labels)[N])
{
    for (const Label& l : labels)
        setLabel(r, QString::fromLatin1(l.field), l.id, l.colon);
}

// A column the row lacks gives an invalid QVariant, which yesNo reads as no and formatters read as
// empty.
QVariant column(const QSqlRecord& row, const char* name) { return row.value(QString::fromLatin1(name)); }

// listHeading is null for the sheet and graph reports. The listing report passes its own heading,
// which is set right after TNotas.
void fillSheet(Report& r, const QSqlRecord& row, double version, const Label* listHeading)
{
    setLabels(r, kLabelsHead);
    if (listHeading)
        setLabel(r, QString::fromLatin1(listHeading->field), listHeading->id, listHeading->colon);
    setLabels(r, kLabelsMid);
    setText(r, QStringLiteral("SOctava31,5Hz"), formatOneDecimal(column(row, "SOctava31,5Hz")));
    // The band's caption takes the decimal separator of the values beside it.
    setText(r, QStringLiteral("TOctava31,5Hz"), formatOneDecimal(31.5));
    setLabels(r, kLabelsTail);
    setText(r, QStringLiteral("CambioHora"), yesNo(column(row, "BoCambioHora")));
    const QString vecino = column(row, "TTipoActuacionVecino").toString();
    // A neighbour action type stored as "0" shows string 155. Any other value is shown as stored.
    setText(r, QStringLiteral("TipusActuacio"), vecino == QLatin1String("0") ? GetS(155) : vecino);
    setLabels(r, kLabelsLimits);
    setLabels(r, kLabelsIdentity);
    Field* tcmi = need(r, QStringLiteral("TCMI"));
    Field* cmi = need(r, QStringLiteral("CMI"));
    // For example, 1.9 hides TCMI and CMI and leaves their text as it was, while 2.0 shows them
    // and fills them.
    const bool shown = version >= 2.0;
    tcmi->setVisible(shown);
    cmi->setVisible(shown);
    if (shown) {
        tcmi->setText(GetS(135));
        cmi->setText(yesNo(column(row, "CMI")));
    }
}

QString shortDate(const QVariant& stored)
{
    // A stored ISO date is reshown in the system's short format. Anything that does not parse is
    // shown as it is stored.
    const QDate d = QDate::fromString(stored.toString(), Qt::ISODate);
    return d.isValid() ? QLocale::system().toString(d, QLocale::ShortFormat) : stored.toString();
}

QString noData() { return GetS(59); }

} // namespace

// Entry numbers come from the slot index, so gaps keep their numbers. With slots 1 and 3 set, the
// result is "01 - …     ,     03 - …\r". After an odd count the last separator stays at the end.
QString listaIntervalosInhabiles(const InhibitedIntervals& iv)
{
    QString text;
    int listed = 0;
    for (int i = 0; i < kIntervalCount; ++i) {
        const QString& start = iv.fechaIni[size_t(i)];
        // A slot counts as unset when its start date is empty or equals kEmptyIntervalDate.
        if (start.isEmpty() || start == kEmptyIntervalDate)
            continue;
        text += QStringLiteral("%1 - %2 %3 <-> %4 %5")
                    .arg(i + 1, 2, 10, QLatin1Char('0'))
                    .arg(start, iv.horaIni[size_t(i)], iv.fechaFi[size_t(i)], iv.horaFi[size_t(i)]);
        ++listed;
        text += listed % 2 ? QStringLiteral("     ,     ") : QStringLiteral("\r");
    }
    return listed ? text : QStringLiteral(" ");
}

// At most nine digits fit in qint32, because 999999999 is less than 2147483647. The range check
// also turns away non-ASCII digits.
std::optional<qint32> parseSerialText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // The string holds only ASCII digits here, so toLong cannot fail.
    return qint32(t.toLong());
}

HookRegistration setDefinitionFolder(const QString& folder) { return g_definitionFolder.install(folder); }

// For n = 2 with nothing installed, the path is the resources' XML folder joined with
// "nbx70_2.xml".
QString definitionPath(int n)
{
    const QString folder = g_definitionFolder.current();
    const QString base = folder.isEmpty() ? AppPaths::resolve(AppPaths::resourceDir(), QStringLiteral("XML")) : folder;
    return AppPaths::resolve(base, QStringLiteral("nbx70_%1.xml").arg(n));
}

// The row is read before the memo is written, so a serial that has no row leaves the configuration
// unchanged.
PrintJob prepareSheetReport(qint32 serial, const QString& versionText, const InhibitedIntervals& intervals)
{
    PrintJob job;
    try {
        const std::optional<QSqlRecord> row = readProgramacion(serial);
        if (!row)
            throw Failure{noData()};
        const QString totals = shortDate(column(*row, "DFechaTotales")) + QLatin1Char(' ') +
                               column(*row, "THoraTotales").toString();
        const QString lista = listaIntervalosInhabiles(intervals);
        const QString usuario = writeMemo(lista, true);
        std::unique_ptr<Report> r = loadWithSources(1, serial);
        fillCommonFields(*r, totals, lista, usuario);
        // The version comes from the window's text, not from the stored row.
        fillSheet(*r, *row, leadingNumber(versionText), nullptr);
        job.report = std::move(r);
    } catch (const Failure& f) {
        job.error = f.error;
    }
    return job;
}

// Here the totals come from the input as they were shown, and the version from the row's TVersion.
PrintJob prepareGraphReport(const GraphReportInput& in)
{
    PrintJob job;
    try {
        const QString totals = in.fechaTotales + QLatin1Char(' ') + in.horaTotales;
        const QString lista = listaIntervalosInhabiles(in.intervals);
        const std::optional<QSqlRecord> row = readProgramacion(in.serial);
        if (!row)
            throw Failure{noData()};
        const QString usuario = writeMemo(lista, true);
        std::unique_ptr<Report> r = loadWithSources(4, in.serial);
        // Both charts are given to their picture fields before any other field is filled. A
        // missing picture field is not checked here.
        r->setPicture(QStringLiteral("NBX70_4Pic3"), in.levelChart);
        r->setPicture(QStringLiteral("NBX70_4Pic2"), in.eventChart);
        fillCommonFields(*r, totals, lista, usuario);
        fillSheet(*r, *row, leadingNumber(column(*row, "TVersion").toString()), nullptr);
        job.report = std::move(r);
    } catch (const Failure& f) {
        job.error = f.error;
    }
    return job;
}

// The memo is saved before the row is checked, so it is written even when the serial has no data.
// TUsuario comes from the input and not from the configuration.
PrintJob prepareListingReport(const ListingReportInput& in)
{
    PrintJob job;
    try {
        const QString totals = in.fechaTotales + QLatin1Char(' ') + in.horaTotales;
        const QString lista = listaIntervalosInhabiles(in.intervals);
        writeMemo(lista, false);
        // Times are cut to "hh:mm", so "08:30:15" becomes "08:30". That matches the "date hh:mm"
        // text the SQL builds for each record.
        const QString from = in.fromDate + QLatin1Char(' ') + in.fromTime.left(5);
        const QString to = in.toDate + QLatin1Char(' ') + in.toTime.left(5);
        const QString table = in.sessions ? QStringLiteral("Sesiones") : QStringLiteral("Intervalos");
        // The bounds are compared as text, which follows time order for the stored forms
        // "yyyy-MM-dd" and "hh:mm". Both ends are included.
        const QString where = QStringLiteral(" WHERE LNumeroSerie = ? AND (DFechaInicio || ' ' || substr(THoraInicio, 1, 5)) "
                                             "BETWEEN ? AND ?");
        const std::optional<QSqlRecord> row = readProgramacion(in.serial);
        if (!row)
            throw Failure{noData()};
        // Only the session listing is counted first, and an empty range gives the no-data
        // sentence. An empty interval listing is still built.
        if (in.sessions) {
            QSqlQuery q(mainDb());
            const bool prepared = q.prepare(QStringLiteral("SELECT COUNT(*) FROM Sesiones") + where);
            q.addBindValue(in.serial);
            q.addBindValue(from);
            q.addBindValue(to);
            if (!prepared || !q.exec() || !q.next())
                throw Failure{dbError(mainDb(), q.lastError())};
            if (q.value(0).toLongLong() == 0)
                throw Failure{noData()};
        }
        // Definition 3 is the session listing and definition 2 the interval listing.
        std::unique_ptr<Report> r = loadWithSources(in.sessions ? 3 : 2, in.serial);
        const QString subName = in.sessions ? QStringLiteral("SesionReg") : QStringLiteral("IntervalosLeq");
        Report& sub = subreportOf(*r, subName);
        // The table name is one of two fixed literals, while the serial and the bounds are passed
        // as bound values.
        sub.setRecordSource(QStringLiteral("SELECT * FROM ") + table + where +
                                QStringLiteral(" ORDER BY DFechaInicio, THoraInicio"),
                            {in.serial, from, to});
        // The subreport's Detail section is required, because it takes the detail rules.
        Section* detail = sub.section(QStringLiteral("Detail"));
        if (!detail)
            throw Failure{tr(u"Falta el campo %1 en el informe %2").arg(QStringLiteral("Detail"), sub.name)};
        detail->setDetailRules(buildDetailRules());
        fillCommonFields(*r, totals, lista, in.textoUsuario);
        if (in.sessions) {
            const Label labels[] = {
                {"LabelPasadas", 149, true},        {"LabelPasadas1", 137, true},    {"LabelPasadas2", 138, true},
                {"LabelSensorInactivo", 139, false}, {"LabelDesconexiones", 153, true},
                {"LabelTiempoAtenuacion", 80, true}, {"LabelSesion", 100, true},      {"LabelLDE", 102, true},
                {"LabelLDR", 103, true},            {"LabelLNE", 104, true},         {"LabelLNR", 105, true},
                {"LabelNoche", 99, true},           {"LabelLimiteLFmax", 36, false}};
            setLabels(sub, labels);
        } else {
            const Label labels[] = {
                {"LabelEmision", 147, true},        {"LabelRecepcion", 148, true},
                {"LabelPasadas", 149, true},        {"LabelReprogramacion", 150, true},
                {"LabelLineaInsuficiente", 151, true}, {"LabelENA", 152, true},
                {"LabelPasadas1", 137, true},       {"LabelPasadas2", 138, true},
                {"LabelSensorInactivo", 139, false}, {"LabelDesconexiones", 153, true},
                {"LabelDNA", 154, true},            {"LabelLimite1", 36, false},     {"LabelLimite2", 36, false},
                {"LabelLimiteLFmax", 36, false}};
            setLabels(sub, labels);
            // Both action-type captions use the one translated text.
            const QString actionType = GetS(QStringLiteral("Tipo de actuación"));
            setText(sub, QStringLiteral("LabelTipoActuacion1"), actionType);
            setText(sub, QStringLiteral("LabelTipoActuacion2"), actionType);
        }
        // Ids 156 and 146 head the session and interval listings.
        const Label heading = in.sessions ? Label{"TRegistrosSesion", 156, true} : Label{"TIntervalosLeq", 146, true};
        fillSheet(*r, *row, leadingNumber(column(*row, "TVersion").toString()), &heading);
        job.report = std::move(r);
    } catch (const Failure& f) {
        job.error = f.error;
    }
    return job;
}

} // namespace nbx::reports
