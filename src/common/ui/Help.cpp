/*
 * Finds the help file for the current language and opens it, through the opener installed with
 * setHelpOpener when there is one, else with the desktop's default handler for the file.
 */
#include "common/ui/Help.h"

#include "common/AppPaths.h"
#include "common/AppState.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace nbx {

namespace {

HookSlot<UrlOpener> g_opener;

bool openHelpFile(const QString& path)
{
    if (const UrlOpener opener = g_opener.current())
        return opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

QString helpFileBase(int codigoIdioma)
{
    // Any code not listed here gets the English base name.
    switch (codigoIdioma) {
    case 1000: return QStringLiteral("NBX-70_ESP");
    case 2000: return QStringLiteral("NBX-70_CAT");
    case 4000: return QStringLiteral("NBX-70_ALE");
    case 5000: return QStringLiteral("NBX-70_FRA");
    case 6000: return QStringLiteral("NBX-70_ITA");
    case 7000: return QStringLiteral("NBX-70_PTR");
    default: return QStringLiteral("NBX-70_ENG");
    }
}

QString findHelpFile(int codigoIdioma, const QString& dir)
{
    const QString base = helpFileBase(codigoIdioma);
    // The order is base.html, then index.html in a folder named base, then base.pdf, then
    // base.chm; the first found wins. E.g. code 2000 with only NBX-70_CAT/index.html present
    // returns that index.
    const QString html = AppPaths::findFile(dir, base + QStringLiteral(".html"));
    if (!html.isEmpty())
        return html;
    const QString folder = AppPaths::findFile(dir, base);
    if (!folder.isEmpty()) {
        const QString index = AppPaths::findFile(folder, QStringLiteral("index.html"));
        if (!index.isEmpty())
            return index;
    }
    for (const char* ext : {".pdf", ".chm"}) {
        const QString f = AppPaths::findFile(dir, base + QLatin1String(ext));
        // A folder carrying the .pdf or .chm name is skipped.
        if (!f.isEmpty() && QFileInfo(f).isFile())
            return f;
    }
    return {};
}

HookRegistration setHelpOpener(UrlOpener o) { return g_opener.install(std::move(o)); }

bool AbrirAyuda()
{
    const int code = appState().codigoIdioma;
    const QString path = findHelpFile(code, AppPaths::resourceDir());
    // Both failures go to standard error and return false, leaving what to show to the caller.
    if (path.isEmpty()) {
        std::fprintf(stderr, "nbx70: no help file %s in %s\n", qPrintable(helpFileBase(code)),
                     qPrintable(AppPaths::resourceDir()));
        return false;
    }
    if (!openHelpFile(path)) {
        std::fprintf(stderr, "nbx70: no viewer opened %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace nbx
