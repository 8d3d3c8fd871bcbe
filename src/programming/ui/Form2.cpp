/*
 * Runs the programming sheet window: it builds the buttons, routes every button click through the
 * pending-edit guard, and copies values between the controls and a SheetValues, with showSheet()
 * filling the controls and sheet() reading them back. Loading, navigation, saving and deletion go
 * through repo_ and the nbx:: sheet functions, and cursor_ records which stored sheet navigation
 * starts from. Device operations run in ProgrammingExchange, which reaches the window only through
 * the Form2ExchangeWindow adapter. A click in a weekday box opens the weekly editor through the
 * Form2WeekSheet adapter. The shared programmingState().fichaModificada flag is set by edits and
 * cleared by load and saving, and the constructor must run before load(), which chooses the first
 * sheet shown.
 */
#include "programming/ui/Form2.h"

#include "common/AppState.h"
#include "common/Prompter.h"
#include "common/QuitSignals.h"
#include "common/ui/Help.h"
#include "common/ui/WidgetMakers.h"
#include "link/Link.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"
#include "localisation/ui/TranslateForm.h"
#include "programming/Exchange.h"
#include "programming/FieldRules.h"
#include "programming/SavePrompt.h"
#include "programming/SheetText.h"
#include "programming/ui/Form13.h"
#include "programming/ui/Form14.h"
#include "programming/ui/Form3.h"
#include "programming/ui/Form10.h"
#include "programming/ui/IntervalGrid.h"
#include "programming/ui/PendingEditGuard.h"

#include <algorithm>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <utility>

