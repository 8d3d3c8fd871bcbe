#include "common/ConfiguracionRepo.h"

#include "common/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace nbx {

namespace {

// Runs the prepared statement; one that could not be prepared keeps the failure of its preparing.
bool run(QSqlQuery& q, bool prepared, DbError* error)
{
    if (prepared && q.exec())
        return true;
    if (error)
        *error = dbError(mainDb(), q.lastError());
    return false;
}

// Runs one UPDATE of the row in a write transaction of its own, so that it never joins a group of
// writes left open (a download's) and is never rolled back with it. `rows` receives the rows changed.
bool update(const QString& sql, const QVariantList& values, DbError* error, int* rows = nullptr)
{
    WriteTransaction write;
    if (!write.begin(error))
        return false;
    QSqlQuery q(mainDb());
    const bool prepared = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!run(q, prepared, error))
        return false;
    if (rows)
        *rows = q.numRowsAffected();
    q.finish();
    return write.commit(error);
}

bool noRow(DbError* error)
{
    if (error)
        *error = {DbError::Kind::Database, 0, QStringLiteral("Configuracion has no row")};
    return false;
}

} // namespace

bool ConfiguracionRepo::load(ConfiguracionRow* row, DbError* error)
{
    QSqlQuery q(mainDb());
    const bool prepared = q.prepare(QStringLiteral("SELECT ByCom, IIdioma, ByTono, ByModem, TPrefijo, IModemSpeed, "
                                                   "TUsuario, memo FROM Configuracion ORDER BY rowid LIMIT 1"));
    if (!run(q, prepared, error))
        return false;
    if (!q.next())
        return noRow(error);
    row->byCom = q.value(0).toInt();
    row->iIdioma = q.value(1).toInt();
    row->byTono = q.value(2).toInt();
    row->byModem = q.value(3).toInt();
    row->tPrefijo = q.value(4).toString();
    row->iModemSpeed = q.value(5).toInt();
    row->tUsuario = q.value(6).toString();
    row->memo = q.value(7).toString();
    return true;
}

bool ConfiguracionRepo::saveSettings(const ConfiguracionRow& row, DbError* error)
{
    return update(QStringLiteral("UPDATE Configuracion SET ByCom = ?, IIdioma = ?, ByTono = ?, ByModem = ?, "
                                 "TPrefijo = ?, IModemSpeed = ?, TUsuario = ?"),
                  {row.byCom, row.iIdioma, row.byTono, row.byModem, row.tPrefijo, row.iModemSpeed, row.tUsuario},
                  error);
}

bool ConfiguracionRepo::saveUsuario(const QString& text, DbError* error)
{
    return update(QStringLiteral("UPDATE Configuracion SET TUsuario = ?"), {text}, error);
}

bool ConfiguracionRepo::saveIdioma(int codigoIdioma, DbError* error)
{
    return update(QStringLiteral("UPDATE Configuracion SET IIdioma = ?"), {codigoIdioma}, error);
}

bool ConfiguracionRepo::saveLink(int byCom, int byTono, int byModem, const QString& prefijo, DbError* error)
{
    return update(QStringLiteral("UPDATE Configuracion SET ByCom = ?, ByTono = ?, ByModem = ?, TPrefijo = ?, "
                                 "IModemSpeed = 19200"),
                  {byCom, byTono, byModem, prefijo.isEmpty() ? QStringLiteral(" ") : prefijo}, error);
}

bool ConfiguracionRepo::saveMemo(const QString& text, DbError* error)
{
    int rows = 0;
    if (!update(QStringLiteral("UPDATE Configuracion SET memo = ?"), {text}, error, &rows))
        return false;
    // The reports read the list back from the row: without one there is nothing to print it from.
    return rows > 0 || noRow(error);
}

} // namespace nbx
