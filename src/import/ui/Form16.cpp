// Form16: the exchange-file import window.
#include "import/ui/Form16.h"

#include "common/AppState.h"
#include "common/Database.h"
#include "common/Prompter.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/LangDesk.h"
#include "localisation/ui/TranslateForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nbx {

namespace {

// The label is repainted and the window's events handled at most this often.
constexpr qint64 kRepaintMs = 40;

// Started on its first use and never restarted, so elapsed times stay comparable between calls for
// the whole run.
QElapsedTimer& clock()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t;
}

} // namespace

Form16::Form16(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setModal(true);

    fraPrincipal = new QFrame(this);
    fraPrincipal->setObjectName(QStringLiteral("fraPrincipal"));
    fraPrincipal->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    lblFitxer = new QLabel(fraPrincipal);
    lblFitxer->setObjectName(QStringLiteral("lblFitxer"));
    lblFitxer->setProperty("tag", QStringLiteral("!")); // a file name, never translated
    lblFitxer->setTextFormat(Qt::PlainText);
    lblFitxer->setAlignment(Qt::AlignCenter);
    QFont bold = lblFitxer->font();
    bold.setBold(true);
    lblFitxer->setFont(bold);

    lblText = new QLabel(QStringLiteral("Importando datos"), fraPrincipal);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setMinimumWidth(320);

    sscmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    sscmdCancel->setObjectName(QStringLiteral("sscmdCancel"));

    auto* frameLayout = new QVBoxLayout(fraPrincipal);
    frameLayout->addWidget(lblFitxer);
    frameLayout->addWidget(lblText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sscmdCancel);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraPrincipal);
    layout->addLayout(buttons);

    connect(sscmdCancel, &QPushButton::clicked, this, &Form16::sscmdCancel_Click);
}

void Form16::Form_Load() { TranslateForm(this); }

void Form16::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be hidden and shown again; started_ keeps the import from starting a second
    // time.
    if (started_)
        return;
    started_ = true;
    // Queued with zero delay, so the import starts after the show event has returned and the
    // window can paint, not inside the show event.
    QTimer::singleShot(0, this, &Form16::ImportaFitxer);
}

void Form16::showProgress(const QString& text)
{
    // The hook receives every text, including those the label skips below.
    if (progressHook)
        progressHook(text);
    const qint64 now = clock().elapsed();
    // A negative lastPaint_ skips the check, so the first text always paints. After that, a text
    // 10 ms after the last paint (under 40) is left off the label, and one 45 ms after is shown.
    if (lastPaint_ >= 0 && now - lastPaint_ < kRepaintMs)
        return;
    lastPaint_ = now;
    lblText->setText(text);
    // Running the events here is what lets Cancel, closing and Escape set bCancelat while the
    // import is still running.
    QApplication::processEvents();
}

void Form16::ImportaFitxer()
{
    // Whatever the label shows when the import starts, after Form_Load has translated it, is
    // passed to importExchange.
    sTextImportant = lblText->text();
    bCancelat = false;
    running_ = true;
    rowsImported_ = 0;
    // No path below returns early, so the cursor is always restored after the import.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    lblFitxer->setText(QFileInfo(path_).fileName());
    // Lets the file name paint before the file is read.
    QApplication::processEvents();

    QString failure;
    std::optional<DbError> databaseFailure;
    QFile file(path_);
    // An unreadable file gets its own message, and the outcome is a database error.
    if (!file.open(QIODevice::ReadOnly)) {
        failure = langDesk().GetTranslation(QStringLiteral("No se puede leer el fichero %1.")).arg(path_)
            + QLatin1Char('\r') + file.errorString();
        outcome_ = ExchangeImportResult::Status::DatabaseError;
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        ExchangeImportHooks hooks;
        hooks.progress = [this](const QString& text) { showProgress(text); };
        hooks.cancelled = [this] { return bCancelat; };
        const ExchangeImportResult r = importExchange(mainDb(), bytes, sTextImportant, hooks);
        outcome_ = r.status;
        // Only an Imported run counts its rows, so the caller never reloads the windows after a
        // rejected, failed or cancelled run.
        rowsImported_ = r.status == ExchangeImportResult::Status::Imported ? r.rowsRead : 0;
        if (r.status == ExchangeImportResult::Status::Rejected)
            failure = formatErrorText(*r.formatError);
        else if (r.status == ExchangeImportResult::Status::DatabaseError)
            databaseFailure = r.databaseFailure;
    }
    running_ = false;
    QGuiApplication::restoreOverrideCursor();
    // A cancelled run shows neither message, whatever its outcome.
    if (!failure.isEmpty() && !bCancelat)
        prompter().message(failure, Prompter::Icon::Critical);
    if (databaseFailure && !bCancelat)
        reportFailure(DatabaseTask::Import, *databaseFailure, path_);
    // Every run ends in accept, even a failed or cancelled one. outcome() and rowsImported() tell
    // the caller what happened; the dialog's result code does not.
    accept();
}

void Form16::sscmdCancel_Click()
{
    // Also clears ficheroImportar in the program state.
    appState().ficheroImportar.clear();
    bCancelat = true;
    // During an import the click only sets the flag. The window closes when ImportaFitxer returns
    // and accepts.
    if (!running_)
        QDialog::reject();
}

void Form16::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // Closing the window cancels the import; the window closes when it has rolled back.
        bCancelat = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches reject. While the import runs it only cancels, as closing does.
void Form16::reject()
{
    if (running_) {
        bCancelat = true;
        return;
    }
    QDialog::reject();
}

} // namespace nbx