namespace nbx {

namespace {

// The records-window opener, if one is installed; buildButtons enables Incidencias from whether
// one is present, and the click handler reads it again before calling it.
HookSlot<std::function<void()>> g_recordsOpener;

// A function-local static, so the slot exists on first use from either setPrintHandler or
// buildButtons.
HookSlot<std::function<void(Form2&)>>& printHandler()
{
    static HookSlot<std::function<void(Form2&)>> handler;
    return handler;
}

// The dates a two-digit year stands for: below 50 is 20yy, otherwise 19yy.
const QDate kFirstDate(1950, 1, 1);
// Used both by showSheet, which blanks a date outside the range, and by the calendar's selectable
// range.
const QDate kLastDate(2049, 12, 31);

// Every sheet button is made through this helper, so all of them share the same last argument.
QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent)
{
    return nbx::makeButton(name, text, parent, 32);
}

// Chooses one option of a group, or none (nullptr).
void chooseOption(const QList<QRadioButton*>& group, QRadioButton* chosen)
{
    // While auto-exclusive is on, Qt does not let the checked button of a group be unchecked, so
    // choosing none (nullptr) would leave the old option checked; exclusivity is switched off for
    // the change and restored afterwards.
    for (QRadioButton* r : group)
        r->setAutoExclusive(false);
    for (QRadioButton* r : group)
        r->setChecked(r == chosen);
    for (QRadioButton* r : group)
        r->setAutoExclusive(true);
}

// Only the listed codes map to other locales; any other code, zero included, gives Spanish
// (Spain). This is used only for the calendar's day and month names.
QLocale localeForLanguage(int codigoIdioma)
{
    switch (codigoIdioma) {
    case 2000: return QLocale(QLocale::Catalan, QLocale::Spain);
    case 3000: return QLocale(QLocale::English, QLocale::UnitedKingdom);
    case 4000: return QLocale(QLocale::German, QLocale::Germany);
    case 5000: return QLocale(QLocale::French, QLocale::France);
    case 6000: return QLocale(QLocale::Italian, QLocale::Italy);
    case 7000: return QLocale(QLocale::Portuguese, QLocale::Portugal);
    default: return QLocale(QLocale::Spanish, QLocale::Spain);
    }
}

// Restores a button's pointer when the scope ends.
class ButtonBusy {
public:
    // The QPointer lets the destructor skip unsetCursor if the button was deleted while the scope
    // ran.
    explicit ButtonBusy(QWidget* w) : w_(w) { w_->setCursor(Qt::WaitCursor); }
    ~ButtonBusy()
    {
        if (w_)
            w_->unsetCursor();
    }
    ButtonBusy(const ButtonBusy&) = delete;
    ButtonBusy& operator=(const ButtonBusy&) = delete;

private:
    QPointer<QWidget> w_;
};

class OverrideCursor {
public:
    // Sets the application-wide wait cursor; the destructor restores it on every return path of
    // the scope, including the early returns in SSCommandBorrar_Click.
    OverrideCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

} // namespace

// The sheet as the device operations see it.
class Form2ExchangeWindow : public ExchangeWindow {
public:
    // The adapter ProgrammingExchange works through to read and show the sheet, its modified flag
    // and its busy state.
    explicit Form2ExchangeWindow(Form2& form) : form_(form) {}
    SheetValues sheetValues() const override { return form_.sheet(); }
    void showSheetValues(const SheetValues& values) override { form_.showSheet(values); }
    bool isModified() const override { return programmingState().fichaModificada; }
    void setModified(bool modified) override { programmingState().fichaModificada = modified; }
    // CanviaEstatBotons toggles, so it is called only when the request differs from the current
    // state. Enabling while the buttons are held restores them, and disabling while they are free
    // holds them. A request that matches the current state does nothing.
    void setSheetButtonsEnabled(bool enabled) override
    {
        if (enabled == form_.sheetButtonsHeld())
            form_.CanviaEstatBotons();
    }
    void setBusyDisplay(bool on) override { form_.SSPanel2->setVisible(on); }
    // Calls must come in pairs: each override pushes a cursor onto Qt's stack, and each restore
    // pops one.
    void setWaitCursor(bool on) override
    {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    bool hasStoredSheet(qint32 serial, DbError* error) override { return form_.repository().exists(serial, error); }
    bool loadStoredSheet(qint32 serial) override { return form_.CarregaProgramacio(serial); }
    bool saveSheet() override { return form_.GrabaProgramacio(); }

private:
    Form2& form_;
};

namespace {

// The sheet as the weekly editor sees it: the weekday boxes, Monday first, and the night.
class Form2WeekSheet : public WeekSheet {
public:
    // Converts between the editor's Monday-first days and the sheet's Sunday-0 arrays. Texts are
    // interleaved per day, with the start at 2d and the end at 2d+1; Monday (d = 0) uses t[0] and
    // t[1], and Sunday (d = 6) uses t[12] and t[13].
    explicit Form2WeekSheet(Form2& f) : f_(f) {}
    WeekTexts weekTexts() const override
    {
        WeekTexts t;
        for (int d = 0; d < 7; ++d) {
            t[2 * d] = f_.weekdayIni[weekdayOfMondayFirst(d)]->text();
            t[2 * d + 1] = f_.weekdayFi[weekdayOfMondayFirst(d)]->text();
        }
        return t;
    }
    void setWeekTexts(const WeekTexts& t) override
    {
        for (int d = 0; d < 7; ++d) {
            f_.weekdayIni[weekdayOfMondayFirst(d)]->setText(t[2 * d]);
            f_.weekdayFi[weekdayOfMondayFirst(d)]->setText(t[2 * d + 1]);
        }
    }
    QString nightStart() const override { return f_.MaskEmpiezaNoche->text(); }
    QString nightEnd() const override { return f_.MaskTerminaNoche->text(); }
    // Sets only the flag; the boxes already hold the new texts from setWeekTexts.
    void setModified() override { programmingState().fichaModificada = true; }

private:
    Form2& f_;
};

} // namespace

// The controls must exist before wire() connects them. exchange_ is declared after
// exchangeWindow_, so it is destroyed first and never outlives the adapter it holds a reference
// to.
Form2::Form2(QWidget* parent)
    : QWidget(parent)
    , repo_()
    , model_(new IntervalModel(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString::fromLatin1(kAppTitle));

    buildHeader();
    buildTabs();
    buildButtons();
    layoutWindow();
    wire();

    // The clock boxes are refreshed once a second from construction on, before load() shows any
    // sheet.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    Timer1->start();

    exchangeWindow_ = std::make_unique<Form2ExchangeWindow>(*this);
    exchange_ = std::make_unique<ProgrammingExchange>(*exchangeWindow_);
}

Form2::~Form2() = default;

// The pending edit has already been taken by the click wrapper in wire(), so the exchange reads
// the values the sheet shows.
void Form2::SSCommandRecibir_Click() { exchange_->Recibir(); }
void Form2::SSCommandTransmitir_Click() { exchange_->Transmitir(); }
void Form2::SSCommandBorrat_Click() { exchange_->Borrat(); }
void Form2::CommandCanviClau_Click() { exchange_->CanviClau(); }
void Form2::SSCommandTest_Click() { exchange_->Test(); }

void Form2::SSCommandRealTime_Click()
{
    // Modal: the window lives on the stack until exec returns, and the sheet gets no input
    // meanwhile.
    Form3 window(this);
    window.exec();
}

void Form2::SSCommandCalibracio_Click()
{
    Form13 window(this);
    window.exec();
}

void Form2::SSCommandSonometro_Click()
{
    Form14 window(this);
    window.exec();
}

QString Form2::shownSerial() const { return MaskNumeroSerie->text(); }
QString Form2::shownTelephone() const { return MaskTelefono->text(); }

// The texts are the designed Spanish ones; load() translates them through TranslateForm.
void Form2::buildButtons()
{
    SSCommandAnterior = makeButton(QStringLiteral("SSCommandAnterior"), QStringLiteral("Anterior"), this);
    SSCommandSiguiente = makeButton(QStringLiteral("SSCommandSiguiente"), QStringLiteral("Siguiente"), this);
    SSCommandBuscar = makeButton(QStringLiteral("SSCommandBuscar"), QStringLiteral("Buscar"), this);
    SSCommandGrabar = makeButton(QStringLiteral("SSCommandGrabar"), QStringLiteral("Grabar"), this);
    SSCommandBorrar = makeButton(QStringLiteral("SSCommandBorrar"), QStringLiteral("Borrar"), this);
    SSCommandImprimir = makeButton(QStringLiteral("SSCommandImprimir"), QStringLiteral("Imprimir"), this);
    SSCommandIncidencias = makeButton(QStringLiteral("SSCommandIncidencias"), QStringLiteral("Incidencias"), this);
    SSCommandHelp = makeButton(QStringLiteral("SSCommandHelp"), QStringLiteral("Ayuda"), this);
    SSCommandExit = makeButton(QStringLiteral("SSCommandExit"), QStringLiteral("Salir"), this);
    SSCommandRecibir = makeButton(QStringLiteral("SSCommandRecibir"), QStringLiteral("Recibir"), this);
    SSCommandTransmitir = makeButton(QStringLiteral("SSCommandTransmitir"), QStringLiteral("Transmitir"), this);
    SSCommandBorrat = makeButton(QStringLiteral("SSCommandBorrat"), QStringLiteral("Borrar memoria"), this);
    CommandCanviClau = makeButton(QStringLiteral("CommandCanviClau"), QStringLiteral("Cambiar contraseña"), this);
    SSCommandTest = makeButton(QStringLiteral("SSCommandTest"), QStringLiteral("Test"), this);
    SSCommandRealTime = makeButton(QStringLiteral("SSCommandRealTime"), QStringLiteral("Tiempo real"), this);
    SSCommandCalibracio = makeButton(QStringLiteral("SSCommandCalibracio"), QStringLiteral("Calibración"), this);
    SSCommandSonometro = makeButton(QStringLiteral("SSCommandSonometro"), QStringLiteral("Sonómetro"), this);

    // Printing comes with its own window.
    SSCommandImprimir->setEnabled(bool(printHandler().current()));
    // Both enabled states are read once, at construction, from whether a handler or opener is
    // installed.
    SSCommandIncidencias->setEnabled(bool(g_recordsOpener.current()));

    SSPanel2 = new QFrame(this);
    SSPanel2->setObjectName(QStringLiteral("SSPanel2"));
    SSPanel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Animation1 = new QProgressBar(SSPanel2);
    Animation1->setObjectName(QStringLiteral("Animation1"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; the panel stays hidden
    // until setBusyDisplay shows it.
    Animation1->setRange(0, 0);
    Animation1->setTextVisible(false);
    setAccessibleParts(Animation1, {QStringLiteral("Transmitiendo")});
    auto* l = new QHBoxLayout(SSPanel2);
    l->addWidget(Animation1);
    SSPanel2->setVisible(false);
}

void Form2::wire()
{
    // The field rules run as the focus moves; a key typed or the grid left marks the sheet.
    auto setsFlag = [] { programmingState().fichaModificada = true; };
    // The guard watches the tab pages and the interval grid; its edited signal marks the sheet as
    // modified.
    edits_ = std::make_unique<PendingEditGuard>(*this, SSTab2, TDBGrid1);
    connect(edits_.get(), &PendingEditGuard::edited, this, setsFlag);
    // A click in a weekday box or in the serial box (eventFilter).
    for (QLineEdit* e : weekdayIni)
        e->installEventFilter(this);
    for (QLineEdit* e : weekdayFi)
        e->installEventFilter(this);
    MaskNumeroSerie->installEventFilter(this);

    // The sheet's pending edit is taken before a button acts, so the action reads the values the
    // sheet then shows; a refused value stops the action.
    auto onClick = [this](QPushButton* button, void (Form2::*action)()) {
        // When takePendingEdit returns false (a refused value), the action does not run and focus
        // stays on the refused value.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (takePendingEdit())
                (this->*action)();
        });
    };
    onClick(SSCommandAnterior, &Form2::SSCommandAnterior_Click);
    onClick(SSCommandSiguiente, &Form2::SSCommandSiguiente_Click);
    onClick(SSCommandGrabar, &Form2::SSCommandGrabar_Click);
    onClick(SSCommandBorrar, &Form2::SSCommandBorrar_Click);
    onClick(SSCommandBuscar, &Form2::SSCommandBuscar_Click);
    onClick(SSCommandExit, &Form2::SSCommandExit_Click);
    onClick(SSCommandRecibir, &Form2::SSCommandRecibir_Click);
    onClick(SSCommandTransmitir, &Form2::SSCommandTransmitir_Click);
    onClick(SSCommandBorrat, &Form2::SSCommandBorrat_Click);
    onClick(CommandCanviClau, &Form2::CommandCanviClau_Click);
    onClick(SSCommandTest, &Form2::SSCommandTest_Click);
    onClick(SSCommandIncidencias, &Form2::SSCommandIncidencias_Click);
    onClick(SSCommandRealTime, &Form2::SSCommandRealTime_Click);
    onClick(SSCommandCalibracio, &Form2::SSCommandCalibracio_Click);
    onClick(SSCommandSonometro, &Form2::SSCommandSonometro_Click);
    onClick(SSCommandHelp, &Form2::SSCommandHelp_Click);
    onClick(SSCommandImprimir, &Form2::SSCommandImprimir_Click);

    // These options change no other box, so a click only marks the sheet.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{CheckCambioHora, OptionLocalLeq125, OptionVeiNo,
                                                                       OptionVeiLeq125})
        connect(b, &QAbstractButton::clicked, this, setsFlag);
    // A Leq1s click also rewrites the action-time box through actionTimeOnLeq1sClick before
    // marking the sheet.
    connect(OptionLocalLeq1s, &QAbstractButton::clicked, this, [this, setsFlag] {
        MaskTempsActLoc->setText(actionTimeOnLeq1sClick(MaskTempsActLoc->text()));
        setsFlag();
    });
    connect(OptionVeiLeq1s, &QAbstractButton::clicked, this, [this, setsFlag] {
        MaskTempsActVei->setText(actionTimeOnLeq1sClick(MaskTempsActVei->text()));
        setsFlag();
    });

