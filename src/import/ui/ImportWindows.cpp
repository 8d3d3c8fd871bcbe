/*
 * Runs the two kinds of import for the program: a database merge with a delayed progress box, and
 * an exchange-file import through the modal Form16. Each first takes the device-operation guard;
 * when another operation holds it, it beeps and does nothing. A merge result becomes a MergeReport
 * for reportMergeFailure, and added rows call rowsImported so the open windows reload. The file
 * dialog can be replaced through a hook, and the chosen path is sorted by its ending before it is
 * returned.
 */
#include "import/ui/ImportWindows.h"

#include "common/AppPaths.h"
#include "common/Database.h"
#include "common/Prompter.h"
#include "import/DatabaseMerge.h"
#include "import/ui/Form16.h"
#include "link/Link.h"
#include "localisation/LangDesk.h"
#include "localisation/Strings.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <limits>

namespace nbx {

namespace {

HookSlot<OpenFileDialog> g_dialog;

QString showDialog(QWidget* parent, const QString& dir, const QStringList& filters)
{
    // An installed replacement is used in place of the system dialog.
    if (const OpenFileDialog dialog = g_dialog.current())
        return dialog(parent, dir, filters);
    // The first filter is preselected; with no filters the selection is empty.
    QString selected = filters.value(0);
    return QFileDialog::getOpenFileName(parent, langDesk().GetTranslation(QStringLiteral("Importar datos")), dir,
                                        filters.join(QStringLiteral(";;")), &selected);
}

} // namespace

MergeReport ProgramImportService::mergeDatabase(const QString& path)
{
    DeviceOperationGuard guard;
    if (!guard.acquired()) {
        prompter().beep();
        // Converts through MergeReport's constructor, with an empty failure.
        return MergeOutcome::NotRun;
    }
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // An Access file is read by a child while the window keeps turning: after a moment a box shows
    // how many rows it has read.
    QProgressDialog progress(QApplication::activeWindow());
    progress.setWindowTitle(QStringLiteral("NBX-70"));
    // With no cancel button, a 0..0 busy range and a minimum duration too long to reach, the box
    // never shows on its own; only the timer below shows it.
    progress.setCancelButton(nullptr);
    progress.setRange(0, 0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(std::numeric_limits<int>::max());
    const auto rowsRead = [&](qint64 rows) {
        progress.setLabelText(GetS(QStringLiteral("Leyendo %s: %s filas"), {QFileInfo(path).fileName(), QString::number(rows)}));
    };
    // The label reads zero rows before any count arrives, so it already has text if the box
    // appears early.
    rowsRead(0);
    progress.reset();
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &progress, &QWidget::show);
    // Fires only while events run during the merge. A merge that ends within 400 ms never shows
    // the box.
    showLater.start(400);
    const MergeResult r = mergeDatabaseFile(mainDb(), path, rowsRead);
    // The timer is stopped before the box is hidden, so a late timeout cannot show the box again.
    showLater.stop();
    progress.hide();
    QGuiApplication::restoreOverrideCursor();
    switch (r.status) {
    case MergeResult::Status::Merged:
    case MergeResult::Status::NothingToMerge: {
        // NothingToMerge also lands here. With no rows added the windows are not reloaded, but
        // left-out lines are still reported.
        if (r.rowsAdded > 0)
            rowsImported();
        MergeReport report;
        // Lines go in this order: refused rows, then missing tables, then missing columns, each in
        // merge order.
        for (const auto& [table, rows] : r.rowsLeftOut)
            report.rowsLeftOut << GetS(QStringLiteral("No se han añadido %s filas de la tabla %s: sus valores no caben en la base de datos."),
                                       {QString::number(rows), table});
        for (const auto& [table, rows] : r.tablesLeftOut)
            report.rowsLeftOut << GetS(QStringLiteral("No se han añadido %s filas de la tabla %s: la base de datos no tiene esa tabla."),
                                       {QString::number(rows), table});
        for (const MergeResult::ColumnLeftOut& c : r.columnsLeftOut)
            report.rowsLeftOut << GetS(QStringLiteral("No se han añadido los valores de la columna %s de %s filas de la tabla %s: la base de datos no tiene esa columna."),
                                       {c.column, QString::number(c.rows), c.table});
        return report;
    }
    case MergeResult::Status::NotADatabase: return {MergeOutcome::OpenFailed, r.failure};
    case MergeResult::Status::Failed:
        // A Failed result with an empty failure means the program is ending. It is mapped to
        // NotRun, so reportMergeFailure says nothing.
        if (r.failure.isEmpty())
            return MergeOutcome::NotRun; // the program's end stopped it: nothing to say, the file stays
        return {MergeOutcome::Failed, r.failure};
    }
    // Reached only with a status outside the cases above.
    return MergeOutcome::Failed;
}

void ProgramImportService::importExchangeFile(const QString& path)
{
    DeviceOperationGuard guard;
    if (!guard.acquired()) {
        prompter().beep();
        return;
    }
    // The form runs its import inside exec's event loop and is read only after exec returns.
    Form16 form(QApplication::activeWindow());
    form.Form_Load();
    form.setFile(path);
    form.exec();
    // Reloads only for an Imported run that actually wrote rows.
    if (form.outcome() == ExchangeImportResult::Status::Imported && form.rowsImported() > 0)
        rowsImported();
}

HookRegistration installImportService()
{
    // One service lives for the whole program. The returned registration decides how long it stays
    // installed.
    static ProgramImportService service;
    return setImportService(&service);
}

QStringList importFileFilters()
{
    LangDesk& lang = langDesk();
    return {lang.GetTranslation(QStringLiteral("Bases de datos de Access (*.mdb *.MDB)")),
            lang.GetTranslation(QStringLiteral("Ficheros de intercambio NBX-70 (*.km70 *.KM70)")),
            lang.GetTranslation(QStringLiteral("Todos los ficheros (*)"))};
}

QString SeleccionaFichero(QWidget* parent)
{
    const QString path = showDialog(parent, AppPaths::dataDir(), importFileFilters());
    const ImportFileKind kind = importFileKind(path);
    // An unknown ending shows the message and returns empty, which the caller sees the same way as
    // a cancelled dialog.
    if (kind == ImportFileKind::Unknown) {
        prompter().message(GetS(157), Prompter::Icon::Critical);
        return {};
    }
    return kind == ImportFileKind::None ? QString() : path;
}

HookRegistration setOpenFileDialog(OpenFileDialog dialog) { return g_dialog.install(std::move(dialog)); }

} // namespace nbx
