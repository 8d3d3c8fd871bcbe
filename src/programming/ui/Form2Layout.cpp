// Form2's controls and their layout: the header, the nine tab pages and the window.
#include "programming/ui/Form2.h"

#include "common/ui/DateBox.h"
#include "common/ui/WidgetMakers.h"
#include "localisation/Strings.h"
#include "localisation/ui/TranslateForm.h"
#include "programming/ui/IntervalGrid.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

namespace nbx {

namespace {

QLineEdit* makeEdit(const QString& name, QWidget* parent, const QString& pattern = QString(), int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (!pattern.isEmpty())
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

QRadioButton* makeOption(const QString& name, const QString& text, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

// The weekday boxes, Monday first, with their historical names and day labels.
struct WeekdayRow {
    Weekday day;
    const char* name;
    long labelId;
};
constexpr WeekdayRow kWeekdays[7] = {{Lunes, "Lunes", 70},         {Martes, "Martes", 71},   {Miercoles, "Miercoles", 72},
                                     {Jueves, "Jueves", 73},       {Viernes, "Viernes", 74}, {Sabado, "Sabado", 75},
                                     {Domingo, "Domingo", 76}};

const char* const kOctaveLabels[9] = {"Octava 31.5Hz: ", "Octava 63Hz: ", "Octava 125Hz: ", "Octava 250Hz: ", "Octava 500Hz: ",
                                      "Octava 1kHz: ",   "Octava 2kHz: ",  "Octava 4kHz: ",   "Octava 8kHz: "};

// A page of one value: its label, its box and its unit (none when `unit` is empty).
QWidget* oneValuePage(QLineEdit*& edit, const QString& name, const QString& pattern, const QString& labelName,
                      const QString& label, const QString& unitName = QString(), const QString& unit = QString())
{
    auto* page = new QWidget;
    edit = makeEdit(name, page, pattern, 70);
    auto* g = new QGridLayout(page);
    g->addWidget(makeLabel(labelName, label, page, edit), 0, 0);
    g->addWidget(edit, 0, 1);
    if (!unit.isEmpty())
        g->addWidget(makeLabel(unitName, unit, page), 0, 2);
    g->setColumnStretch(3, 1);
    g->setRowStretch(1, 1);
    return page;
}

} // namespace

void Form2::buildHeader()
{
    // The serial number and version boxes are read-only and have no validator; they only show
    // values.
    MaskNumeroSerie = makeEdit(QStringLiteral("MaskNumeroSerie"), this, QString(), 90);
    MaskNumeroSerie->setReadOnly(true);
    MaskVersion = makeEdit(QStringLiteral("MaskVersion"), this, QString(), 60);
    MaskVersion->setReadOnly(true);

    // The date is typed whole and its rule reads it when the box is left, as the other boxes'
    // rules do; the arrow opens a calendar to pick it from.
    auto* fecha = new DateBox(DateBox::Kind::Date, QStringLiteral("MaskFecha"), this);
    fecha->setFixedWidth(110);
    fecha->addCalendarArrow();
    connect(fecha, &DateBox::calendarRequested, this, &Form2::showCalendar);
    MaskFecha = fecha;

    MaskContacto = makeEdit(QStringLiteral("MaskContacto"), this);
    MaskLocal = makeEdit(QStringLiteral("MaskLocal"), this);
    MaskDireccion = makeEdit(QStringLiteral("MaskDireccion"), this);
    MaskPoblacion = makeEdit(QStringLiteral("MaskPoblacion"), this);
    MaskTelefono = makeEdit(QStringLiteral("MaskTelefono"), this);
    // Four text boxes share the 30-character cap; the telephone box gets 15 instead.
    for (QLineEdit* e : {MaskContacto, MaskLocal, MaskDireccion, MaskPoblacion})
        e->setMaxLength(30);
    MaskTelefono->setMaxLength(15);

    TextNota = new QPlainTextEdit(this);
    TextNota->setObjectName(QStringLiteral("TextNota"));
    // With this setting, Tab moves the focus on to the next field instead of typing a tab
    // character into the notes.
    TextNota->setTabChangesFocus(true);
    TextNota->setMinimumHeight(54);

    // The model must already exist when this runs. setModel sizes the grid's columns and fixes its
    // width, and layoutWindow later reads those column widths to place the headings.
    TDBGrid1 = new IntervalGridView(this);
    TDBGrid1->setObjectName(QStringLiteral("TDBGrid1"));
    TDBGrid1->setModel(model_);
    // The grid's accessible name is taken from the caption of the group box that holds it.
    setAccessibleParts(TDBGrid1, {QStringLiteral("INTERVALOS INHABILES")});
}

void Form2::buildTabs()
{
    // The pages are made without a parent. addTab reparents each one to SSTab2, which then owns
    // it.
    SSTab2 = new QTabWidget(this);
    SSTab2->setObjectName(QStringLiteral("SSTab2"));
    // Every page caption stays readable: the window is as wide as the tab row.
    SSTab2->setUsesScrollButtons(false);

    // Built in the order of the pages, which is the order the focus goes through their fields.
    const QList<QPair<QWidget*, QString>> pages{
        {buildClockPage(), QStringLiteral("Reloj")},
        {buildSessionPage(), QStringLiteral("Horarios sesion")},
        {buildLimitsPage(), QStringLiteral("Normativa")},
        {buildActionPage(), QStringLiteral("Tipo de actuación")},
        {buildAttenuationPage(), QStringLiteral("Tiempo atenuación")},
        {buildOctavePage(), QStringLiteral("Aislamiento acústico")},
        {oneValuePage(MaskMFast, QStringLiteral("MaskMFast"), QStringLiteral("\\d{0,3}"), QStringLiteral("LabelMFast"),
                      QStringLiteral("Límite LFmax:"), QStringLiteral("LabelDbaMFast"), QStringLiteral("dBA")),
         QStringLiteral("LFmax")},
        {oneValuePage(MaskTLeq, QStringLiteral("MaskTLeq"), QStringLiteral("\\d{0,3}"), QStringLiteral("LabelTLeq"),
                      QStringLiteral("Tiempo de Leq:"), QStringLiteral("LabelMinTLeq"), QStringLiteral("min")),
         QStringLiteral("Tiempo de Leq")},
        // Rings go into a byte: 0 to 255.
        {oneValuePage(MaskRings, QStringLiteral("MaskRings"), QStringLiteral("|25[0-5]|2[0-4]\\d|1\\d\\d|\\d\\d?"),
                      QStringLiteral("LabelRings"), QStringLiteral("Rings antes de que el modem decuelgue:")),
         QStringLiteral("Parámetros módem")},
    };
    // The braced list evaluates its elements from left to right, so the build functions run in
    // page order. For the Rings box, the first empty alternative lets the box be cleared. "255"
    // matches 25[0-5] and "249" matches 2[0-4]\d, while "256" is refused because no text can
    // complete it.
    for (const auto& [page, caption] : pages)
        SSTab2->addTab(page, caption);
}

// On the clock page, the date and time boxes are display only. Only the daylight-saving check box
// takes input.
QWidget* Form2::buildClockPage()
{
    auto* reloj = new QWidget;
    TextFecha = makeEdit(QStringLiteral("TextFecha"), reloj, QString(), 100);
    TextHora = makeEdit(QStringLiteral("TextHora"), reloj, QString(), 100);
    TextFecha->setReadOnly(true);
    TextHora->setReadOnly(true);
    // NoFocus makes Tab skip the two read-only boxes and go straight to the check box.
    TextFecha->setFocusPolicy(Qt::NoFocus);
    TextHora->setFocusPolicy(Qt::NoFocus);
    CheckCambioHora = new QCheckBox(
        QStringLiteral("(Cambiar la hora automáticamente según el horario de verano)"), reloj);
    CheckCambioHora->setObjectName(QStringLiteral("CheckCambioHora"));
    auto* g = new QGridLayout(reloj);
    g->addWidget(makeLabel(QStringLiteral("LabelRelojFecha"), QStringLiteral("Fecha:"), reloj, TextFecha), 0, 0);
    g->addWidget(TextFecha, 0, 1);
    g->addWidget(makeLabel(QStringLiteral("LabelRelojHora"), QStringLiteral("Hora:"), reloj, TextHora), 1, 0);
    g->addWidget(TextHora, 1, 1);
    // The check box spans columns 0 to 2. Column 2 and row 3 stretch, so everything stays in the
    // top left corner.
    g->addWidget(CheckCambioHora, 2, 0, 1, 3);
    g->setColumnStretch(2, 1);
    g->setRowStretch(3, 1);
    return reloj;
}

// Session hours, Monday first; edited through the weekly editor only.
QWidget* Form2::buildSessionPage()
{
    auto* horarios = new QWidget;
    auto* g = new QGridLayout(horarios);
    // The heading lambda writes centred labels into row 0 of the session grid at the column it is
    // given.
    auto heading = [horarios, g](const QString& name, const QString& text, int col) {
        QLabel* l = makeLabel(name, text, horarios);
        l->setAlignment(Qt::AlignCenter);
        g->addWidget(l, 0, col);
    };
    // These headings sit over the left half of the days, in columns 1 and 2. Their twins in
    // columns 5 and 6 sit over the right half.
    heading(QStringLiteral("LabelHorarioInicio"), QStringLiteral("Inicio"), 1);
    heading(QStringLiteral("LabelHorarioFin"), QStringLiteral("Fin"), 2);
    for (int i = 0; i < 7; ++i) {
        const WeekdayRow& w = kWeekdays[i];
        // The day's name builds every object name for its row, for example "MaskLunesIni",
        // "MaskLunesFi" and "LabelHorarioLunes".
        const QString day = QString::fromLatin1(w.name);
        QLineEdit* ini = makeEdit(QStringLiteral("Mask%1Ini").arg(day), horarios, QString(), 70);
        QLineEdit* fi = makeEdit(QStringLiteral("Mask%1Fi").arg(day), horarios, QString(), 70);
        // Both boxes are read-only, so the hours can only change through code that writes into
        // them.
        for (QLineEdit* e : {ini, fi}) {
            e->setReadOnly(true);
            e->setAlignment(Qt::AlignCenter);
        }
        // The label text comes from GetNativeString using the row's labelId, with an empty
        // fallback.
        QLabel* l = makeLabel(QStringLiteral("LabelHorario%1").arg(day), GetNativeString(w.labelId, QString()),
                              horarios, ini);
        // Each box is named for screen readers by its day label plus its column heading, so the
        // boxes can be told apart without looking at the grid.
        setAccessibleParts(ini, {l->text(), QStringLiteral("Inicio")});
        setAccessibleParts(fi, {l->text(), QStringLiteral("Fin")});
        // Two columns of days keep the page short.
        const int row = 1 + (i < 4 ? i : i - 4);
        const int col = i < 4 ? 0 : 4;
        g->addWidget(l, row, col);
        g->addWidget(ini, row, col + 1);
        g->addWidget(fi, row, col + 2);
        // weekdayIni and weekdayFi are indexed by the Weekday value, not by the loop position.
        // Code that looks boxes up by day therefore does not depend on the table's order.
        weekdayIni[w.day] = ini;
        weekdayFi[w.day] = fi;
    }
    heading(QStringLiteral("LabelHorarioInicio2"), QStringLiteral("Inicio"), 5);
    heading(QStringLiteral("LabelHorarioFin2"), QStringLiteral("Fin"), 6);
    // Column 3 stays empty as a gap of at least 30 px between the two halves of days.
    g->setColumnMinimumWidth(3, 30);
    g->setColumnStretch(7, 1);
    g->setRowStretch(5, 1);
    return horarios;
}

// Day and night limits.
QWidget* Form2::buildLimitsPage()
{
    auto* normativa = new QWidget;
    // timePattern accepts up to two digits, an optional colon, then up to two digits. "22:00",
    // "2200" and "" all pass.
    const QString timePattern = QStringLiteral("\\d{0,2}:?\\d{0,2}");
    const QString levelPattern = QStringLiteral("\\d{0,3}");
    MaskEmpiezaDia = makeEdit(QStringLiteral("MaskEmpiezaDia"), normativa, QString(), 70);
    MaskTerminaDia = makeEdit(QStringLiteral("MaskTerminaDia"), normativa, QString(), 70);
    // The day's start and end are read-only here. Only the night's times and the four limits can
    // be typed into.
    MaskEmpiezaDia->setReadOnly(true);
    MaskTerminaDia->setReadOnly(true);
    MaskDiaLocal = makeEdit(QStringLiteral("MaskDiaLocal"), normativa, levelPattern, 70);
    MaskDiaVei = makeEdit(QStringLiteral("MaskDiaVei"), normativa, levelPattern, 70);
    MaskEmpiezaNoche = makeEdit(QStringLiteral("MaskEmpiezaNoche"), normativa, timePattern, 70);
    MaskTerminaNoche = makeEdit(QStringLiteral("MaskTerminaNoche"), normativa, timePattern, 70);
    MaskNitLocal = makeEdit(QStringLiteral("MaskNitLocal"), normativa, levelPattern, 70);
    MaskNitVei = makeEdit(QStringLiteral("MaskNitVei"), normativa, levelPattern, 70);
    auto* g = new QGridLayout(normativa);
    g->addWidget(makeLabel(QStringLiteral("LabelEmpieza"), QStringLiteral("Empieza"), normativa), 0, 1);
    g->addWidget(makeLabel(QStringLiteral("LabelTermina"), QStringLiteral("Termina"), normativa), 0, 2);
    g->addWidget(makeLabel(QStringLiteral("LabelLimiteLocal"), QStringLiteral("Límite (emisión)"), normativa), 0, 3);
    g->addWidget(makeLabel(QStringLiteral("LabelLimiteVei"), QStringLiteral("Límite (recepción)"), normativa), 0, 4);
    QLabel* dia = makeLabel(QStringLiteral("LabelDia"), QStringLiteral("Día"), normativa, MaskEmpiezaDia);
    QLabel* noche = makeLabel(QStringLiteral("LabelNoche"), QStringLiteral("Noche"), normativa, MaskEmpiezaNoche);
    g->addWidget(dia, 1, 0);
    g->addWidget(noche, 2, 0);
    // Both lists follow the order of heads, so position c gives the box its grid column (c + 1)
    // and its accessible heading.
    const QList<QLineEdit*> diaRow{MaskEmpiezaDia, MaskTerminaDia, MaskDiaLocal, MaskDiaVei};
    const QList<QLineEdit*> nocheRow{MaskEmpiezaNoche, MaskTerminaNoche, MaskNitLocal, MaskNitVei};
    const QStringList heads{QStringLiteral("Empieza"), QStringLiteral("Termina"), QStringLiteral("Límite (emisión)"),
                            QStringLiteral("Límite (recepción)")};
    for (int c = 0; c < 4; ++c) {
        g->addWidget(diaRow[c], 1, c + 1);
        g->addWidget(nocheRow[c], 2, c + 1);
        setAccessibleParts(diaRow[c], {QStringLiteral("Día"), heads[c]});
        setAccessibleParts(nocheRow[c], {QStringLiteral("Noche"), heads[c]});
    }
    // The unit label sits only in the day row, at column 5, just right of the limits.
    g->addWidget(makeLabel(QStringLiteral("LabelDbaNormativa"), QStringLiteral("dBA"), normativa), 1, 5);
    g->setColumnStretch(6, 1);
    g->setRowStretch(3, 1);
    return normativa;
}

// The action type of the emission and of the reception, and the CMI box.
QWidget* Form2::buildActionPage()
{
    auto* actuacion = new QWidget;
    // Radio buttons are auto-exclusive among siblings. The emission options, which share this
    // group box, form one choice, and the reception options form another.
    auto* emision = new QGroupBox(QStringLiteral("Actuación (emisión):"), actuacion);
    emision->setObjectName(QStringLiteral("FrameEmision"));
    OptionLocalLeq125 = makeOption(QStringLiteral("OptionLocalLeq125"), QStringLiteral("Leq 125 ms"), emision);
    OptionLocalLeq1s = makeOption(QStringLiteral("OptionLocalLeq1s"), QStringLiteral("Leq (s):"), emision);
    // The seconds box takes at most two digits and sits beside the "Leq (s):" option.
    MaskTempsActLoc = makeEdit(QStringLiteral("MaskTempsActLoc"), emision, QStringLiteral("\\d{0,2}"), 50);
    setAccessibleParts(MaskTempsActLoc, {QStringLiteral("Actuación (emisión):"), QStringLiteral("Leq (s):")});
    {
        auto* g = new QGridLayout(emision);
        g->addWidget(OptionLocalLeq125, 0, 0);
        g->addWidget(OptionLocalLeq1s, 1, 0);
        g->addWidget(MaskTempsActLoc, 1, 1);
        g->setColumnStretch(2, 1);
        g->setRowStretch(3, 1);
    }
    auto* recepcion = new QGroupBox(QStringLiteral("Actuación (recepción):"), actuacion);
    recepcion->setObjectName(QStringLiteral("FrameRecepcion"));
    OptionVeiNo = makeOption(QStringLiteral("OptionVeiNo"), QStringLiteral("No actúa"), recepcion);
    OptionVeiLeq125 = makeOption(QStringLiteral("OptionVeiLeq125"), QStringLiteral("Leq 125 ms"), recepcion);
    OptionVeiLeq1s = makeOption(QStringLiteral("OptionVeiLeq1s"), QStringLiteral("Leq (s):"), recepcion);
    MaskTempsActVei = makeEdit(QStringLiteral("MaskTempsActVei"), recepcion, QStringLiteral("\\d{0,2}"), 50);
    setAccessibleParts(MaskTempsActVei, {QStringLiteral("Actuación (recepción):"), QStringLiteral("Leq (s):")});
    {
        auto* g = new QGridLayout(recepcion);
        g->addWidget(OptionVeiNo, 0, 0);
        g->addWidget(OptionVeiLeq125, 1, 0);
        g->addWidget(OptionVeiLeq1s, 2, 0);
        g->addWidget(MaskTempsActVei, 2, 1);
        g->setColumnStretch(2, 1);
    }
    // The CMI check box and its icon start hidden. Hidden widgets take no space in a layout, so
    // their row stays empty until something shows them.
    CheckApliCorrecioGlobal = new QCheckBox(QStringLiteral("Aplicar corrección global (CMI)"), actuacion);
    CheckApliCorrecioGlobal->setObjectName(QStringLiteral("CheckApliCorrecioGlobal"));
    Picture2 = new QLabel(actuacion);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    // The icon is the current style's information icon, drawn at 20 by 20 pixels.
    Picture2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
    CheckApliCorrecioGlobal->setVisible(false);
    Picture2->setVisible(false);
    auto* v = new QVBoxLayout(actuacion);
    auto* h = new QHBoxLayout;
    h->addWidget(emision);
    h->addWidget(recepcion);
    v->addLayout(h);
    auto* cmi = new QHBoxLayout;
    cmi->addWidget(Picture2);
    cmi->addWidget(CheckApliCorrecioGlobal);
    cmi->addStretch(1);
    v->addLayout(cmi);
    v->addStretch(1);
    return actuacion;
}

QWidget* Form2::buildAttenuationPage()
{
    auto* atenuacion = new QWidget;
    // The attenuation time takes up to five digits. The note below explains what the value 0
    // means.
    MaskTiempoAtenuacion = makeEdit(QStringLiteral("MaskTiempoAtenuacion"), atenuacion, QStringLiteral("\\d{0,5}"), 70);
    auto* g = new QGridLayout(atenuacion);
    g->addWidget(makeLabel(QStringLiteral("LabelAtenuacion"), QStringLiteral("Tiempo atenuación (s):"), atenuacion,
                           MaskTiempoAtenuacion), 0, 0);
    g->addWidget(MaskTiempoAtenuacion, 0, 1);
    g->addWidget(makeLabel(QStringLiteral("LabelSinAtenuacion"), QStringLiteral("0 - Sin atenuación de 60dB"),
                           atenuacion), 1, 0, 1, 3);
    g->setColumnStretch(2, 1);
    g->setRowStretch(2, 1);
    return atenuacion;
}

// Octave-band corrections, three columns.
QWidget* Form2::buildOctavePage()
{
    auto* aislamiento = new QWidget;
    auto* g = new QGridLayout(aislamiento);
    for (int m = 0; m < 9; ++m) {
        QLineEdit* e = makeEdit(QStringLiteral("MaskOctava%1").arg(m + 1), aislamiento, QString(), 70);
        // The validator allows -999.9 to 999.9 with one decimal. StandardNotation refuses
        // exponents such as "1e2".
        auto* v = new QDoubleValidator(-999.9, 999.9, 1, aislamiento);
        v->setNotation(QDoubleValidator::StandardNotation);
        // This replaces the empty validator slot left by makeEdit, so the double validator is the
        // only rule on the box.
        e->setValidator(v);
        MaskOctava[m] = e;
        // For m = 4 (1kHz), the row is 4 % 3 = 1 and the column is (4 / 3) * 3 = 3. The label goes
        // in column 3 and the box in column 4. Bands fill each column from top to bottom.
        const int row = m % 3;
        const int col = (m / 3) * 3;
        g->addWidget(makeLabel(QStringLiteral("LabelOctava%1").arg(m + 1), QString::fromUtf8(kOctaveLabels[m]),
                               aislamiento, e), row, col);
        g->addWidget(e, row, col + 1);
    }
    g->addWidget(makeLabel(QStringLiteral("LabelDbOctavas"), QStringLiteral("dB"), aislamiento), 0, 9);
    // Columns 2 and 5 stay empty as 16 px gaps between the three label and box pairs.
    g->setColumnMinimumWidth(2, 16);
    g->setColumnMinimumWidth(5, 16);
    g->setColumnStretch(10, 1);
    g->setRowStretch(3, 1);
    return aislamiento;
}

// This arranges the header, the interval grid, the tabs, SSPanel2 and both rows of buttons. Every
// one of them must already exist, so this runs after buildHeader, buildTabs and the creation of
// the buttons and panel.
void Form2::layoutWindow()
{
    auto* header = new QGridLayout;
    // Row 0 holds the serial number in columns 0 and 1, with version and date side by side in
    // column 2.
    header->addWidget(makeLabel(QStringLiteral("LabelNumeroSerie"), QStringLiteral("N. Serie:"), this, MaskNumeroSerie), 0, 0);
    header->addWidget(MaskNumeroSerie, 0, 1);
    auto* versionFecha = new QHBoxLayout;
    versionFecha->addWidget(makeLabel(QStringLiteral("LabelVersion"), QStringLiteral("Versión:"), this, MaskVersion));
    versionFecha->addWidget(MaskVersion);
    versionFecha->addSpacing(12);
    versionFecha->addWidget(makeLabel(QStringLiteral("LabelFecha"), QStringLiteral("Fecha:"), this, MaskFecha));
    versionFecha->addWidget(MaskFecha);
    versionFecha->addStretch(1);
    header->addLayout(versionFecha, 0, 2);
    const QList<std::tuple<QString, QString, QWidget*>> rows{
        {QStringLiteral("LabelContacto"), QStringLiteral("Contacto:"), MaskContacto},
        {QStringLiteral("LabelLocal"), QStringLiteral("Local:"), MaskLocal},
        {QStringLiteral("LabelDireccion"), QStringLiteral("Dirección:"), MaskDireccion},
        {QStringLiteral("LabelPoblacion"), QStringLiteral("Población:"), MaskPoblacion},
        {QStringLiteral("LabelTelefono"), QStringLiteral("Teléfono:"), MaskTelefono},
        {QStringLiteral("LabelNota"), QStringLiteral("Notas:"), TextNota},
    };
    // The contact rows start at 1 because row 0 is taken by the serial, version and date line.
    int r = 1;
    for (const auto& [name, text, w] : rows) {
        QLabel* l = makeLabel(name, text, this, w);
        // The notes box is several lines tall, so its label sits at the top rather than centred
        // beside it.
        if (w == TextNota)
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        header->addWidget(l, r, 0);
        // Each field spans columns 1 and 2, lining up under both the serial box and the version
        // and date row.
        header->addWidget(w, r, 1, 1, 2);
        ++r;
    }
    header->setColumnStretch(2, 1);
    // After the loop, r is 7, so row 6 stretches. That is the notes row, which takes any spare
    // height in the header.
    header->setRowStretch(r - 1, 1);

    auto* frame = new QGroupBox(QStringLiteral("INTERVALOS INHABILES"), this);
    frame->setObjectName(QStringLiteral("FrameIntervalos"));
    auto* headings = new QHBoxLayout;
    auto* empieza = makeLabel(QStringLiteral("LabelEmpiezaIntervalo"), QStringLiteral("Empieza:"), frame);
    auto* termina = makeLabel(QStringLiteral("LabelTerminaIntervalo"), QStringLiteral("Termina:"), frame);
    empieza->setAlignment(Qt::AlignCenter);
    termina->setAlignment(Qt::AlignCenter);
    // The two headings stand over the start and the end columns of the grid.
    headings->setSpacing(0);
    // The spacing skips the number column and the frame, so "Empieza:" starts over the first date
    // column. The widths are those set by the grid's setModel.
    headings->addSpacing(TDBGrid1->columnWidth(0) + TDBGrid1->frameWidth());
    // Each heading is exactly as wide as the date and time columns under it: start is columns 1
    // and 2, end is columns 3 and 4.
    empieza->setFixedWidth(TDBGrid1->columnWidth(1) + TDBGrid1->columnWidth(2));
    termina->setFixedWidth(TDBGrid1->columnWidth(3) + TDBGrid1->columnWidth(4));
    headings->addWidget(empieza);
    headings->addWidget(termina);
    headings->addStretch(1);
    auto* fl = new QVBoxLayout(frame);
    fl->addLayout(headings);
    fl->addWidget(TDBGrid1, 1);
    // The minimum height fits the column header, six rows and both frame edges. Any further rows
    // are reached by scrolling.
    TDBGrid1->setMinimumHeight(TDBGrid1->horizontalHeader()->sizeHint().height()
                               + 6 * TDBGrid1->verticalHeader()->defaultSectionSize() + 2 * TDBGrid1->frameWidth());

    auto* top = new QHBoxLayout;
    // Only the header stretches sideways. The interval frame keeps the grid's fixed width.
    top->addLayout(header, 1);
    top->addWidget(frame);

    auto* deviceRow = new QHBoxLayout;
    // The device buttons and the sheet buttons each form one row, in the order listed. These loops
    // only place the buttons.
    for (QPushButton* b : {SSCommandRecibir, SSCommandTransmitir, SSCommandBorrat, CommandCanviClau, SSCommandTest,
                           SSCommandRealTime, SSCommandCalibracio, SSCommandSonometro})
        deviceRow->addWidget(b);
    auto* sheetRow = new QHBoxLayout;
    for (QPushButton* b : {SSCommandAnterior, SSCommandSiguiente, SSCommandBuscar, SSCommandGrabar, SSCommandBorrar,
                           SSCommandImprimir, SSCommandIncidencias, SSCommandHelp, SSCommandExit})
        sheetRow->addWidget(b);

    auto* main = new QVBoxLayout(this);
    // The top part has stretch 1, so extra window height goes to the header and the grid, not to
    // the tabs or the buttons.
    main->addLayout(top, 1);
    main->addWidget(SSTab2);
    main->addWidget(SSPanel2);
    main->addLayout(deviceRow);
    main->addLayout(sheetRow);
}

} // namespace nbx