    // An edit made without typing (a paste or a drop with the mouse) marks the sheet as a key does.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!e->isReadOnly())
            connect(e, &QLineEdit::textEdited, this, setsFlag);
    // textChanged also fires for setPlainText in showSheet, so showing_ keeps a displayed note
    // from marking the sheet.
    connect(TextNota, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_)
            programmingState().fichaModificada = true;
    });
}

// ---------------------------------------------------------------------------------------------
// Sheet values and controls

void Form2::showSheet(const SheetValues& v)
{
    // showing_ stays true for the whole fill and returns to its previous value on every exit.
    const QScopedValueRollback<bool> showing(showing_, true);
    // shown_ keeps the values that have no control (cmiVisible), because sheet() starts from it
    // and so carries them through.
    shown_ = v;
    TextFecha->setText(v.textFecha);
    TextHora->setText(v.textHora);
    MaskNumeroSerie->setText(v.numeroSerie);
    MaskVersion->setText(v.version);
    const std::optional<QDate> d = parseSheetDate(v.fecha);
    // A date that does not parse, or that falls outside 1950 to 2049, leaves the box empty rather
    // than showing it.
    MaskFecha->setText(d && *d >= kFirstDate && *d <= kLastDate ? formatSheetDate(*d) : QString());
    MaskContacto->setText(v.contacto);
    MaskLocal->setText(v.local);
    MaskDireccion->setText(v.direccion);
    MaskPoblacion->setText(v.poblacion);
    MaskTelefono->setText(v.telefono);
    TextNota->setPlainText(v.nota);

    CheckCambioHora->setChecked(v.cambioHora != 0);
    CheckApliCorrecioGlobal->setChecked(v.cmi != 0);
    CheckApliCorrecioGlobal->setVisible(v.cmiVisible);
    Picture2->setVisible(v.cmiVisible);

    // A value other than the listed actions checks no option, and sheet() reads that back as None.
    chooseOption({OptionLocalLeq1s, OptionLocalLeq125},
                 v.optionLocal == LocalAction::Leq1s    ? OptionLocalLeq1s
                 : v.optionLocal == LocalAction::Leq125 ? OptionLocalLeq125
                                                        : nullptr);
    MaskTempsActLoc->setText(v.tempsActLoc);
    chooseOption({OptionVeiNo, OptionVeiLeq1s, OptionVeiLeq125},
                 v.optionVei == VecinoAction::No       ? OptionVeiNo
                 : v.optionVei == VecinoAction::Leq1s  ? OptionVeiLeq1s
                 : v.optionVei == VecinoAction::Leq125 ? OptionVeiLeq125
                                                       : nullptr);
    MaskTempsActVei->setText(v.tempsActVei);

    MaskTLeq->setText(v.tLeq);
    MaskMFast->setText(v.mFast);
    // The same index is used on both sides, so the stored order is the controls' order.
    for (int d = 0; d < 7; ++d) {
        weekdayIni[d]->setText(v.horarioIni[d]);
        weekdayFi[d]->setText(v.horarioFi[d]);
    }
    MaskDiaLocal->setText(v.diaLocal);
    MaskDiaVei->setText(v.diaVei);
    // The period boxes hold "hh:mm", as the device frame needs it: a one-digit hour from older
    // data or an import is shown, and so stored, with two.
    auto hhmm = [](const QString& text) {
        const std::optional<QTime> t = parseSheetTime(text);
        return t ? t->toString(QStringLiteral("hh:mm")) : text;
    };
    MaskEmpiezaNoche->setText(hhmm(v.empiezaNoche));
    MaskTerminaNoche->setText(hhmm(v.terminaNoche));
    MaskEmpiezaDia->setText(hhmm(v.empiezaDia));
    MaskTerminaDia->setText(hhmm(v.terminaDia));
    MaskNitLocal->setText(v.nitLocal);
    MaskNitVei->setText(v.nitVei);
    MaskTiempoAtenuacion->setText(v.tiempoAtenuacion);
    MaskRings->setText(v.rings);
    for (int m = 0; m < 9; ++m)
        MaskOctava[m]->setText(v.octavas[m]);
    model_->setIntervals(v.intervals);
}

