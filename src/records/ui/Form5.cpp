/*
 * The record window for one device: it builds the header and totals boxes, four record grids, a
 * button row and a busy panel, and Form_Load picks the device to show and loads it through
 * CarregaDades, which reads everything before it changes anything. Navigation, search and heading
 * clicks read again through the repository or readGridRows. The graph, listing and programming
 * buttons call openers kept in file-level hook slots. A download runs through a DownloadController
 * that calls back askRange, setBusy, setCounter, showTotals, showDevice and reloadDevice. Closing
 * during a download stops it and defers the close until the controller returns.
 */
#include "records/ui/Form5.h"

#include "common/Prompter.h"
#include "common/ui/Help.h"
#include "common/ui/WidgetMakers.h"
#include "link/Link.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"
#include "localisation/ui/TranslateForm.h"
#include "programming/SheetText.h"
#include "records/PendingDownload.h"
#include "records/RecordWindowContext.h"
#include "records/RecordsState.h"
#include "records/ui/Form8.h"
#include "records/ui/RecordGrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace nbx {

namespace {

// Slots shared by every Form5; the static setters fill them, and each click reads current() again,
// so an opener removed after the window opened makes its button do nothing.
HookSlot<Form5::Opener> g_graphOpener;
HookSlot<Form5::Opener> g_listingOpener;
HookSlot<std::function<void()>> g_programmingOpener;

QLineEdit* makeBox(const QString& name, QWidget* parent, int width = 0)
{
    // A width of 0 leaves the box's width to its layout.
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true); // the window never edits stored data; the box still takes the focus
    if (width)
        e->setFixedWidth(width);
    return e;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent)
{
    return nbx::makeButton(name, text, parent, 34);
}

// The designed label id of each searchable header box.
long searchLabelId(const QString& campo)
{
    // The box name comes from campoActual_, which the event filter sets on focus; for example,
    // focus in TextVersion gives 3, used both for the prompt text and to pick
    // RecordSearchField::Version. Any other name gives 0, and Buscar then does nothing.
    if (campo == QLatin1String("TextNumeroSerie"))
        return 2;
    if (campo == QLatin1String("TextVersion"))
        return 3;
    if (campo == QLatin1String("TextFecha"))
        return 4;
    if (campo == QLatin1String("TextLocal"))
        return 6;
    return 0;
}

} // namespace

// Valid exactly when parseSheetDate yields a date.
bool fechaBoxValid(const QString& text) { return parseSheetDate(text).has_value(); }

HookRegistration Form5::setGraphOpener(Opener o) { return g_graphOpener.install(std::move(o)); }
HookRegistration Form5::setListingOpener(Opener o) { return g_listingOpener.install(std::move(o)); }
HookRegistration Form5::setProgrammingOpener(std::function<void()> o) { return g_programmingOpener.install(std::move(o)); }

// now_ starts as the system clock; setClock replaces it, and the download controller and the range
// dialog read the time only through now_.
Form5::Form5(QWidget* parent) : QWidget(parent), now_(&QDateTime::currentDateTime)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    buildControls();
    updateOpenerButtons();
}

Form5::~Form5() = default;

