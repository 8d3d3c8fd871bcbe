/*
 * Keeps the installed import service and the rows-imported handler in two hook slots, each
 * replaced through the registration its setter returns. A merge's report is turned into at most
 * one message box, chosen by its outcome. A chosen path is sorted by its ending alone; the file's
 * content is never looked at.
 */
#include "import/ImportService.h"

#include "common/Prompter.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"

namespace nbx {

namespace {
HookSlot<ImportService*> g_service;
HookSlot<std::function<void()>> g_rowsImported;
}

ImportService* importService() { return g_service.current(); }
HookRegistration setImportService(ImportService* service) { return g_service.install(service); }

HookRegistration setRowsImportedHandler(std::function<void()> handler) { return g_rowsImported.install(std::move(handler)); }

void rowsImported()
{
    // The handler is copied out of the slot before it is called. With none installed the copy is
    // empty and nothing runs.
    if (const std::function<void()> handler = g_rowsImported.current())
        handler();
}

void reportMergeFailure(const QString& path, const MergeReport& report)
{
    switch (report.outcome) {
    case MergeOutcome::OpenFailed: {
        const QString reason = failureReason(DatabaseTask::Merge, report.failure);
        // The reason follows the fixed text after a carriage return only when failureReason gave
        // one, so an empty reason leaves the fixed text alone.
        prompter().message(reason.isEmpty() ? GetS(157) : GetS(157) + QLatin1Char('\r') + reason, Prompter::Icon::Critical);
        break;
    }
    case MergeOutcome::Failed: reportFailure(DatabaseTask::Merge, report.failure, path); break;
    case MergeOutcome::Merged:
        // A whole merge, with nothing left out, shows nothing.
        if (!report.rowsLeftOut.isEmpty())
            prompter().message(report.rowsLeftOut.join(u'\n'), Prompter::Icon::Exclamation);
        break;
    case MergeOutcome::NotRun: break;
    }
}

ImportFileKind importFileKind(const QString& path)
{
    if (path.isEmpty())
        return ImportFileKind::None;
    // Only the last four characters are compared, in upper case, so "a.mdb" and "A.MDB" both
    // count, while "x.mdb.bak" is Unknown.
    if (path.right(4).toUpper() == QLatin1String(".MDB"))
        return ImportFileKind::Database;
    // ".KM70" has five characters, hence right(5).
    if (path.right(5).toUpper() == QLatin1String(".KM70"))
        return ImportFileKind::Exchange;
    return ImportFileKind::Unknown;
}

} // namespace nbx