SheetValues Form2::sheet() const
{
    // The grid's open edit is committed first, so the intervals read below include it even though
    // the method is const.
    TDBGrid1->commitPendingEdit();
    // Starting from shown_ keeps the fields that have no control.
    SheetValues v = shown_;
    v.textFecha = TextFecha->text();
    v.textHora = TextHora->text();
    v.numeroSerie = MaskNumeroSerie->text();
    v.version = MaskVersion->text();
    // The mask's separators alone are a box without a date.
    v.fecha = MaskFecha->text() == QLatin1String("//") ? QString() : MaskFecha->text();
    v.contacto = MaskContacto->text();
    v.local = MaskLocal->text();
    v.direccion = MaskDireccion->text();
    v.poblacion = MaskPoblacion->text();
    v.telefono = MaskTelefono->text();
    v.nota = TextNota->toPlainText();
    v.cambioHora = CheckCambioHora->isChecked() ? 1 : 0;
    v.cmi = CheckApliCorrecioGlobal->isChecked() ? 1 : 0;
    // isHidden reads the explicit hide from showSheet; isVisible would also be false whenever the
    // window itself is not shown.
    v.cmiVisible = !CheckApliCorrecioGlobal->isHidden();
    // When no option is checked, the result is None, which mirrors showSheet's nullptr case.
    v.optionLocal = OptionLocalLeq1s->isChecked()    ? LocalAction::Leq1s
                    : OptionLocalLeq125->isChecked() ? LocalAction::Leq125
                                                     : LocalAction::None;
    v.tempsActLoc = MaskTempsActLoc->text();
    v.optionVei = OptionVeiNo->isChecked()       ? VecinoAction::No
                  : OptionVeiLeq1s->isChecked()  ? VecinoAction::Leq1s
                  : OptionVeiLeq125->isChecked() ? VecinoAction::Leq125
                                                 : VecinoAction::None;
    v.tempsActVei = MaskTempsActVei->text();
    v.tLeq = MaskTLeq->text();
    v.mFast = MaskMFast->text();
    for (int d = 0; d < 7; ++d) {
        v.horarioIni[d] = weekdayIni[d]->text();
        v.horarioFi[d] = weekdayFi[d]->text();
    }
    v.diaLocal = MaskDiaLocal->text();
    v.diaVei = MaskDiaVei->text();
    v.empiezaNoche = MaskEmpiezaNoche->text();
    v.terminaNoche = MaskTerminaNoche->text();
    v.empiezaDia = MaskEmpiezaDia->text();
    v.terminaDia = MaskTerminaDia->text();
    v.nitLocal = MaskNitLocal->text();
    v.nitVei = MaskNitVei->text();
    v.tiempoAtenuacion = MaskTiempoAtenuacion->text();
    v.rings = MaskRings->text();
    for (int m = 0; m < 9; ++m)
        v.octavas[m] = MaskOctava[m]->text();
    v.intervals = model_->intervals();
    return v;
}