void Form5::buildControls()
{
    Frame9 = new QGroupBox(QStringLiteral("NBX-70"), this);
    Frame9->setObjectName(QStringLiteral("Frame9"));
    TextNumeroSerie = makeBox(QStringLiteral("TextNumeroSerie"), Frame9, 90);
    TextVersion = makeBox(QStringLiteral("TextVersion"), Frame9, 60);
    TextFecha = makeBox(QStringLiteral("TextFecha"), Frame9, 90);
    TextLocal = makeBox(QStringLiteral("TextLocal"), Frame9);
    TextLocal->setMinimumWidth(200);
    auto* g9 = new QGridLayout(Frame9);
    g9->addWidget(makeLabel(QStringLiteral("Label3"), QStringLiteral("N. Serie:"), Frame9, TextNumeroSerie), 0, 0);
    g9->addWidget(TextNumeroSerie, 0, 1);
    g9->addWidget(makeLabel(QStringLiteral("Label5"), QStringLiteral("Versión:"), Frame9, TextVersion), 0, 2);
    g9->addWidget(TextVersion, 0, 3);
    g9->addWidget(makeLabel(QStringLiteral("Label10"), QStringLiteral("Fecha:"), Frame9, TextFecha), 1, 0);
    g9->addWidget(TextFecha, 1, 1);
    g9->addWidget(makeLabel(QStringLiteral("Label6"), QStringLiteral("Local:"), Frame9, TextLocal), 2, 0);
    g9->addWidget(TextLocal, 2, 1, 1, 3);

    Frame2 = new QGroupBox(QStringLiteral("TOTALES"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    MaskFechaTotales = makeBox(QStringLiteral("MaskFechaTotales"), Frame2, 80);
    MaskHoraTotales = makeBox(QStringLiteral("MaskHoraTotales"), Frame2, 80);
    // Both totals boxes share one accessible name, the group's title, since they have no label of
    // their own.
    MaskFechaTotales->setAccessibleName(QStringLiteral("TOTALES"));
    MaskHoraTotales->setAccessibleName(QStringLiteral("TOTALES"));
    LbPasadasLocal = makeBox(QStringLiteral("LbPasadasLocal"), Frame2, 90);
    LbPasadasVei = makeBox(QStringLiteral("LbPasadasVei"), Frame2, 90);
    MaskE3 = makeBox(QStringLiteral("MaskE3"), Frame2, 90);
    MaskCB = makeBox(QStringLiteral("MaskCB"), Frame2, 90);
    auto* g2 = new QGridLayout(Frame2);
    g2->addWidget(MaskFechaTotales, 0, 0);
    g2->addWidget(MaskHoraTotales, 0, 1);
    g2->addWidget(makeLabel(QStringLiteral("Label12"), QStringLiteral("Pasadas emisión:"), Frame2, LbPasadasLocal), 1, 0);
    g2->addWidget(LbPasadasLocal, 1, 1);
    g2->addWidget(makeLabel(QStringLiteral("Label1"), QStringLiteral("s"), Frame2), 1, 2);
    g2->addWidget(makeLabel(QStringLiteral("Label7"), QStringLiteral("Pasadas recepción:"), Frame2, LbPasadasVei), 2, 0);
    g2->addWidget(LbPasadasVei, 2, 1);
    g2->addWidget(makeLabel(QStringLiteral("Label8"), QStringLiteral("s"), Frame2), 2, 2);
    g2->addWidget(makeLabel(QStringLiteral("Label14"), QStringLiteral("Sensor inactivo:"), Frame2, MaskE3), 3, 0);
    g2->addWidget(MaskE3, 3, 1);
    g2->addWidget(makeLabel(QStringLiteral("Label2"), QStringLiteral("s"), Frame2), 3, 2);
    g2->addWidget(makeLabel(QStringLiteral("Label15"), QStringLiteral("Borrados:"), Frame2, MaskCB), 4, 0);
    g2->addWidget(MaskCB, 4, 1);

    // The interval and session grids get two headings each, the erasure and reprogramming grids a
    // title only; every grid's heading clicks go to headClick with the grid captured.
    TDBGridIntervalos = new RecordGrid(QStringLiteral("TDBGridIntervalos"), GridKind::Intervalos, QString(),
                                       {QStringLiteral("REGISTROS LeqT Inicio <> Final"), QStringLiteral("INCIDENCIAS")}, this);
    TDBGridSesiones = new RecordGrid(QStringLiteral("TDBGridSesiones"), GridKind::Sesiones, QString(),
                                     {QStringLiteral("REGISTROS SESION Inicio <> Final"), QStringLiteral("INCIDENCIAS")}, this);
    TDBGridBorrat = new RecordGrid(QStringLiteral("TDBGridBorrat"), GridKind::DiaBorrado, QStringLiteral("BORRADOS"), {}, this);
    TDBGridRepro = new RecordGrid(QStringLiteral("TDBGridRepro"), GridKind::DiaReprogramado,
                                  QStringLiteral("REPROGRAMACIONES"), {}, this);
    TDBGridIntervalos->setAccessibleName(QStringLiteral("REGISTROS LeqT Inicio <> Final"));
    TDBGridSesiones->setAccessibleName(QStringLiteral("REGISTROS SESION Inicio <> Final"));
    for (RecordGrid* g : {TDBGridIntervalos, TDBGridSesiones, TDBGridBorrat, TDBGridRepro})
        connect(g, &RecordGrid::headClick, this, [this, g](int col) { headClick(g, col); });
    for (RecordGrid* g : {TDBGridBorrat, TDBGridRepro})
        g->setFixedSize(320, 170);

    SSCommandAnterior = makeButton(QStringLiteral("SSCommandAnterior"), QStringLiteral("Ficha anterior"), this);
    SSCommandSiguiente = makeButton(QStringLiteral("SSCommandSiguiente"), QStringLiteral("Ficha siguiente"), this);
    SSCommandBuscar = makeButton(QStringLiteral("SSCommandBuscar"), QStringLiteral("Buscar"), this);
    SSCommandGrafica = makeButton(QStringLiteral("SSCommandGrafica"), QStringLiteral("Gráfico"), this);
    SSCommandImprimir = makeButton(QStringLiteral("SSCommandImprimir"), QStringLiteral("Imprimir"), this);
    SSCommandProgramacion = makeButton(QStringLiteral("SSCommandProgramacion"), QStringLiteral("Programación"), this);
    SSCommandExit = makeButton(QStringLiteral("SSCommandExit"), QStringLiteral("Volver"), this);
    SSCommandHelp = makeButton(QStringLiteral("SSCommandHelp"), QStringLiteral("Ayuda"), this);
    // Recibir and Stop sit side by side, but only one is visible at a time: setBusy and
    // SSCommandStop_Click swap them.
    SSCommandRecibir = new QToolButton(this);
    SSCommandRecibir->setObjectName(QStringLiteral("SSCommandRecibir"));
    SSCommandRecibir->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    SSCommandRecibir->setToolTip(QStringLiteral("Recibir incidencias"));
    SSCommandRecibir->setAccessibleName(QStringLiteral("Recibir incidencias"));
    SSCommandStop = new QToolButton(this);
    SSCommandStop->setObjectName(QStringLiteral("SSCommandStop"));
    SSCommandStop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    SSCommandStop->setToolTip(QStringLiteral("Parar transmisión"));
    SSCommandStop->setAccessibleName(QStringLiteral("Parar transmisión"));
    for (QToolButton* b : {SSCommandRecibir, SSCommandStop}) {
        b->setIconSize(QSize(28, 28));
        b->setMinimumSize(40, 40);
    }
    SSCommandStop->setVisible(false);

    SSPanel1 = new QFrame(this);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Animation1 = new QProgressBar(SSPanel1);
    Animation1->setObjectName(QStringLiteral("Animation1"));
    // A bar with a range, stepped by the window: the style draws it without an animation of its
    // own, which for a bar without a range repaints at the screen's rate and during a download
    // costs the UI thread more than the records themselves.
    Animation1->setRange(0, kBusyBarSteps);
    Animation1->setTextVisible(false);
    Animation1->setFixedWidth(140);
    // busyBarStep_ starts at -1, so this first step puts it at 0 and the bar's value at 1 before
    // any download.
    moveBusyBar();
    busyBarTimer_ = new QTimer(this);
    // Longer than the bar's period: during a download the counter moves it (see setCounter).
    busyBarTimer_->setInterval(kBusyBarEveryMs * 5 / 4);
    connect(busyBarTimer_, &QTimer::timeout, this, &Form5::moveBusyBar);
    Frame17 = new QLabel(SSPanel1);
    Frame17->setObjectName(QStringLiteral("Frame17"));
    // A fixed size: the counter's new text then repaints the label without laying out the
    // window's button row again.
    Frame17->setFixedSize(70, Frame17->sizeHint().height());
    Frame17->setAlignment(Qt::AlignCenter);
    // The counter and the busy bar fill their own background, in the window's colour: a repaint
    // of either then paints that widget alone, not the panel and the window behind it.
    for (QWidget* w : std::initializer_list<QWidget*>{Animation1, Frame17})
        w->setAutoFillBackground(true);
    auto* p1 = new QHBoxLayout(SSPanel1);
    p1->addWidget(Animation1);
    p1->addWidget(Frame17);
    // Hidden until setBusy(true) or a graph opening shows it.
    SSPanel1->setVisible(false);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Frame9);
    left->addWidget(Frame2);
    top->addLayout(left);
    top->addWidget(TDBGridBorrat, 0, Qt::AlignTop);
    top->addWidget(TDBGridRepro, 0, Qt::AlignTop);
    top->addStretch();

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{SSCommandAnterior, SSCommandSiguiente, SSCommandBuscar,
                                                      SSCommandGrafica, SSCommandImprimir, SSCommandProgramacion})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(SSPanel1);
    buttons->addWidget(SSCommandRecibir);
    buttons->addWidget(SSCommandStop);
    buttons->addWidget(SSCommandHelp);
    buttons->addWidget(SSCommandExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TDBGridIntervalos, 3);
    layout->addWidget(TDBGridSesiones, 2);
    layout->addLayout(buttons);
    resize(1200, 820);

    // Only these four boxes are watched, so campoActual_ can only name one of them.
    for (QLineEdit* e : {TextNumeroSerie, TextVersion, TextFecha, TextLocal})
        e->installEventFilter(this);

    connect(SSCommandAnterior, &QPushButton::clicked, this, &Form5::SSCommandAnterior_Click);
    connect(SSCommandSiguiente, &QPushButton::clicked, this, &Form5::SSCommandSiguiente_Click);
    connect(SSCommandBuscar, &QPushButton::clicked, this, &Form5::SSCommandBuscar_Click);
    connect(SSCommandGrafica, &QPushButton::clicked, this, &Form5::SSCommandGrafica_Click);
    connect(SSCommandImprimir, &QPushButton::clicked, this, &Form5::SSCommandImprimir_Click);
    connect(SSCommandProgramacion, &QPushButton::clicked, this, &Form5::SSCommandProgramacion_Click);
    connect(SSCommandExit, &QPushButton::clicked, this, &Form5::SSCommandExit_Click);
    connect(SSCommandHelp, &QPushButton::clicked, this, &Form5::SSCommandHelp_Click);
    connect(SSCommandRecibir, &QToolButton::clicked, this, &Form5::SSCommandRecibir_Click);
    connect(SSCommandStop, &QToolButton::clicked, this, &Form5::SSCommandStop_Click);
}

