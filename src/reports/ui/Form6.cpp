// Form6: the listing window; picks the first and last interval and the kind of report to print.
#include "reports/ui/Form6.h"

#include "common/AppState.h"
#include "common/Database.h"
#include "common/Prompter.h"
#include "common/ui/Help.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/ui/TranslateForm.h"
#include "records/RecordWindowContext.h"
#include "reports/ListingModel.h"
#include "reports/ui/ReportPreview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace nbx {

namespace {

// A heading that paints the model's heading colour whatever the style does with it.
class ColouredHeader : public QHeaderView {
public:
    // Replaces the view's horizontal heading so that each section's colour comes from the model
    // rather than from the style.
    explicit ColouredHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Paints one section by hand: the background from the model's BackgroundRole when it gives
    // one, else the palette's button colour, then a one-pixel border and the centred display text.
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        const QVariant bg = model()->headerData(section, Qt::Horizontal, Qt::BackgroundRole);
        // Saved and restored because the header hands the same painter to every section, and the
        // pen changes below must not reach the next one.
        painter->save();
        painter->fillRect(rect, bg.isValid() ? bg.value<QColor>() : palette().button().color());
        painter->setPen(palette().mid().color());
        // Shrinking the rect by one pixel keeps the right and bottom border lines inside the
        // section.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setPen(palette().buttonText().color());
        painter->drawText(rect.adjusted(2, 1, -2, -1), Qt::AlignCenter,
                          model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
        painter->restore();
    }
};

QTableView* makeGrid(QWidget* parent, const char* name, QAbstractItemModel* model)
{
    // Builds one read-only grid that selects whole rows, one row at a time. Both of the form's
    // grids are built here on the same model.
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeader(new ColouredHeader(grid));
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setColumnHidden(0, true);
    grid->verticalHeader()->setDefaultSectionSize(20);
    // The heading's minimum height; Form_Load sets it again after sizing the columns.
    grid->horizontalHeader()->setMinimumHeight(36);
    grid->setAccessibleName(QLatin1String(name));
    return grid;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// The model is parented to the dialog, which owns it. Only Form_Load fills it.
Form6::Form6(QWidget* parent) : QDialog(parent), model_(new reports::ListingModel(this))
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setModal(true);
    SplitCaption = new QLabel(QStringLiteral("REGISTROS LeqT Inicio <> Final"), this);
    SplitCaption->setObjectName(QStringLiteral("SplitCaption"));
    // Both grids show the one model: the first picks the starting row and the second the ending
    // row of the same records.
    TDBGridInici = makeGrid(this, "TDBGridInici", model_);
    TDBGridFi = makeGrid(this, "TDBGridFi", model_);
    SplitCaption->setBuddy(TDBGridInici);
    OptionIntervalos = new QRadioButton(QStringLiteral("REGISTROS LeqT"), this);
    OptionIntervalos->setObjectName(QStringLiteral("OptionIntervalos"));
    // The two radio buttons share this parent and so exclude each other. Intervals stay chosen
    // until the user picks sessions.
    OptionIntervalos->setChecked(true);
    OptionSesiones = new QRadioButton(QStringLiteral("REGISTROS Sesión"), this);
    OptionSesiones->setObjectName(QStringLiteral("OptionSesiones"));
    SSCommandImprimir = makeButton(this, "SSCommandImprimir", QStringLiteral("Imprimir"));
    SSCommandExit = makeButton(this, "SSCommandExit", QStringLiteral("Volver"));
    SSCommandHelp = makeButton(this, "SSCommandHelp", QStringLiteral("Ayuda"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(OptionIntervalos);
    bottom->addWidget(OptionSesiones);
    bottom->addStretch(1);
    bottom->addWidget(SSCommandImprimir);
    bottom->addWidget(SSCommandHelp);
    bottom->addWidget(SSCommandExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SplitCaption);
    // A stretch of 1 each makes the two grids split the spare height equally.
    layout->addWidget(TDBGridInici, 1);
    layout->addWidget(TDBGridFi, 1);
    layout->addLayout(bottom);
    connect(SSCommandImprimir, &QPushButton::clicked, this, &Form6::SSCommandImprimir_Click);
    connect(SSCommandExit, &QPushButton::clicked, this, &Form6::SSCommandExit_Click);
    connect(SSCommandHelp, &QPushButton::clicked, this, &Form6::SSCommandHelp_Click);
    resize(1000, 620);
}

// Fills the window for one serial number. It must run before the print button is used, because
// printing reads the serial_ set here. A failed load is reported, but the grids are still designed
// and shown with whatever rows the model has.
void Form6::Form_Load(qint32 serial)
{
    TranslateForm(this);
    // The title is set again after translating, so it stays kAppTitle whatever the translation did
    // to it.
    setWindowTitle(QString::fromLatin1(kAppTitle));
    serial_ = serial;
    DbError error;
    if (!model_->load(mainDb(), serial, &error))
        reportFailure(DatabaseTask::Read, error);
    model_->DisenyaGrids();
    for (QTableView* grid : {TDBGridInici, TDBGridFi}) {
        grid->resizeColumnsToContents();
        // Sizing the columns to their contents can change the heading, so its minimum height is
        // applied again.
        grid->horizontalHeader()->setMinimumHeight(36);
    }
    // The default range is every record. With 5 rows, the start grid selects row 0 and the end
    // grid row 4, scrolled into view. With no rows, neither grid has a current row, so printing
    // does nothing.
    if (model_->rowCount() > 0) {
        TDBGridInici->selectRow(0);
        TDBGridFi->selectRow(model_->rowCount() - 1);
        TDBGridFi->scrollToBottom();
    }
}

void Form6::SSCommandImprimir_Click()
{
    // The range comes from each grid's current row, not its selection. Without a current row in
    // both grids, the click is ignored silently.
    const QModelIndex from = TDBGridInici->currentIndex();
    const QModelIndex to = TDBGridFi->currentIndex();
    if (!from.isValid() || !to.isValid())
        return;
    // The record window's context is read afresh for serial_. A read failure is reported and
    // nothing is prepared.
    const RecordWindowContext context = recordWindowContext(serial_);
    if (!context.error.isEmpty()) {
        reportFailure(DatabaseTask::Read, context.error);
        return;
    }
    reports::ListingReportInput in;
    in.serial = serial_;
    in.sessions = OptionSesiones->isChecked();
    in.fromDate = model_->stored(from.row(), QStringLiteral("DFechaInicio")).toString();
    in.fromTime = model_->stored(from.row(), QStringLiteral("THoraInicio")).toString();
    // The end of the range is the start date and time of the row picked in the second grid.
    in.toDate = model_->stored(to.row(), QStringLiteral("DFechaInicio")).toString();
    in.toTime = model_->stored(to.row(), QStringLiteral("THoraInicio")).toString();
    in.fechaTotales = context.fechaTotales;
    in.horaTotales = context.horaTotales;
    in.intervals = context.intervals;
    in.textoUsuario = appState().textoUsuario;
    // showReport reports a failed preparation or layout itself, and otherwise shows the preview
    // modally over this window.
    showReport(reports::prepareListingReport(in), this);
}

void Form6::SSCommandExit_Click() { accept(); }

void Form6::SSCommandHelp_Click() { AbrirAyuda(); }

} // namespace nbx