// ---------------------------------------------------------------------------------------------
// Loading and the sheet operations

void Form2::load(std::optional<long> initialSerial)
{
    TranslateForm(this);
    linkState().PararRecepcion = false;
    programmingState().fichaModificada = false;
    setWindowTitle(QString::fromLatin1(kAppTitle));
    // A serial outside 1 to 999999 is ignored, and the usual choice below applies.
    if (initialSerial && *initialSerial >= 1 && *initialSerial <= 999999) {
        const qint32 serial = qint32(*initialSerial);
        DbError error;
        const bool stored = repo_.exists(serial, &error);
        // On a read error the window keeps its constructed, empty controls.
        if (!error.isEmpty()) {
            reportFailure(DatabaseTask::Read, error);
            return;
        }
        // A stored sheet that fails to load falls through to the usual choice.
        if (stored && CarregaProgramacio(serial))
            return;
    }
    DbError error;
    const QList<qint32> serials = repo_.orderedSerials(&error);
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    if (serials.isEmpty()) {
        CreaProgramacio();
        return;
    }
    const qint32 device = linkState().NumeroSerieEqp;
    // When no device has been identified (below 1), the first serial in the repository's order is
    // shown.
    if (device < 1) {
        CarregaProgramacio(serials.first());
        return;
    }
    if (serials.contains(device))
        CarregaProgramacio(device);
    else
        CreaProgramacio();
}

