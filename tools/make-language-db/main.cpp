// make-language-db: writes the table-kind language database from the translation source.
//   make-language-db <strings.tsv> <Language.db>
// The output is rebuilt from scratch (written beside the target, then renamed over it), so the
// database holds exactly the rows of the source file.
#include "StringsTsv.h"
#include "common/Database.h"
#include "localisation/LangDesk.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

namespace {

// Inserts every row into LangDesk in one transaction; true only if all inserts and the commit
// succeed.
bool writeRows(const QString& path, const QList<nbx::StringRow>& rows, QString* error)
{
    const QString connection = QStringLiteral("make_language_db");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            const QStringList languages = nbx::tsvLanguages();
            QStringList names = {QStringLiteral("Native"), QStringLiteral("bIsUsed"), QStringLiteral("bSkip")};
            // bIsUsed and bSkip get literal values, so the bound placeholders are Native at index
            // 0 and the languages from index 1.
            QStringList marks = {QStringLiteral("?"), QStringLiteral("-1"), QStringLiteral("0")};
            for (const QString& lang : languages) {
                names << nbx::quoteIdentifier(lang);
                marks << QStringLiteral("?");
            }
            db.transaction();
            QSqlQuery insert(db);
            ok = insert.prepare(QStringLiteral("INSERT INTO LangDesk (%1) VALUES (%2)")
                                    .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            // The loop stops at the first failed insert.
            for (qsizetype r = 0; ok && r < rows.size(); ++r) {
                const nbx::StringRow& row = rows.at(r);
                insert.bindValue(0, row.native);
                for (qsizetype l = 0; l < languages.size(); ++l) {
                    // Every row must carry one translation for each language of tsvLanguages, in
                    // the same order.
                    const QString& t = row.translations.at(l);
                    // An empty field is "not translated": NULL, so the Spanish text shows.
                    insert.bindValue(int(l + 1), t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t));
                }
                ok = insert.exec();
            }
            if (!ok) {
                *error = insert.lastError().text();
                // A failure rolls back every row, so the file holds the empty schema only.
                db.rollback();
            } else if (!db.commit()) {
                *error = db.lastError().text();
                ok = false;
            }
            // The query is released before the database closes.
            insert = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The arguments include the program name, hence three.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make-language-db <strings.tsv> <Language.db>\n");
        // Exit code 2 for usage; every other failure exits with 1.
        return 2;
    }
    const QString source = args.at(1);
    const QString target = args.at(2);

    QString error;
    const auto rows = nbx::readStringsTsv(source, &error);
    if (!rows) {
        std::fprintf(stderr, "make-language-db: %s\n", qPrintable(error));
        return 1;
    }

    // The database is built beside the target; a stale file from an earlier run is removed first,
    // and the target is untouched until the build succeeds.
    const QString temp = target + QStringLiteral(".new");
    QFile::remove(temp);
    nbx::DbError failure;
    const bool created = nbx::LangDesk::CreateLanguageDatabase(temp, &failure);
    if (!created)
        error = failure.text;
    if (!created || !writeRows(temp, *rows, &error)) {
        std::fprintf(stderr, "make-language-db: %s: %s\n", qPrintable(temp), qPrintable(error));
        QFile::remove(temp);
        return 1;
    }
    // QFile::rename does not overwrite, so the old target is removed first.
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        std::fprintf(stderr, "make-language-db: cannot write %s\n", qPrintable(target));
        QFile::remove(temp);
        return 1;
    }
    std::printf("%s: %lld texts\n", qPrintable(target), static_cast<long long>(rows->size()));
    return 0;
}