void Form5::updateOpenerButtons()
{
    // While a download holds the buttons, their states must stay as CanviaEstatBotons saved them,
    // or its restore would undo this.
    if (!heldButtons_.isEmpty())
        return;
    SSCommandGrafica->setEnabled(bool(g_graphOpener.current()));
    SSCommandImprimir->setEnabled(bool(g_listingOpener.current()));
    SSCommandProgramacion->setEnabled(bool(g_programmingOpener.current()));
}

void Form5::DisenyaGrids()
{
    // Every grid is designed with the same localised text GetS(123).
    const QString uncalibrated = GetS(123);
    for (RecordGrid* g : {TDBGridIntervalos, TDBGridRepro, TDBGridBorrat, TDBGridSesiones})
        g->design(uncalibrated);
}

void Form5::Form_Load()
{
    TranslateForm(this);
    setWindowTitle(QString::fromLatin1(kAppTitle));
    // A stop request left from an earlier reception is cleared before this window can start one.
    defaultLink().state.PararRecepcion = false;
    campoActual_ = QStringLiteral("TextNumeroSerie");
    DisenyaGrids();
    updateOpenerButtons();
    // The reports print the totals stamp and the intervals shown here while the window is open.
    contextShown_ = setRecordWindowContextSource([this](qint32 serial) -> std::optional<RecordWindowContext> {
        if (serial != serial_)
            return std::nullopt;
        return RecordWindowContext{MaskFechaTotales->text(), MaskHoraTotales->text(), intervals_, {}};
    });

    DbError error;
    const QList<qint32> serials = repo_.serials(&error);
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    if (serials.isEmpty()) {
        prompter().message(GetS(28), Prompter::Icon::Information);
        return;
    }
    // NumeroSerieEqp picks the device when it is in the table; 0 or an unknown serial falls back
    // to the lowest serial.
    const qint32 wanted = linkState().NumeroSerieEqp;
    CarregaDades(serials.contains(wanted) ? wanted : serials.first());
}