void Form2::CreaProgramacio()
{
    // nbx::CreaProgramacio starts from the values shown; cursor_ is left as it was.
    SheetValues v = sheet();
    nbx::CreaProgramacio(v, programmingState(), clock_);
    showSheet(v);
}

bool Form2::CarregaProgramacio(qint32 serial)
{
    SheetValues v = sheet();
    // On failure the controls, cursor_ and the device serial keep their values.
    if (!nbx::CarregaProgramacio(serial, v, programmingState(), repo_, clock_))
        return false;
    showSheet(v);
    cursor_ = serial;
    // The loaded sheet also becomes the device the link works with.
    linkState().NumeroSerieEqp = serial;
    return true;
}

bool Form2::GrabaProgramacio()
{
    SheetValues v = sheet();
    // The copy is compared after the save, because GrabaProgramacio can change v even when the
    // save fails; the controls are refreshed only when it did.
    const SheetValues shown = v;
    const bool saved = nbx::GrabaProgramacio(v, programmingState(), repo_, clock_);
    if (v != shown) // the stored row, as another program left it or with the user's changes over it
        showSheet(v);
    if (!saved)
        return false;
    // Navigation then goes on from the saved sheet's serial.
    cursor_ = sheetSerial(v);
    return true;
}

bool Form2::Modificat()
{
    // True only for Proceed; any other decision keeps the user on the sheet.
    return nbx::Modificat(sheet(), programmingState(), [this] { return GrabaProgramacio(); }) == LeaveDecision::Proceed;
}

bool Form2::leaveAllowed() { return Modificat(); }

bool Form2::takeEditForImport()
{
    if (!takePendingEdit() || !Modificat())
        return false;
    // Here the flag is still set after Modificat returned Proceed, so the user declined to save.
    // It must be cleared first, because reloadAfterImport returns at once while the flag is set.
    if (programmingState().fichaModificada) { // not saved: the edit goes, as on leaving the sheet
        programmingState().fichaModificada = false;
        reloadAfterImport();
    }
    return true;
}

