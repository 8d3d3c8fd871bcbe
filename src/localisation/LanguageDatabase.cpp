// The language database of the engine: opening and closing, the table-kind (SQLite) and
// text-kind lookups, and the single-text writes of the export.
#include "localisation/LangDesk.h"

#include "common/AppPaths.h"
#include "common/Cp1252.h"
#include "common/Database.h"
#include "common/IniFile.h"
#include "common/Prompter.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <cerrno>

namespace nbx {

// Rounds the leading number of a text to a long, half to even, and gives 0 when the text has none.
// The header values below are read through it, so "12abc" counts as 12 and "abc" as 0.
long roundVal(const QString& text);

namespace {

// Each table open takes the next "nbx_langdesk_<n>" name, so two engines open at once (langDesk()
// and the one inside CreateLanguageDatabase) never share a Qt connection.
int connectionCounter = 0;

// Access stores Yes as -1; anything non-zero or "true" reads as Yes.
bool readYesNo(const QVariant& v)
{
    // A NULL bSkip reads as No, so that row is still translated.
    if (v.isNull())
        return false;
    const QString s = v.toString().trimmed();
    if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    // "-1" parses to -1.0 and reads as Yes. "0" reads as No, and so does text that is not a
    // number, because ok stays false.
    const double d = s.toDouble(&ok);
    return ok && d != 0.0;
}

// A genuine Access (Jet or ACE) file: "Standard Jet DB" / "Standard ACE DB" at byte 4.
bool isAccessFile(const QString& path)
{
    QFile f(path);
    // An unreadable file is not called Access; SQLite then decides whether it opens.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    // When fewer than 19 bytes were read, mid returns a shorter array, so a tiny file never
    // matches.
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

// Lines of a text file held in memory, with any line end (CR LF, LF, CR). Positions are bytes.
class ByteLines {
public:
    // bytes_ is declared before utf8_, so utf8_ checks the moved-in member rather than the
    // moved-from parameter. The UTF-8 or CP1252 choice is made once for the whole file.
    explicit ByteLines(QByteArray bytes) : bytes_(std::move(bytes)), utf8_(isValidUtf8(bytes_)) {}

    bool atEnd() const { return pos_ >= bytes_.size(); }
    void rewind() { pos_ = 0; }
    // Moves to the 1-based byte position; false when it lies outside the file.
    bool seek(qint64 position)
    {
        // Position 1 is the first byte and size() is the last. A missing offset (0) returns false,
        // which forces the search from the start.
        if (position < 1 || position > bytes_.size())
            return false;
        pos_ = position - 1;
        return true;
    }
    QString readLine()
    {
        const qint64 start = pos_;
        qint64 end = start;
        while (end < bytes_.size() && bytes_.at(end) != '\r' && bytes_.at(end) != '\n')
            ++end;
        pos_ = end;
        if (pos_ < bytes_.size()) {
            // CR LF is taken as a single line end, while a lone CR or LF ends one line each. So
            // "a\r\n\nb" reads as "a", "", "b".
            if (bytes_.at(pos_) == '\r' && pos_ + 1 < bytes_.size() && bytes_.at(pos_ + 1) == '\n')
                pos_ += 2;
            else
                pos_ += 1;
        }
        const QByteArray raw = bytes_.mid(start, end - start);
        QString line = utf8_ ? QString::fromUtf8(raw) : cp1252ToUnicode(raw);
        // The BOM is dropped only from a line starting at byte 0, so a section header on the first
        // line still compares equal.
        if (start == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        return line;
    }

private:
    QByteArray bytes_;
    bool utf8_;
    qint64 pos_ = 0;
};

const QString kNotValidText = QStringLiteral("Not a valid Text Language Database");
const QString kHeaderSection = QStringLiteral("Language Desk");

} // namespace

bool LangDesk::OpenLanguageDatabase(const QString& sDatabase, bool bReadOnly, long eDbType)
{
    // Closing first means a failed open never leaves the previous database serving lookups.
    CloseLanguageDatabase();
    // The type is kept even when the open fails. GetTranslation chooses its lookup by it, but with
    // bDbOpen_ false both lookups return the native text.
    lDbType_ = eDbType;
    bool result = true;
    try {
        if (eDbType != TextLanguageDatabase) {
            result = openTable(sDatabase, bReadOnly);
        } else {
            bReadOnly = true; // a text database is never written
            // Both columns use the same header count, so after success asNative_ and asForeign_
            // hold the same number of lines. A failed Native load skips the foreign one.
            result = LoadTextColumn(sDatabase, QStringLiteral("Native"), asNative_);
            if (result)
                result = LoadTextColumn(sDatabase, sForeignColumnName_, asForeign_);
        }
    } catch (const std::exception& e) {
        sErrDescription_ = QString::fromLocal8Bit(e.what());
        result = false;
    }
    if (result) {
        bDbReadOnly_ = bReadOnly;
        sLanguageDB_ = sDatabase;
        bDbOpen_ = true;
    } else {
        // This clears partial state, such as a connection made by openTable or a Native array
        // already loaded. sErrDescription_ is not touched, so the reason survives.
        CloseLanguageDatabase();
    }
    return result;
}

void LangDesk::CloseLanguageDatabase()
{
    closeTable();
    // After a close, each array holds a single empty string rather than nothing.
    asNative_ = QStringList{QString()};
    asForeign_ = QStringList{QString()};
    sLanguageDB_.clear();
    bDbOpen_ = false;
    bDbReadOnly_ = false;
}

void LangDesk::closeTable() noexcept
{
    // Text databases never set connectionName_, so for them only the array and flag resets in
    // CloseLanguageDatabase apply.
    if (connectionName_.isEmpty())
        return;
    // Closing in the middle of an export discards its uncommitted writes.
    if (inTransaction_)
        RollbackExportTransaction();
    // The prepared lookup and the scoped handle are released before removeDatabase, because Qt
    // keeps a connection alive while any query or QSqlDatabase still refers to it.
    lookup_ = QSqlQuery();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
    // Cleared so that a later open that finds no matching column leaves it empty.
    tableColumn_.clear();
}

// Opens the SQLite file and checks the table at once, so that a bad file fails the open. The file
// is never created here. Opened for writing (the export), a missing table is created.
bool LangDesk::openTable(const QString& path, bool readOnly)
{
    // Checked before the connection is opened, since a read-write SQLite open would otherwise
    // create a missing file.
    if (!QFileInfo(path).isFile()) {
        sErrDescription_ = QStringLiteral("Language database not found: %1").arg(path);
        return false;
    }
    if (isAccessFile(path)) {
        sErrDescription_ = QStringLiteral(
            "%1 is an Access database; Access language databases are not supported, convert it "
            "to a SQLite language database").arg(path);
        return false;
    }
    connectionName_ = QStringLiteral("nbx_langdesk_%1").arg(++connectionCounter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        sErrDescription_ = libraryText(db.lastError());
        return false;
    }
    QSqlQuery check(db);
    // The probe names every column that the lookup and the export use, so a table lacking any of
    // them fails here.
    if (!check.exec(QStringLiteral("SELECT Native, bIsUsed, bSkip FROM LangDesk LIMIT 1"))) {
        // The first error is kept, because it is the one reported when the table exists but is
        // malformed.
        const QSqlError err = check.lastError();
        check = QSqlQuery();
        // A file without the table (a new one) is given it; any other failure fails the open.
        QSqlQuery table(db);
        // If this count query itself fails, missingTable stays false and the open fails with the
        // probe's error.
        const bool missingTable = table.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
                                                            " AND name = 'LangDesk' COLLATE NOCASE"))
            && table.next() && table.value(0).toInt() == 0;
        table = QSqlQuery();
        // A read-only open never creates anything, and an existing table is never altered.
        if (readOnly || !missingTable) {
            sErrDescription_ = err.text();
            return false;
        }
        QString createError;
        // Three fixed columns come first, then the seven language columns in languageColumns()
        // order, quoted because some names hold non-ASCII letters.
        QStringList columns = {QStringLiteral("Native TEXT NOT NULL"),
                               QStringLiteral("bIsUsed INTEGER NOT NULL DEFAULT 0"),
                               QStringLiteral("bSkip INTEGER NOT NULL DEFAULT 0")};
        for (const QString& lang : languageColumns())
            columns << quoteIdentifier(lang) + QStringLiteral(" TEXT");
        QSqlQuery create(db);
        // The table and index are created one statement at a time. If only the index fails, the
        // table remains, and a later write open passes the probe.
        if (!create.exec(QStringLiteral("CREATE TABLE LangDesk (%1)").arg(columns.join(QStringLiteral(", "))))
            || !create.exec(QStringLiteral("CREATE INDEX LangDesk_Native ON LangDesk(Native)"))) {
            sErrDescription_ = libraryText(create.lastError());
            return false;
        }
    }
    check = QSqlQuery();