bool Form5::CarregaDades(qint32 serial)
{
    // Everything is read before anything is shown: on a failure the window keeps the device it
    // showed, and the message is the database's own.
    DbError error;
    const std::optional<DeviceHeader> h = repo_.header(serial, &error);
    // No header and no error means the device has no row: false with no message.
    if (!h) {
        if (!error.isEmpty())
            reportFailure(DatabaseTask::Read, error);
        return false;
    }
    const InhibitedIntervals intervals = repo_.inhibitedIntervals(serial, &error);
    QList<GridRows> rows;
    const std::initializer_list<RecordGrid*> grids = {TDBGridIntervalos, TDBGridSesiones, TDBGridBorrat, TDBGridRepro};
    for (RecordGrid* g : grids) {
        // An error from inhibitedIntervals is checked here too, so a failure there skips every
        // grid read.
        if (!error.isEmpty())
            break;
        // Newest first.
        const int col = g->kind() == GridKind::Intervalos || g->kind() == GridKind::Sesiones ? 1 : 0;
        // Intervals and sessions sort by column 1, the erasure and reprogramming days by column 0;
        // ascending false gives newest first.
        if (std::optional<GridRows> r = readGridRows(mainDb(), g->kind(), serial, col, false, &error))
            rows << std::move(*r);
    }
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return false;
    }

    // From here on every read has succeeded, so the window, the link state and the hand-off state
    // all change together.
    serial_ = serial;
    linkState().NumeroSerieEqp = serial;
    linkState().VersionEqp = h->version;
    TextNumeroSerie->setText(QString::number(serial));
    TextFecha->setText(h->fecha);
    TextLocal->setText(h->local);
    TextVersion->setText(h->version);
    RecordsState& rs = recordsState();
    rs.fechaFicha = h->fecha;
    rs.localFicha = h->local;
    phone_ = h->telefono;
    MaskFechaTotales->setText(h->fechaTotales);
    MaskHoraTotales->setText(h->horaTotales);
    LbPasadasLocal->setText(QString::number(h->pasadasLocal));
    LbPasadasVei->setText(QString::number(h->pasadasVecino));
    MaskE3->setText(QString::number(h->e3));
    MaskCB->setText(QString::number(h->cb));
    intervals_ = intervals;
    // The programming side's device copy takes the stored week and night settings.
    DeviceCopy& copy = programmingState().deviceCopy;
    copy.horario = h->horario;
    copy.horaEmpiezaNoche = h->horaEmpiezaNoche;
    copy.horaTerminaNoche = h->horaTerminaNoche;
    copy.nivelDiaLocal = quint8(h->nivelDiaLocal);
    // The programming side stores the two levels as quint8.
    copy.nivelNocheLocal = quint8(h->nivelNocheLocal);

    int i = 0;
    for (RecordGrid* g : grids) {
        // The rows were read descending, so the next heading click on each grid sorts ascending.
        g->nextAscending = true;
        g->setRows(mainDb(), std::move(rows[i++]));
    }
    return true;
}