void Form2::reloadAfterImport()
{
    // An edit not offered for saving (left pending under the merge of a pending backup at a
    // language change) stays as typed.
    if (programmingState().fichaModificada)
        return;
    // A sheet with serial 0, or one that is not stored, is left as shown; a read error is reported
    // instead.
    const qint32 serial = sheetSerial(sheet());
    DbError error;
    if (serial != 0 && repo_.exists(serial, &error))
        CarregaProgramacio(serial);
    else if (!error.isEmpty())
        reportFailure(DatabaseTask::Read, error);
}

void Form2::CanviaEstatBotons()
{
    // An empty list means the buttons are free. This call records each button's enabled state,
    // then disables them all.
    if (busySaved_.isEmpty()) {
        for (QPushButton* b : {SSCommandAnterior, SSCommandBorrar, SSCommandBuscar, SSCommandGrabar, SSCommandHelp,
                               SSCommandImprimir, SSCommandIncidencias, SSCommandSiguiente}) {
            busySaved_.append({QPointer<QPushButton>(b), b->isEnabled()});
            b->setEnabled(false);
        }
        return;
    }
    // Each button gets back the state recorded for it, so one that was disabled before, such as
    // Imprimir without a handler, stays disabled; a button already destroyed is skipped.
    for (const auto& [b, enabled] : busySaved_)
        if (b)
            b->setEnabled(enabled);
    busySaved_.clear();
}

void Form2::navigate(bool forward)
{
    // The save question comes first; a failed save leaves the sheet and cursor_ as they were.
    if (!leaveAllowed())
        return;
    QPushButton* button = forward ? SSCommandSiguiente : SSCommandAnterior;
    ButtonBusy busy(button);
    // A blank sheet made at load stands before the first sheet: Siguiente has nowhere to go.
    if (!cursor_ && forward)
        return;
    DbError error;
    // With no cursor_ (a blank sheet), Anterior goes to the last stored sheet.
    const std::optional<qint32> target = cursor_ ? (forward ? repo_.next(*cursor_, &error)
                                                            : repo_.previous(*cursor_, &error))
                                                 : repo_.last(&error);
    // No target with a non-empty table means the end was reached: on the last sheet, Siguiente
    // beeps and stays. An empty table gives no beep.
    if (error.isEmpty() && !target && repo_.first(&error))
        prompter().beep();
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    if (target)
        CarregaProgramacio(*target);
}

void Form2::SSCommandAnterior_Click() { navigate(false); }

void Form2::SSCommandSiguiente_Click() { navigate(true); }

// GrabarConConfirmacion receives the current values and calls GrabaProgramacio for the save
// itself.
void Form2::SSCommandGrabar_Click() { GrabarConConfirmacion(sheet(), [this] { return GrabaProgramacio(); }); }

void Form2::SSCommandBorrar_Click()
{
    const qint32 serial = sheetSerial(sheet());
    // An unsaved sheet with serial 0 has nothing to delete.
    if (serial == 0)
        return;
    // The sheet's own edits are offered for saving before the delete question.
    if (!Modificat())
        return;
    if (prompter().message(GetS(27), Prompter::Icon::Question, Prompter::Buttons::OkCancel) != Prompter::Answer::Ok)
        return;
    // The wait cursor lasts until the function returns, whichever return it takes.
    OverrideCursor hourglass;
    if (!BorraFicha(serial, repo_))
        return;
    DbError error;
    const std::optional<qint32> first = repo_.first(&error);
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    // If the table is now empty, cursor_ is cleared and a blank sheet is made, as load() does.
    if (!first) {
        cursor_.reset();
        CreaProgramacio();
        return;
    }
    CarregaProgramacio(*first);
}

void Form2::SSCommandBuscar_Click()
{
    // The field is the header box that last had the focus; without one, nothing is asked.
    const std::optional<SearchField> field = searchFieldFromControl(campoActual());
    if (!field)
        return;
    // The text is asked for before Modificat, so a cancelled or empty search never triggers the
    // save question.
    const std::optional<QString> text = prompter().inputText(searchPrompt(*field), GetS(32), QString());
    if (!text || text->isEmpty())
        return;
    if (!Modificat())
        return;
    DbError error;
    const std::optional<qint32> found = repo_.search(*field, *text, &error);
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    // When nothing matches, the sheet shown stays as it is.
    if (found)
        CarregaProgramacio(*found);
}

void Form2::SSCommandExit_Click() { close(); }

void Form2::SSCommandHelp_Click() { AbrirAyuda(); }

HookRegistration Form2::setPrintHandler(std::function<void(Form2&)> handler)
{
    return printHandler().install(std::move(handler));
}

