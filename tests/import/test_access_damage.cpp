// A damaged Access file of ours is read whole or refused whole: every 512-byte sector zeroed in turn,
// every column's type byte set to each other type of the format (and to values past them), and each
// damage the format shows, in the reader the reading child runs. A table's name garbled into another
// name of letters is read as another program's table, whose rows the merge leaves out and tells.
#include "common/Database.h"
#include "import/DatabaseMerge.h"
#include "support/AccessFileWriter.h"
#include "support/TempDatabase.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <optional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace nbx;
using namespace nbx::test;

namespace {

using Type = AccessColumn::Type;

// A column of the program's own files, of the type its name's prefix gives, texts 10 wide.
AccessColumn ours(const QString& n)
{
    const auto typed = [&](const char* prefix) {
        const qsizetype k = qsizetype(qstrlen(prefix));
        return n.startsWith(QLatin1String(prefix)) && n.size() > k && n[k].isUpper();
    };
    // Times of day are dates too.
    const Type t = n == u"TNota" || n == u"memo" ? Type::Memo
                 : typed("Bo") || n == u"CMI"   ? Type::Bool
                 : typed("By")                  ? Type::Byte
                 : typed("L")                   ? Type::Long
                 : typed("I")                   ? Type::Integer
                 : typed("S")                   ? Type::Single
                 : typed("D") || n == u"THoraEmpiezaInt" || n == u"THoraTerminaInt" ? Type::DateTime
                 : Type::Text;
    return {n, t, 10};
}

QVariant sample(const AccessColumn& c, int row)
{
    switch (c.type) {
    case Type::Long: return c.name == u"LNumeroSerie" ? 123456 : 1000 + row;
    case Type::Integer: return 300 + row;
    case Type::Byte: return c.name == u"ByIntervalo" ? 1 + row : 40 + row;
    case Type::Single: return 60.5 + row;
    case Type::Double: return 1.25;
    case Type::DateTime: return QDateTime(QDate(2005, 3, 1 + row), c.name.startsWith(u'T') ? QTime(14, row) : QTime());
    case Type::Bool: return row % 2 == 0;
    case Type::Memo: return QString(5000, QLatin1Char('n')); // spans pages
    case Type::Text: return QStringLiteral("t%1").arg(row); // short: a row of Jet 3 stays under 256 bytes
    }
    return {};
}

// Every table of the program's files with every column, and rows.
QList<AccessTable> ourFile()
{
    QList<AccessTable> out;
    for (const QString& name : schemaTables()) {
        AccessTable t{name, {}, {}};
        for (const QString& c : schemaColumns(name))
            t.columns << ours(c);
        const int rows = name == u"IntervaloInhabil" ? 30 : name == u"Configuracion" ? 1 : name == u"Programacion" ? 2 : 8;
        for (int r = 0; r < rows; ++r) {
            QVariantList values;
            for (const AccessColumn& c : std::as_const(t.columns))
                values << sample(c, r);
            t.rows << values;
        }
        out << t;
    }
    return out;
}

using Tables = QList<std::tuple<QString, QStringList, QList<QVariantList>>>;

// What the reader gives of a file: every table with its columns and rows; none when it refuses it.
std::optional<Tables> contentsOf(const QString& path)
{
    auto reader = makeAccessReader();
    DbError error;
    // A refusal says the file is damaged, or no Access file, as SQLite says it of its own.
    const auto refused = [&]() -> std::optional<Tables> {
        EXPECT_TRUE(error.code == SQLITE_CORRUPT || error.code == SQLITE_NOTADB) << error.text.toStdString();
        return std::nullopt;
    };
    if (!reader->open(path, &error))
        return refused();
    QStringList columns;
    // Every table's definition and first row first: the reader refuses most damage there, before
    // the rows of the tables before it have been read.
    for (const QString& t : reader->tables())
        if (!reader->readTable(t, &columns, [](const QVariantList&) { return false; }, &error))
            return refused();
    Tables tables;
    for (const QString& t : reader->tables()) {
        QList<QVariantList> rows;
        if (!reader->readTable(t, &columns, [&](const QVariantList& r) { rows << r; return true; }, &error))
            return refused();
        tables.append({t, columns, rows});
    }
    return tables;
}

// libmdb's own warnings about damage go to standard error: many thousands here.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(2))
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr()
    {
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_;
};

constexpr int kTypeValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0x7f, 0x80, 0xff};

QByteArray u16(int value)
{
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(value), b.data());
    return b;
}
int u16(const QByteArray& b) { return qFromLittleEndian<quint16>(b.constData()); }

// Where the name `name` is kept (a table's in the catalog, one byte a character; a column's in its
// table's definition, two in Jet 4), from its first character on.
qint64 nameAt(const QByteArray& file, const QString& name, bool column, bool jet4)
{
    return file.indexOf(column && jet4 ? QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2)
                                       : name.toLatin1());
}

// Damage the format shows, which the reader refuses: the places damaged, one at a time, and the
// bytes written at each (from what was there).
struct Shown {
    const char* damage;
    QList<qint64> (*places)(const AccessLayout&, const QByteArray& file, bool jet4);
    QByteArray (*bytes)(const QByteArray& was, bool jet4);
};