    // The translation column, matched case-insensitively as Jet did. A missing column is not an
    // open failure: each lookup then falls back to the native text.
    QSqlQuery info(db);
    if (info.exec(QStringLiteral("PRAGMA table_info(LangDesk)"))) {
        while (info.next()) {
            const QString name = info.value(1).toString();
            // The first case-insensitive match wins. For example, "english" finds "English", and
            // the table's own spelling is what goes into the quoted SQL.
            if (name.compare(sForeignColumnName_, Qt::CaseInsensitive) == 0) {
                tableColumn_ = name;
                break;
            }
        }
    }
    info = QSqlQuery();
    // Without a column nothing is prepared; GetTranslationAccess tests tableColumn_ before it
    // touches lookup_.
    if (!tableColumn_.isEmpty()) {
        lookup_ = QSqlQuery(db);
        // Only rows whose Native has exactly the text's case match; the first row decides.
        if (!lookup_.prepare(QStringLiteral("SELECT bSkip, %1 FROM LangDesk WHERE Native = ?1 "
                                            "COLLATE BINARY ORDER BY rowid LIMIT 1")
                                 .arg(quoteIdentifier(tableColumn_)))) {
            sErrDescription_ = libraryText(lookup_.lastError());
            return false;
        }
    }
    // Reset on each table open; ExportOneString refuses longer texts.
    lMaxNativeLen_ = 255; // SQLite has no column size: the Access text maximum
    return true;
}

QString LangDesk::GetTranslationAccess(const QString& native)
{
    // An export open leaves bDbReadOnly_ false, so while exporting, lookups return the native text
    // untouched.
    if (native.isEmpty() || !bEnabled_ || !bDbOpen_ || !bDbReadOnly_)
        return native;
    // The error is recorded again on every lookup, but the native text is still returned.
    if (tableColumn_.isEmpty()) {
        sErrDescription_ = QStringLiteral("Language column '%1' not found in the language database")
                               .arg(sForeignColumnName_);
        return native;
    }
    lookup_.bindValue(0, native);
    if (!lookup_.exec()) {
        sErrDescription_ = libraryText(lookup_.lastError());
        return native;
    }
    QString result = native;
    // Without a matching row, or when the row's bSkip is Yes (for example -1), the native text
    // stays.
    if (lookup_.next() && !readYesNo(lookup_.value(0))) {
        const QVariant value = lookup_.value(1);
        // NULL means "not translated"; an empty text is an empty translation.
        if (!value.isNull())
            result = value.toString();
    }
    // This resets the reused prepared statement so it is not left active until the next call.
    lookup_.finish();
    return result;
}

QString LangDesk::GetTranslationText(const QString& native)
{
    if (native.isEmpty() || !bEnabled_ || !bDbOpen_ || !bDbReadOnly_)
        return native;
    long low = 1, high = lNumStrings_;
    const long available = std::min<long>(asNative_.size(), asForeign_.size());
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        // Example: lNumStrings_ 5 with one-element arrays gives middle 3 > 1, so the search stops
        // and the native text is returned.
        if (middle > available)
            break;
        const int cmp = asNative_.at(middle - 1).compare(native, Qt::CaseSensitive);
        if (cmp == 0)
            return asForeign_.at(middle - 1);
        if (cmp < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return native;
}

// Reads one column (section) of a text database into `array` (element i = line i of the section).
bool LangDesk::LoadTextColumn(const QString& file, const QString& column, QStringList& array)
{
    // Header: counts, the column's index among the languages, and where its section starts. The
    // header's keys are read once, the first of equal names (in any case) kept; the counts it
    // states cannot make the search outgrow the file itself.
    const IniFile ini(file);
    QHash<QString, QString> headerKeys;
    // Keys are case-folded, and the first of several equal names is kept. Values are cut to 254
    // characters, as are the defaults in headerValue.
    for (const auto& [key, value] : ini.entries(kHeaderSection)) {
        const QString name = key.toCaseFolded();
        if (!headerKeys.contains(name))
            headerKeys.insert(name, value.left(254));
    }
    auto headerValue = [&](const QString& key, const QString& defaultValue) {
        return headerKeys.value(key.toCaseFolded(), defaultValue.left(254));
    };
    // The file size in bytes only caps which n a "Language<n>" key may carry.
    const long numLanguages = std::min<long>(roundVal(headerValue(QStringLiteral("NumberOfLanguages"), QStringLiteral("0"))),
                                             QFileInfo(file).size());
    lNumStrings_ = roundVal(headerValue(QStringLiteral("NumberOfStrings"), QStringLiteral("0")));
    // For example, NumberOfStrings "abc" rounds to 0, and the file is refused.
    if (numLanguages < 1 || lNumStrings_ < 1) {
        sErrDescription_ = kNotValidText;
        CloseLanguageDatabase();
        return false;
    }
    // The column is the lowest n of 1..NumberOfLanguages whose "Language<n>" names it.
    long index = -1;
    // "Native" in any case is index 0 and needs no Language<n> key.
    if (column.compare(QStringLiteral("Native"), Qt::CaseInsensitive) == 0) {
        index = 0;
    } else {
        const QString prefix = QStringLiteral("Language").toCaseFolded();
        for (auto it = headerKeys.cbegin(); it != headerKeys.cend(); ++it) {
            if (!it.key().startsWith(prefix) || it.value().compare(column, Qt::CaseInsensitive) != 0)
                continue;
            bool isNumber = false;
            const QString digits = it.key().mid(prefix.size());
            const long n = digits.toLong(&isNumber);
            // toLong accepts forms such as "01" or "+1"; the comparison with QString::number
            // rejects them. Example: language2=English and language1=english give index 1.
            if (isNumber && n >= 1 && n <= numLanguages && digits == QString::number(n) && (index < 0 || n < index))
                index = n;
        }
    }
    if (index < 0) {
        sErrDescription_ = QStringLiteral("Language column '%1' not found in text language database").arg(column);
        CloseLanguageDatabase();
        return false;
    }
    // A missing or non-numeric offset becomes 0, which fails the seek and leads to the search.
    const long offset = roundVal(headerValue(QStringLiteral("Language%1_Offset").arg(index), QStringLiteral("0")));

    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        sErrDescription_ = QStringLiteral("%1: %2").arg(file, f.errorString());
        CloseLanguageDatabase();
        return false;
    }
    ByteLines lines(f.readAll());
    f.close();

    // The section header: at the offset when it is right there, else searched from the start.
    const QString header = (QLatin1Char('[') + column + QLatin1Char(']')).toUpper();
    // The whole line must equal "[COLUMN]" after uppercasing, so "[English] " with a trailing
    // space fails. Example: column "English" looks for "[ENGLISH]".
    bool found = lines.seek(offset) && !lines.atEnd() && lines.readLine().toUpper() == header;
    if (!found) {
        lines.rewind();
        // The search takes the first matching line anywhere in the file.
        while (!found && !lines.atEnd())
            found = lines.readLine().toUpper() == header;
    }
    if (!found) {
        sErrDescription_ = QStringLiteral("Section [%1] not found in text language database").arg(column);
        CloseLanguageDatabase();
        return false;
    }

    // The array is cleared only once the section is found.
    array.clear();
    // The next lNumStrings_ lines are read, blank lines included, with no stop at a following
    // section.
    while (array.size() < lNumStrings_ && !lines.atEnd()) {
        const QString line = lines.readLine();
        // The text follows the first "=" from the third character on; without one, the whole line.
        // Keys therefore need two characters or more: "1=Idioma" is read whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='), 2);
        array.append(eq >= 0 ? line.mid(eq + 1) : line);
    }
    // A section with fewer lines than NumberOfStrings makes the file invalid.
    if (array.size() < lNumStrings_) {
        sErrDescription_ = kNotValidText;
        CloseLanguageDatabase();
        return false;
    }
    return true;
}

// ---- Export side ----

void LangDesk::requireWritableTable()
{
    // The type is tested first, so a text-kind engine always gets this message, open or not.
    if (lDbType_ == TextLanguageDatabase) {
        sErrDescription_ = QStringLiteral("Text can only be exported to an Access Language Database");
        throw LangDeskError(sErrDescription_);
    }
    // Closed engines and read-only (lookup) opens are both refused.
    if (!bDbOpen_ || connectionName_.isEmpty() || bDbReadOnly_) {
        sErrDescription_ = QStringLiteral("No language database is open for writing");
        throw LangDeskError(sErrDescription_);
    }
}

void LangDesk::BeginExportTransaction()
{
    requireWritableTable();
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    DbError failure;
    if (!beginWrite(db, &failure)) {
        sErrDescription_ = failure.text;
        throw LangDeskError(sErrDescription_);
    }
    // The flag is set only after success, so closeTable rolls back only a transaction that really
    // began.
    inTransaction_ = true;
}

void LangDesk::CommitExportTransaction()
{
    requireWritableTable();
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    DbError failure;
    if (!commitWrite(db, &failure)) {
        sErrDescription_ = failure.text;
        // Cleared on failure too, so no rollback is attempted after a failed commit.
        inTransaction_ = false;
        throw LangDeskError(sErrDescription_);
    }
    inTransaction_ = false;
}

void LangDesk::RollbackExportTransaction() noexcept
{
    // Returns quietly when nothing is pending; it is safe to call from closeTable, which is
    // noexcept.
    if (!inTransaction_ || connectionName_.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    rollbackWrite(db);
    inTransaction_ = false;
}

void LangDesk::ExportStrings(long count)
{
    requireWritableTable();
    {
        QSqlQuery q(QSqlDatabase::database(connectionName_, false));
        // Every row is first marked unused. ExportOneString then marks each built-in text still
        // present, so rows left at 0 are texts no longer in use.
        if (!q.exec(QStringLiteral("UPDATE LangDesk SET bIsUsed = 0"))) {
            sErrDescription_ = libraryText(q.lastError());
            throw LangDeskError(sErrDescription_);
        }
    }
    // The built-in texts themselves, never a translation or a width-test padding, with their
    // escapes as written.
    struct EscapesOff {
        LangDesk& d;
        // While it lives, GetS returns texts with their "{\r}" and "{\n}" escapes as written. The
        // destructor switches conversion on again when the loop ends or ExportOneString throws.
        explicit EscapesOff(LangDesk& e) : d(e) { d.bConvertEscapes_ = false; }
        ~EscapesOff() { d.bConvertEscapes_ = true; }
    } guard(*this);
    // Ids run from 1 to count-1; neither id 0 nor count itself is exported.
    for (long id = 1; id < count; ++id) {
        const QString text = GetNativeString(id, sUnknownStrID_);
        // Any text beginning with sUnknownStrID_ is left out of the export.
        if (!text.startsWith(sUnknownStrID_))
            ExportOneString(text);
    }
}

void LangDesk::ExportOneString(const QString& text)
{
    if (text.isEmpty())
        return;
    // The length is counted in UTF-16 units. Example: a 300-character text exceeds 255, so it is
    // reported and skipped without throwing.
    if (text.size() > lMaxNativeLen_) {
        prompter().message(QStringLiteral("The following string of %1 characters is longer than the "
                                          "maximum of %2 characters that can be stored in the "
                                          "language database:\r\r%3")
                               .arg(text.size()).arg(lMaxNativeLen_).arg(text),
                           Prompter::Icon::None, Prompter::Buttons::Ok);
        return;
    }
    // A closed engine skips silently, but only after the length check, so overlong texts are still
    // reported.
    if (!bDbOpen_)
        return;
    requireWritableTable();
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlQuery q(db);
    // Only the first exact-case row is marked; duplicates keep their flag.
    q.prepare(QStringLiteral("UPDATE LangDesk SET bIsUsed = 1 WHERE rowid = (SELECT rowid FROM "
                             "LangDesk WHERE Native = ?1 COLLATE BINARY ORDER BY rowid LIMIT 1)"));
    q.bindValue(0, text);
    if (!q.exec()) {
        sErrDescription_ = libraryText(q.lastError());
        throw LangDeskError(sErrDescription_);
    }
    // When no row was marked, the text is new and is inserted with bSkip 0 and no translations.
    if (q.numRowsAffected() > 0)
        return;
    q.prepare(QStringLiteral("INSERT INTO LangDesk (Native, bIsUsed, bSkip) VALUES (?1, 1, 0)"));
    q.bindValue(0, text);
    if (!q.exec()) {
        sErrDescription_ = libraryText(q.lastError());
        throw LangDeskError(sErrDescription_);
    }
}

bool LangDesk::CreateLanguageDatabase(const QString& path, DbError* error)
{
    // An existing file is refused, never overwritten.
    if (QFileInfo::exists(path)) {
        if (error)
            *error = DbError::sentence(QStringLiteral("%1 already exists").arg(path));
        return false;
    }
    // A separate engine, so the database open on langDesk() is untouched.
    LangDesk engine;
    // Opening an existing empty file for writing creates the table.
    QFile f(path);
    // errno is cleared so that the captured code belongs to this open.
    errno = 0;
    if (!f.open(QIODevice::WriteOnly)) {
        const int systemError = errno;
        if (error)
            *error = {DbError::Kind::Database, systemErrorCode(systemError),
                      QStringLiteral("%1: %2").arg(path, f.errorString())};
        return false;
    }
    f.close();
    // The write open of an empty file makes openTable create the LangDesk table and its index.
    if (!engine.OpenLanguageDatabase(path, false, AccessLanguageDatabase)) {
        if (error)
            *error = {DbError::Kind::Database, 0, engine.sErrDescription()};
        // On failure, the empty file created above is removed again.
        QFile::remove(path);
        return false;
    }
    engine.CloseLanguageDatabase();
    return true;
}

// ---- SetupLanguage ----

bool SetupLanguage(QString& name, const QString& language, LangDesk& engine)
{
    // The data folder is tried before the resources folder.
    return SetupLanguage(name, language, engine, {AppPaths::dataDir(), AppPaths::resourceDir()});
}

bool SetupLanguage(QString& name, const QString& language, LangDesk& engine, const QStringList& folders)
{
    try {
        // Switched off first, so any call other than "<TESTWIDTH>" ends the width test.
        engine.setBTestStrWidth(false);
        const QString trimmed = name.trimmed();
        // The width test leaves any open database as it was.
        if (trimmed.toUpper() == QStringLiteral("<TESTWIDTH>")) {
            engine.setBTestStrWidth(true);
            return true;
        }
        if (trimmed.isEmpty() || language.trimmed().isEmpty()) {
            engine.CloseLanguageDatabase();
            return true;
        }
        const QString upper = trimmed.toUpper();
        // Examples: "nbx.mdb.txt" contains ".MDB", so it is table kind; "nbx.db" is table kind;
        // "nbx.lng" is text kind.
        const long type = (upper.contains(QStringLiteral(".MDB")) || upper.endsWith(QStringLiteral(".DB")))
                              ? LangDesk::AccessLanguageDatabase
                              : LangDesk::TextLanguageDatabase;
        // Set before opening, because openTable and LoadTextColumn both look the column up by this
        // name.
        engine.setSForeignColumnName(language);

        QStringList candidates;
        if (QDir::isAbsolutePath(name)) {
            candidates << name;
        } else {
            for (const QString& folder : folders)
                candidates << AppPaths::resolve(folder, name);
        }
        // The reason shown is that of the first file found; "not found" only when none exists.
        QString reason;
        bool reasonOfExistingFile = false;
        for (const QString& path : candidates) {
            // Opened read-only so that lookups are active.
            if (engine.OpenLanguageDatabase(path, true, type)) {
                name = path;
                return true;
            }
            const bool exists = QFileInfo(path).isFile();
            // Example: the data-folder file is missing and the resources file exists but is bad,
            // so the resources file's reason is shown.
            if (reason.isEmpty() || (exists && !reasonOfExistingFile)) {
                reason = engine.sErrDescription();
                reasonOfExistingFile = exists;
            }
        }
        // `name` is unchanged on failure, so the message shows the name as given.
        prompter().message(QStringLiteral("While opening Language Database (") + name
                               + QStringLiteral(") the following error occurred:\r\r") + reason,
                           Prompter::Icon::Exclamation);
        return false;
    } catch (const std::exception& e) {
        prompter().message(QStringLiteral("SetupLanguage() Error: ") + QString::fromLocal8Bit(e.what()),
                           Prompter::Icon::Exclamation);
        return false;
    }
}

} // namespace nbx