// serial_ 0 means no device has been loaded yet.
bool Form5::hasIntervals() const { return serial_ != 0 && TDBGridIntervalos->hasRows(); }

void Form5::showBusyPanel(bool visible)
{
    SSPanel1->setVisible(visible);
    // Painted at once, not at the next event loop pass, so the panel shows before a synchronous
    // opener starts its work.
    if (visible)
        SSPanel1->repaint();
}

void Form5::headClick(RecordGrid* grid, int column)
{
    if (serial_ == 0)
        return;
    const bool ascending = grid->nextAscending;
    // The direction toggles before the read, so after a failed read the next click asks for the
    // other direction; the cursor is restored before the failure message is shown.
    grid->nextAscending = !ascending;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DbError error;
    std::optional<GridRows> rows = readGridRows(mainDb(), grid->kind(), serial_, column, ascending, &error);
    if (rows)
        grid->setRows(mainDb(), std::move(*rows));
    QApplication::restoreOverrideCursor();
    if (!rows)
        reportFailure(DatabaseTask::Read, error);
}

void Form5::navigate(bool forward)
{
    DbError error;
    // The list is read again on each step, so devices added or removed meanwhile count; both
    // searches need it ascending.
    const QList<qint32> serials = repo_.serials(&error);
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    std::optional<qint32> target;
    if (forward) {
        // With serials {5, 9, 12}: from 9, forward gives 12 and back gives 5; from a removed 10,
        // forward gives 12 and back 9; from 0, forward gives 5 and back beeps.
        const auto it = std::upper_bound(serials.begin(), serials.end(), serial_);
        if (it != serials.end())
            target = *it;
    } else {
        const auto it = std::lower_bound(serials.begin(), serials.end(), serial_);
        if (it != serials.begin())
            target = *(it - 1);
    }
    if (!target) {
        prompter().beep();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A failed load has already shown its message and kept the old device, so its result is not
    // checked.
    CarregaDades(*target);
    QApplication::restoreOverrideCursor();
}

void Form5::SSCommandAnterior_Click() { navigate(false); }
void Form5::SSCommandSiguiente_Click() { navigate(true); }

void Form5::SSCommandBuscar_Click()
{
    const long labelId = searchLabelId(campoActual_);
    if (labelId == 0)
        return;
    const std::optional<QString> typed = prompter().inputText(GetS(20) + QLatin1Char(' ') + GetS(labelId), GetS(32), QString());
    // A cancelled or empty answer searches nothing; a search that finds no device leaves the
    // window as it is, with no message.
    if (!typed || typed->isEmpty())
        return;
    const RecordSearchField field = labelId == 2 ? RecordSearchField::NumeroSerie
        : labelId == 3                           ? RecordSearchField::Version
        : labelId == 4                           ? RecordSearchField::Fecha
                                                 : RecordSearchField::Local;
    DbError error;
    const std::optional<qint32> found = repo_.search(field, *typed, &error);
    if (!error.isEmpty()) {
        reportFailure(DatabaseTask::Read, error);
        return;
    }
    if (found)
        CarregaDades(*found);
}

bool Form5::openerCheck()
{
    // Both report openers need a shown device with at least one interval row.
    if (hasIntervals())
        return true;
    prompter().message(GetS(59), Prompter::Icon::Critical);
    return false;
}

void Form5::SSCommandGrafica_Click()
{
    const Opener open = g_graphOpener.current();
    if (!open || !openerCheck())
        return;
    linkState().NumeroSerieEqp = serial_;
    Frame17->clear();
    showBusyPanel(true);
    // The opener may delete this window; the guard keeps the panel call off a deleted object, and
    // the opener may have hidden the panel itself already.
    QPointer<Form5> self(this);
    open(*this);
    if (self)
        showBusyPanel(false);
}

void Form5::SSCommandImprimir_Click()
{
    const Opener open = g_listingOpener.current();
    if (!open || !openerCheck())
        return;
    linkState().NumeroSerieEqp = serial_;
    open(*this);
}

void Form5::SSCommandProgramacion_Click()
{
    const std::function<void()> open = g_programmingOpener.current();
    if (!open)
        return;
    linkState().NumeroSerieEqp = serial_;
    // The programming window opens only if this one really closes; during a download closeEvent
    // refuses, so nothing opens.
    if (close())
        open();
}

void Form5::SSCommandExit_Click() { close(); }

void Form5::SSCommandHelp_Click() { AbrirAyuda(); }

void Form5::SSCommandRecibir_Click()
{
    // Created on the first reception and reused afterwards; the clock is passed as a call through
    // now_, so a later setClock still applies.
    if (!controller_)
        controller_ = std::make_unique<DownloadController>(defaultLink(), *this, [this] { return now_(); });
    QPointer<Form5> self(this);
    // run returns only when the download has ended; a close asked for meanwhile was deferred by
    // closeEvent and is carried out here, unless the window was deleted during the run.
    controller_->run();
    if (self && closeAfterDownload_)
        close();
}

void Form5::SSCommandStop_Click()
{
    // The buttons swap back at once; the controller ends the download through its own end steps.
    SSCommandStop->setVisible(false);
    SSCommandRecibir->setVisible(true);
    if (controller_)
        controller_->stop();
}

bool Form5::askRange(RangoFechas& range)
{
    // The device chosen is handed on before the question, for the dialog or the asker to read.
    linkState().NumeroSerieEqp = serial_;
    if (rangeAsker_)
        return rangeAsker_(range);
    // FROM continues from the newest stored interval, or reaches back to where records may be
    // missing after a download that ended short of its FROM.
    Form8 dialog(this);
    // FROM is proposed from defaultStart for the shown device, TO from now_.
    dialog.Form_Load(now_(), defaultStart(mainDb(), serial_));
    dialog.exec();
    // The answer is read from recordsState(), which the dialog sets, not from exec's result.
    return !recordsState().rangoCancelado;
}

void Form5::CanviaEstatBotons()
{
    // The first call saves each of the nine buttons with its state and flips that state; the
    // second restores the saved states, skipping buttons deleted meanwhile, and empties the list.
    if (heldButtons_.isEmpty()) {
        for (QWidget* b : std::initializer_list<QWidget*>{SSCommandAnterior, SSCommandBuscar, SSCommandExit, SSCommandHelp,
                                                          SSCommandImprimir, SSCommandSiguiente, SSCommandProgramacion,
                                                          SSCommandGrafica, SSCommandRecibir}) {
            heldButtons_.append({QPointer<QWidget>(b), b->isEnabled()});
            b->setEnabled(!b->isEnabled());
        }
        return;
    }
    for (const auto& [b, enabled] : heldButtons_)
        if (b)
            b->setEnabled(enabled);
    heldButtons_.clear();
}

void Form5::setBusy(bool on)
{
    // Busy is read from heldButtons_, so a repeated call with the same value changes nothing and
    // the buttons are never flipped twice.
    if (on == !heldButtons_.isEmpty())
        return;
    CanviaEstatBotons();
    SSCommandRecibir->setVisible(!on);
    SSCommandStop->setVisible(on);
    showBusyPanel(on);
    if (on) {
        setCursor(Qt::BusyCursor);
        busyBarTimer_->start();
    } else {
        busyBarTimer_->stop();
        unsetCursor();
    }
}

// The busy bar's block grows from the left, then leaves to the right, one step at each call (its
// timer's or the counter's).
void Form5::moveBusyBar()
{
    // With 8 steps the cycle has 16: steps 0 to 7 give values 1 to 8 growing from the left, steps
    // 8 to 15 invert the bar and give 7 down to 0, so the block leaves to the right.
    busyBarStep_ = (busyBarStep_ + 1) % (2 * kBusyBarSteps);
    const bool leaving = busyBarStep_ >= kBusyBarSteps;
    Animation1->setInvertedAppearance(leaving);
    Animation1->setValue(leaving ? 2 * kBusyBarSteps - 1 - busyBarStep_ : busyBarStep_ + 1);
    // setCounter measures from here whether the bar is due to move.
    busyBarMoved_.start();
}

void Form5::setCounter(int frames)
{
    Frame17->setText(QString::number(frames));
    // The busy bar moves with every other counter (the counter comes every 200 ms or a little
    // more), so that the panel is repainted once for both; its timer moves it when no counter
    // comes.
    if (busyBarTimer_->isActive() && busyBarMoved_.isValid() && busyBarMoved_.elapsed() >= kBusyBarEveryMs * 3 / 4) {
        moveBusyBar();
        busyBarTimer_->start();
    }
}

void Form5::showTotals(const Totals& t, const QDateTime& stamp)
{
    // The same boxes CarregaDades fills from the stored totals, here from the stamp just received.
    MaskFechaTotales->setText(formatSheetDate(stamp.date()));
    MaskHoraTotales->setText(formatLongTime(stamp.time()));
    LbPasadasLocal->setText(QString::number(t.pasadasLocal));
    LbPasadasVei->setText(QString::number(t.pasadasVecino));
    MaskE3->setText(QString::number(t.e3));
    MaskCB->setText(QString::number(t.cb));
}

bool Form5::showDevice(qint32 serial) { return CarregaDades(serial); }

void Form5::reloadDevice()
{
    // With no device shown nothing is read, but NumeroSerieEqp is still set, to 0 then.
    if (serial_ != 0)
        CarregaDades(serial_);
    linkState().NumeroSerieEqp = serial_;
}

bool Form5::eventFilter(QObject* watched, QEvent* event)
{
    // Any watched box taking the focus becomes the field Buscar searches.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType())
        campoActual_ = watched->objectName();
    // Only a changed date box with text fechaBoxValid refuses brings the message, and the focus
    // goes back to it; the event still goes on to the base filter.
    if (event->type() == QEvent::FocusOut && watched == TextFecha && TextFecha->isModified()
        && !fechaBoxValid(TextFecha->text())) {
        prompter().message(GetS(18), Prompter::Icon::Critical);
        TextFecha->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void Form5::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open; SSCommandRecibir_Click closes it once run returns.
    if (downloading()) {
        // The close box stops the download; the window closes once its end steps have run.
        closeAfterDownload_ = true;
        SSCommandStop_Click();
        event->ignore();
        return;
    }
    // Unregisters the context source, so reports stop reading this window once it has closed.
    contextShown_.reset();
    event->accept();
}

} // namespace nbx
