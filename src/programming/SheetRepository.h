// Storage of programming sheets: one Programacion row and thirty IntervaloInhabil rows per device.
#pragma once

#include "programming/SheetDefaults.h"
#include "programming/SheetValues.h"

#include "common/Database.h"

#include <QList>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace nbx {

// The header fields that Buscar can search (the CampoActual names of the window).
enum class SearchField { NumeroSerie, Version, Fecha, Contacto, Local, Direccion, Poblacion, Telefono };

// The field searched when `campoActual` (a control name such as "MaskContacto") last had the focus;
// none for any other name, in which case Buscar does nothing.
std::optional<SearchField> searchFieldFromControl(const QString& campoActual);
// The search prompt: GetS(20) "Buscar en el campo", a blank and the field's label. Title: GetS(32).
QString searchPrompt(SearchField field);

// The serial the sheet shows, as a number; 0 when the text is not a whole number.
qint32 sheetSerial(const SheetValues& sheet);

// Checks every value the save stores: serial 1-999999, a valid sheet date, the byte fields
// (levels, Leq time, LFmax, rings) 0-255, attenuation a 16-bit number, the action times when their
// option is chosen, octaves numbers (an empty box refused), and the text widths (30, 15, 5). Returns the
// message naming the first bad field, or an empty text.
QString validateForSave(const SheetValues& sheet, const QLocale& locale = QLocale::system());

class SheetRepository {
public:
    explicit SheetRepository(QSqlDatabase db = mainDb());

    // Every query fills `error` when it fails (the result is then false or none): a failure is
    // never to be read as "no such sheet".
    bool exists(qint32 serial, DbError* error = nullptr) const;

    // Reads the stored sheet of `serial` over a copy of `sheet` and assigns it only when the row was
    // read, so a failed load never mixes two sheets. NULL reads as an empty box (0 for the check
    // boxes); an action type that cannot be read as "LeqNNs" gives the 125 ms option (emission) or
    // no action (reception). Interval slots without a row get the empty marker; interval times are
    // normalised to "hh:mm". The CMI box is shown and set for firmware 2.0 and later, otherwise
    // hidden and left as it was. Does not touch the clock fields.
    bool load(qint32 serial, SheetValues& sheet, DbError* error = nullptr,
              const QLocale& locale = QLocale::system()) const;

    // Validates, then writes the row (inserting it with the totals date and time from `now` and
    // zero totals, or updating it and keeping those) and the thirty interval rows in one
    // transaction. On any failure nothing is written and `error` holds it: the database's failure,
    // or the sentence naming the field the checks refused.
    bool save(const SheetValues& sheet, const QDateTime& now, DbError* error,
              const QLocale& locale = QLocale::system());

    enum class SaveOutcome { Saved, Failed, StoredRowChanged };
    // A window's save. `asRead` is the stored row as the window read it (none for a sheet that was
    // not stored); `over` is the stored row the save may write over (none: no row), normally
    // `asRead`. In one transaction: when the stored row, as the sheet reads it, is not `over`,
    // nothing is written and `*stored` gets the row as it is now (none when it is gone). Otherwise
    // a stored row gets only the columns and interval rows in which the sheet differs from
    // `asRead` (all of them when there is none), a missing one is inserted whole as above, and
    // `*stored` gets the row as written. Fails as above.
    SaveOutcome save(const SheetValues& sheet, const std::optional<SheetValues>& asRead,
                     const std::optional<SheetValues>& over, const QDateTime& now, std::optional<SheetValues>* stored,
                     DbError* error, const QLocale& locale = QLocale::system());

    // Deletes every row of the device in IntervaloInhabil, Sesiones, Intervalos, DiaBorrado,
    // DiaReprogramado, DiaFinalBateria and Programacion, in one transaction.
    bool deleteDevice(qint32 serial, DbError* error);

    // Navigation in ascending serial order; none when there is no such row or on a read error
    // (then `error` tells which).
    QList<qint32> orderedSerials(DbError* error = nullptr) const;
    std::optional<qint32> first(DbError* error = nullptr) const;
    std::optional<qint32> last(DbError* error = nullptr) const;
    std::optional<qint32> next(qint32 from, DbError* error = nullptr) const;     // smallest serial above `from`
    std::optional<qint32> previous(qint32 from, DbError* error = nullptr) const; // largest serial below `from`

    // The first serial, in ascending order, whose field as the sheet shows it contains `text`
    // (case-insensitive, taken literally). A date matches its "dd/mm/yy" and "dd/mm/yyyy" forms.
    std::optional<qint32> search(SearchField field, const QString& text, DbError* error = nullptr) const;

private:
    // The stored row of `serial` read over a copy of `over` into `*row`; none when there is none.
    bool read(qint32 serial, const SheetValues& over, std::optional<SheetValues>* row, DbError* error,
              const QLocale& locale) const;
    // The whole write when `check` is false; the window's save when it is true.
    SaveOutcome write(const SheetValues& sheet, bool check, const std::optional<SheetValues>& asRead,
                      const std::optional<SheetValues>& over, const QDateTime& now,
                      std::optional<SheetValues>* stored, DbError* error, const QLocale& locale);

    QSqlDatabase db_;
};

// GrabaProgramacio: saves the sheet shown, writing only what differs from the stored row as read
// (state.sheetAsRead). On success clears FichaModificada and returns true. On failure shows it
// (critical icon: the field to mend, or what could not be done and why), leaves the flag and the
// sheet as they were and returns false. When the stored row changed since it was read (another
// copy, another program, an import) it asks first: Sí writes the changes over the stored row as it
// is now and `sheet` becomes the row as written; No writes nothing and `sheet` becomes the stored
// row (false); Cancelar changes nothing (false). For a row deleted meanwhile it asks whether to
// store the sheet again: No leaves it unsaved and the flag cleared (false).
bool GrabaProgramacio(SheetValues& sheet, ProgrammingState& state, SheetRepository& repo,
                      const Clock& now = &QDateTime::currentDateTime);

// CarregaProgramacio: shows the stored sheet of `serial`: the clock fields from `now`, the row and
// its intervals, then clears FichaModificada and keeps the row as read (state.sheetAsRead). On
// failure shows what could not be done and why (critical icon) and leaves the sheet and the flag
// as they were. The caller sets NumeroSerieEqp to `serial` after a successful load, so the records
// window opens on this device.
bool CarregaProgramacio(qint32 serial, SheetValues& sheet, ProgrammingState& state, const SheetRepository& repo,
                        const Clock& now = &QDateTime::currentDateTime);

// The delete of Borrar after its question: all the device's rows; on failure what could not be
// done and why (critical icon) and false.
bool BorraFicha(qint32 serial, SheetRepository& repo);

} // namespace nbx