void Form2::SSCommandImprimir_Click()
{
    // The handler is copied from the slot before it is called, and nothing happens when none is
    // installed.
    if (const std::function<void(Form2&)> print = printHandler().current())
        print(*this);
}

void Form2::Timer1_Timer()
{
    // Reads clock_, so setClock changes what the two boxes show.
    const QDateTime now = clock_();
    TextFecha->setText(formatSheetDate(now.date()));
    TextHora->setText(formatLongTime(now.time()));
}

HookRegistration Form2::setRecordsOpener(std::function<void()> open) { return g_recordsOpener.install(std::move(open)); }

void Form2::SSCommandIncidencias_Click()
{
    const std::function<void()> open = g_recordsOpener.current();
    // close() runs closeEvent's checks, so the opener runs only if the sheet actually closed.
    if (open && close())
        open();
}

void Form2::closeEvent(QCloseEvent* event)
{
    // Not while a device operation is running: its code would outlive the window.
    if (sheetButtonsHeld() || DeviceOperationGuard::running()) {
        event->ignore();
        return;
    }
    // Every way out (the close box, Exit, the main window's exits) leaves the sheet as Exit does:
    // the pending edit is taken, a modified sheet is offered for saving, and a refused value or a
    // failed save keeps the window open with the edits. A quit request does not wait for an edit:
    // the sheet closes as on Cancel to its save question.
    const bool quitting = quitRequest().requested();
    // closing_ makes a repeated close accept without asking again. On a quit request the pending
    // edit is not taken, but Modificat still asks.
    if (!closing_ && ((!quitting && !takePendingEdit()) || !Modificat())) {
        event->ignore();
        return;
    }
    closing_ = true;
    // The guard stops before the controls are destroyed, so focus moves during destruction run no
    // field rule.
    edits_->stop();
    Timer1->stop();
    event->accept();
    // Emitted on every accepted close, not only the one through Exit.
    emit exited();
}

QString Form2::campoActual() const { return edits_->campoActual(); }

bool Form2::takePendingEdit() { return edits_->takePendingEdit(); }

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse releases are handled, and false is always returned, so every box still gets its
    // own click.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    // A click in the serial box puts the caret after the last character.
    if (watched == MaskNumeroSerie)
        QTimer::singleShot(0, MaskNumeroSerie, [e = MaskNumeroSerie] { e->end(false); });
    // The weekday boxes are edited only through the weekly editor (not while a device operation
    // is reading the sheet).
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->isEnabled()
        && !DeviceOperationGuard::running()
        && (std::find(weekdayIni.begin(), weekdayIni.end(), watched) != weekdayIni.end()
            || std::find(weekdayFi.begin(), weekdayFi.end(), watched) != weekdayFi.end())) {
        // Opened once the click is over, so the editor gets the mouse from the start.
        QTimer::singleShot(0, this, [this] {
            // The adapter is on the lambda's stack, so it lives for the whole modal editor.
            Form2WeekSheet sheet(*this);
            openWeekEditor(sheet, this);
        });
    }
    return false;
}

void Form2::showCalendar()
{
    // The arrow takes no focus itself: the box is entered first, so the rule of a box left for it
    // runs before the calendar opens.
    MaskFecha->setFocus(Qt::MouseFocusReason);
    // A box whose rule refuses its value keeps the focus, and no calendar opens.
    if (!edits_->runPendingRules())
        return;
    // The popup is made once and reused; the connections below are made only at that time.
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setDateRange(kFirstDate, kLastDate);
        // Both a click and activation (a double click or Enter) pick a date; either one closes the
        // popup and marks the sheet.
        auto pick = [this](QDate date) {
            calendar_->hide();
            MaskFecha->setText(formatSheetDate(date));
            MaskFecha->setFocus(Qt::PopupFocusReason);
            programmingState().fichaModificada = true;
        };
        connect(calendar_, &QCalendarWidget::clicked, this, pick);
        connect(calendar_, &QCalendarWidget::activated, this, pick);
    }
    // Day and month names in the program's language.
    calendar_->setLocale(localeForLanguage(appState().codigoIdioma));
    const std::optional<QDate> shown = parseSheetDate(MaskFecha->text());
    // A box without a valid date opens the calendar on today's date from clock_.
    calendar_->setSelectedDate(shown ? *shown : clock_().date());
    // Placed just below the date box, in global coordinates as a popup needs.
    calendar_->move(MaskFecha->mapToGlobal(QPoint(0, MaskFecha->height())));
    calendar_->show();
}

} // namespace nbx