using L = const AccessLayout&;
using F = const QByteArray&;

const Shown kShown[] = {
    {"a catalog row of an object type Access never writes", [](L l, F, bool) { return l.catalogTypes; },
     [](F, bool) { return u16(54); }},
    {"a table of ours marked as the system's", [](L l, F, bool) { return l.catalogTypes; }, // its flags follow its type
     [](F was, bool) { return was.left(2) + u16(2) + u16(0); }},
    {"a table's name holding a control character", [](L, F f, bool jet4) {
         QList<qint64> out;
         for (const QString& t : schemaTables())
             out << nameAt(f, t, false, jet4);
         return out;
     }, [](F was, bool) { return was.left(1) + '\x7f'; }},
    {"a column of a table of ours under a name none of ours has",
     [](L, F f, bool jet4) { return QList<qint64>{nameAt(f, "TLocal", true, jet4)}; },
     [](F, bool jet4) { return jet4 ? QByteArray("T\0X", 3) : QByteArray("TX"); }},
    {"a memo's length lower than its pieces hold", [](L l, F, bool) { return l.memoLengths; },
     [](F was, bool jet4) { return u16(u16(was) - (jet4 ? 4 : 2)); }},
    {"a memo's length that its chain goes on past", [](L l, F, bool) { return l.memoLengths; },
     [](F, bool jet4) { return u16(jet4 ? 6160 : 3080); }},
    {"a data page's count of rows raised", [](L l, F, bool) { return l.rowCounts; },
     [](F was, bool) { return u16(u16(was) + 1); }},
};

} // namespace

TEST(AccessDamage, EveryZeroedSectorColumnTypeAndDamageTheFormatShowsReadsTheWholeFileOrRefusesIt)
{
    for (const AccessVersion version : {AccessVersion::Jet3, AccessVersion::Jet4}) {
        const char* format = version == AccessVersion::Jet3 ? "Jet 3" : "Jet 4";
        const bool jet4 = version == AccessVersion::Jet4;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ours.mdb"));
        AccessLayout layout;
        ASSERT_TRUE(writeAccessFile(path, ourFile(), version, &layout));
        const std::optional<Tables> whole = contentsOf(path);
        ASSERT_TRUE(whole) << format;
        ASSERT_EQ(whole->size(), 8);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray original = file.readAll();
        const auto write = [&](qint64 at, const QByteArray& b) { file.seek(at) && file.write(b) && file.flush(); };
        // What the reader gives of the file with `bytes` at `at`.
        const auto contentsWith = [&](qint64 at, const QByteArray& bytes) {
            write(at, bytes);
            const std::optional<Tables> c = contentsOf(path);
            write(at, original.mid(at, bytes.size()));
            return c;
        };
        // True when the file with `bytes` at `at` is read, but not as it was.
        const auto readInPartWith = [&](qint64 at, const QByteArray& bytes) {
            const std::optional<Tables> c = contentsWith(at, bytes);
            return c && c != whole;
        };
        QStringList wrong;
        QuietStderr quiet;
        for (qint64 at = 0; at < original.size(); at += 512)
            if (readInPartWith(at, QByteArray(512, '\0')))
                wrong << QStringLiteral("sector at %1 (page %2)").arg(at).arg(at / layout.pageSize);
        // Every type of the format, and past them, where every value reads alike.
        for (const qint64 at : std::as_const(layout.typeBytes))
            for (const int value : kTypeValues)
                if (char(value) != original[at] && readInPartWith(at, QByteArray(1, char(value))))
                    wrong << QStringLiteral("type byte at %1 (page %2) = %3 (was %4)")
                                 .arg(at).arg(at / layout.pageSize).arg(value).arg(int(original[at]));
        for (const Shown& shown : kShown)
            for (const qint64 at : shown.places(layout, original, jet4))
                if (const QByteArray bytes = shown.bytes(original.mid(at, 4), jet4); at < 0 || contentsWith(at, bytes))
                    wrong << QStringLiteral("%1: %2 at %3 (page %4) read").arg(shown.damage, QString::fromLatin1(bytes.toHex())).arg(at).arg(at / layout.pageSize);
        EXPECT_TRUE(wrong.isEmpty()) << format << ": read in part after damage:\n"
                                     << wrong.join(QLatin1Char('\n')).toStdString();

        // A table's name garbled into another name of letters is read as another program's table:
        // the merge leaves its rows out and tells them, so a pending backup is kept.
        TempDatabase db;
        const qint64 name = nameAt(original, "DiaFinalBateria", false, jet4);
        write(name + 5, "l");
        const MergeResult r = mergeDatabaseFile(mainDb(), path);
        write(name + 5, "n");
        EXPECT_EQ(r.status, MergeResult::Status::Merged) << format;
        EXPECT_EQ(r.tablesLeftOut, (QList<std::pair<QString, int>>{{"DiaFilalBateria", 8}})) << format;
    }
}
