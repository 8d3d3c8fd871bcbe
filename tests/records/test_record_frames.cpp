// The download's frames decoded from frames built byte by byte at their documented offsets.
#include "common/Database.h"
#include "records/RecordFrames.h"
#include "records/RecordStore.h"
#include "support/TempDatabase.h"

#include <QSqlQuery>

#include <gtest/gtest.h>
#include <functional>
#include <sqlite3.h>

namespace nbx::test {
namespace {

// A received frame of `len` bytes with the given bytes set (others zero).
FrameBuffer frameOf(int len, std::initializer_list<std::pair<int, int>> bytes = {})
{
    FrameBuffer f;
    // Clearing first keeps every byte that is not listed at zero, so a field left unset decodes as
    // 0 rather than leftover data.
    f.clear();
    // Every built frame starts with 0x02, as every request frame further down does.
    f[0] = 0x02;
    // Bytes 1 and 2 carry the length big-endian: 60 is written as 0x00, 0x3C.
    f[1] = uint8_t(len >> 8);
    f[2] = uint8_t(len);
    // The listed bytes are written after the header, so a pair can also overwrite bytes 0 to 2.
    for (auto [k, v] : bytes)
        f[k] = uint8_t(v);
    // The received length is set on its own, so a case can later shorten it with setLength while
    // the header still states the full length.
    f.setLength(len);
    return f;
}

// Writes the low 16 bits of v big-endian at k and k+1: 455 (0x01C7) becomes 0x01, 0xC7.
void put16(FrameBuffer& f, int k, int v)
{
    f[k] = uint8_t((v >> 8) & 0xFF);
    f[k + 1] = uint8_t(v & 0xFF);
}

// Writes the low 24 bits big-endian at k to k+2: 90000 (0x015F90) becomes 0x01, 0x5F, 0x90.
void put24(FrameBuffer& f, int k, int v)
{
    f[k] = uint8_t((v >> 16) & 0xFF);
    put16(f, k + 1, v & 0xFFFF);
}

// A moment is five consecutive bytes in the order day, month, year, hour, minute. The year byte
// decodes with 1900 added: 124 is 2024 and 125 is 2025.
void putMoment(FrameBuffer& f, int k, int d, int m, int y, int h, int mi)
{
    for (int v : {d, m, y, h, mi})
        f[k++] = uint8_t(v);
}

// The download's lower bound. In the rules tables an interval ending exactly here is stored, one
// ending a minute earlier is Older, and a session is judged by its start.
const QDateTime kFrom(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);

// A valid interval: end 15/03/2024 10:30, T = 15, every field set to a distinct value.
FrameBuffer goldenInterval()
{
    // The trailing 0x03 sits at index 58, the second-to-last byte of this 60-byte frame; index 59
    // stays zero.
    FrameBuffer f = frameOf(60);
    putMoment(f, 4, 15, 3, 124, 10, 30);
    put16(f, 9, 7);      // IDesco
    put16(f, 11, 11);    // IPasadasVecino
    put16(f, 13, 13);    // IPasadasLocal
    put16(f, 15, 0);     // IE3
    put16(f, 17, 455);   // SLeqVecino 45.5 (not clamped)
    put16(f, 19, 823);   // SLeqLocal 82.3
    f[21] = 35;          // ByNivelLeqVecino
    f[22] = 90;          // ByNivelLeqLocal
    // T is the interval's length in minutes, so the start is the end minus 15: 10:30 becomes the
    // expected "10:15" on the same day.
    f[23] = 15;          // ByTLeq
    // Levels arrive in tenths: 1012, 655 and 1099 decode as 101.2, 65.5 and 109.9. The moment
    // following each level is written as day-first text plus an hh:mm time.
    put16(f, 24, 1012);
    putMoment(f, 26, 15, 3, 124, 10, 21);
    put16(f, 31, 655);
    putMoment(f, 33, 15, 3, 124, 10, 17);
    put16(f, 38, 1099);
    f[40] = 105;
    put16(f, 41, 3);
    // Offset 43 is L1 and offset 45 is L5 (see the rules table). The five levels 950 to 612 decode
    // as 95.0, 90.0, 87.0, 70.0 and 61.2.
    put16(f, 43, 950);
    put16(f, 45, 900);
    put16(f, 47, 870);
    put16(f, 49, 700);
    put16(f, 51, 612);
    f[53] = 4;
    f[54] = 0x85; // RS-232 yes, ENA 5
    f[55] = 0x02; // programming no, line 2
    // Action bytes: 1 gives the text "Leq1s" and 125 gives "Leq125ms".
    f[56] = 1;
    f[57] = 125;
    f[58] = 0x03;
    return f;
}

FrameBuffer goldenSession()
{
    // Start 15/03 22:05, end 16/03 03:40. The 70-byte frame ends with 0x03 at index 68.
    FrameBuffer f = frameOf(70);
    putMoment(f, 4, 15, 3, 124, 22, 5);
    putMoment(f, 9, 16, 3, 124, 3, 40);
    // Bytes 14 to 21: two levels, night start 22:00, night end 08:00, then two more levels. The
    // hours are copied as hh:mm text without range checks (see the "25:70" case).
    f[14] = 90; f[15] = 35; f[16] = 22; f[17] = 0; f[18] = 8; f[19] = 0; f[20] = 85; f[21] = 30;
    // Attenuation time 9000 is stored; 9001 is dropped in the rules table.
    put16(f, 22, 9000);
    // The 24-bit counters 2, 300, 90000 and 0 are stored; 90001 in the first of them is dropped.
    put24(f, 24, 2);
    put24(f, 27, 300);     // emission before reception in sessions
    put24(f, 30, 90000);
    // LE3 is zero here. A non-zero value zeroes the session's levels but keeps its counters.
    put24(f, 33, 0);
    // Session Leq 823 decodes as 82.3, and the Leq1'max level 1012 as 101.2.
    put16(f, 36, 823);
    put16(f, 38, 1012);
    putMoment(f, 40, 15, 3, 124, 23, 1);
    put16(f, 45, 655);
    putMoment(f, 47, 16, 3, 124, 1, 2);
    put16(f, 52, 1099);
    f[54] = 105;
    put24(f, 55, 12);
    // Writes L1 to L90 at offsets 58 to 66, stepping 50 down: 950, 900, 850, 800, 750, which
    // decode as 95.0 to 75.0.
    for (int k = 58, v = 950; k <= 66; k += 2, v -= 50)
        put16(f, k, v);
    f[68] = 0x03;
    return f;
}

TEST(RecordFrames, GoldenIntervalDecodesEveryColumn)
{
    // The third argument becomes the first stored column: 123456 heads the expected list.
    const auto d = decodeInterval(goldenInterval(), kFrom, 123456);
    ASSERT_EQ(d.verdict, Verdict::Store);
    // The expected values follow the Intervalos schema's column order, which starts with serial,
    // start date, start time, end date and end time.
    const QVariantList expected{123456, "2024-03-15", "10:15", "2024-03-15", "10:30", 15, 82.3, 45.5,
                                "Leq1s", "Leq125ms", 90, 35, 101.2, "15/03/2024", "10:21", 65.5,
                                "15/03/2024", "10:17", 109.9, 105, 3, 95.0, 90.0, 87.0, 70.0, 61.2,
                                -1, 0, 7, 13, 11, 0, 4, 5, 2};
    const QVariantList got = d.record.values();
    const QStringList cols = schemaColumns("Intervalos");
    // A size mismatch stops the test before indexing; the comparison is by text, so 82.3 and 95.0
    // match however the record types them.
    ASSERT_EQ(got.size(), cols.size());
    for (int i = 0; i < cols.size(); ++i)
        EXPECT_EQ(got[i].toString(), expected[i].toString()) << cols[i].toStdString();
}

TEST(RecordFrames, GoldenSessionDecodesEveryColumn)
{
    const auto d = decodeSession(goldenSession(), kFrom, 123456);
    ASSERT_EQ(d.verdict, Verdict::Store);
    const QVariantList expected{123456, "2024-03-15", "22:05", "2024-03-16", "03:40", 82.3, 90, 35,
                                "22:00", "08:00", 85, 30, 9000, 2, 300, 90000, 0, 109.9, 105, 12,
                                101.2, "15/03/2024", "23:01", 65.5, "16/03/2024", "01:02", 95.0,
                                90.0, 85.0, 80.0, 75.0};
    const QVariantList got = d.record.values();
    const QStringList cols = schemaColumns("Sesiones");
    ASSERT_EQ(got.size(), cols.size());
    for (int i = 0; i < cols.size(); ++i)
        EXPECT_EQ(got[i].toString(), expected[i].toString()) << cols[i].toStdString();
}

TEST(RecordFrames, IntervalRulesTable)
{
    // One case per rule: each starts from the golden frame, applies one change, and checks the
    // verdict and, for stored records, chosen fields.
    struct Case {
        const char* what;
        std::function<void(FrameBuffer&)> change;
        Verdict verdict;
        std::function<void(const IntervalRecord&)> check;
    };
    // Worked cases: end 02/03 00:10 with T=30 starts 01/03 23:40; end 01/01/2025 00:00 with T=2
    // starts 31/12/2024 23:58. Local Leq clamps to 59..121 (0 and 1250 tenths give 59 and 121),
    // while the neighbour Leq stays 0.0 and 125.0.
    const std::vector<Case> cases = {
        {"end frame", [](FrameBuffer& f) { f[4] = 0; }, Verdict::End, nullptr},
        {"short end frame", [](FrameBuffer& f) { f[4] = 0; f.setLength(6); }, Verdict::Short, nullptr},
        {"short record", [](FrameBuffer& f) { f.setLength(40); }, Verdict::Short, nullptr},
        {"31 February", [](FrameBuffer& f) { f[4] = 31; f[5] = 2; }, Verdict::Skip, nullptr},
        {"hour 24", [](FrameBuffer& f) { f[7] = 24; }, Verdict::Skip, nullptr},
        {"minute 60", [](FrameBuffer& f) { f[8] = 60; }, Verdict::Skip, nullptr},
        {"month 13", [](FrameBuffer& f) { f[5] = 13; }, Verdict::Skip, nullptr},
        {"end equal to FROM", [](FrameBuffer& f) { putMoment(f, 4, 1, 3, 124, 0, 0); }, Verdict::Store, nullptr},
        {"a minute before FROM", [](FrameBuffer& f) { putMoment(f, 4, 29, 2, 124, 23, 59); }, Verdict::Older, nullptr},
        {"month 0xF4 is January", [](FrameBuffer& f) { putMoment(f, 4, 5, 0xF4, 125, 8, 0); }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.DFechaFinal, QDate(2025, 1, 5)); }},
        {"L5 1401", [](FrameBuffer& f) { put16(f, 45, 1401); }, Verdict::Drop, nullptr},
        {"counter top bit", [](FrameBuffer& f) { put16(f, 9, 0x8000); }, Verdict::Drop, nullptr},
        {"IDesco 4001", [](FrameBuffer& f) { put16(f, 9, 4001); }, Verdict::Drop, nullptr},
        {"Leq1'max moment 30/2", [](FrameBuffer& f) { f[26] = 30; f[27] = 2; }, Verdict::Drop, nullptr},
        {"IE3 zeroes levels and passes", [](FrameBuffer& f) { put16(f, 15, 5); }, Verdict::Store,
         [](const IntervalRecord& r) {
             // A non-zero IE3 zeroes levels and pass counters, yet IDesco and IE3 keep their
             // received values.
             EXPECT_EQ(r.SLeqLocal, 0); EXPECT_EQ(r.SLeqVecino, 0); EXPECT_EQ(r.SL90, 0);
             EXPECT_EQ(r.IPasMaxFast, 0); EXPECT_EQ(r.IPasadasLocal, 0); EXPECT_EQ(r.IPasadasVecino, 0);
             EXPECT_EQ(r.IDesco, 7); EXPECT_EQ(r.IE3, 5);
         }},
        {"0 tenths", [](FrameBuffer& f) { put16(f, 19, 0); put16(f, 17, 0); }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.SLeqLocal, 59); EXPECT_EQ(r.SLeqVecino, 0.0); }},
        {"1250 tenths", [](FrameBuffer& f) { put16(f, 19, 1250); put16(f, 17, 1250); }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.SLeqLocal, 121); EXPECT_EQ(r.SLeqVecino, 125.0); }},
        {"60 and 120 unchanged", [](FrameBuffer& f) { put16(f, 43, 600); put16(f, 45, 1200); }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.SL1, 60); EXPECT_EQ(r.SL5, 120); }},
        {"DNA 255", [](FrameBuffer& f) { f[53] = 255; f[54] = 0x85; }, Verdict::Store,
         [](const IntervalRecord& r) {
             // With byte 53 at 255, ENA and insufficient line both read 255 although byte 54's low
             // bits hold 5; the RS-232 bit is still decoded as -1.
             EXPECT_EQ(r.ByENA, 255); EXPECT_EQ(r.ByLineaInsuficiente, 255); EXPECT_EQ(r.BoRS232, -1);
         }},
        {"action texts", [](FrameBuffer& f) { f[56] = 125; f[57] = 0; }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.TTipoActuacionLocal, "Leq125ms"); EXPECT_EQ(r.TTipoActuacionVecino, "0"); }},
        {"action 10 and 0", [](FrameBuffer& f) { f[56] = 0; f[57] = 10; }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.TTipoActuacionLocal, "Leq0s"); EXPECT_EQ(r.TTipoActuacionVecino, "Leq10s"); }},
        {"start on the previous day", [](FrameBuffer& f) { putMoment(f, 4, 2, 3, 124, 0, 10); f[23] = 30; }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.DFechaInicio, QDate(2024, 3, 1)); EXPECT_EQ(r.THoraInicio, "23:40"); }},
        {"start across New Year", [](FrameBuffer& f) { putMoment(f, 4, 1, 1, 125, 0, 0); f[23] = 2; }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.DFechaInicio, QDate(2024, 12, 31)); EXPECT_EQ(r.THoraInicio, "23:58"); }},
        {"spring-forward hour is not shifted", [](FrameBuffer& f) { putMoment(f, 4, 31, 3, 124, 3, 10); f[23] = 30; }, Verdict::Store,
         [](const IntervalRecord& r) { EXPECT_EQ(r.THoraInicio, "02:40"); EXPECT_EQ(r.THoraFinal, "03:10"); }},
    };
    // The process time zone is set so that 31 March 2024 has no local hour from 02:00 to 03:00;
    // the spring-forward case expects the texts kept as received, 02:40 to 03:10.
    qputenv("TZ", "Europe/Madrid");
    for (const Case& c : cases) {
        FrameBuffer f = goldenInterval();
        c.change(f);
        const auto d = decodeInterval(f, kFrom, 1);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        // Checks run only on a stored record, so a wrong verdict is reported once and never
        // inspects an undecoded record.
        if (c.check && d.verdict == Verdict::Store)
            c.check(d.record);
    }
    // Clears TZ afterwards so later tests do not run in Madrid time.
    qunsetenv("TZ");
}

TEST(RecordFrames, SessionRulesTable)
{
    struct Case {
        const char* what;
        std::function<void(FrameBuffer&)> change;
        Verdict verdict;
        std::function<void(const SessionRecord&)> check;
    };
    // Session rules differ from interval ones: month 0xF4 is skipped instead of read as January,
    // and a session starting before FROM is Older even if it ends after it.
    const std::vector<Case> cases = {
        {"end frame", [](FrameBuffer& f) { f[4] = 0; }, Verdict::End, nullptr},
        {"short record", [](FrameBuffer& f) { f.setLength(60); }, Verdict::Short, nullptr},
        {"month 0xF4 skipped", [](FrameBuffer& f) { f[5] = 0xF4; }, Verdict::Skip, nullptr},
        {"starts before FROM, ends after", [](FrameBuffer& f) { putMoment(f, 4, 29, 2, 124, 23, 0); }, Verdict::Older, nullptr},
        {"starts at FROM", [](FrameBuffer& f) { putMoment(f, 4, 1, 3, 124, 0, 0); }, Verdict::Store, nullptr},
        {"end 30 February", [](FrameBuffer& f) { f[9] = 30; f[10] = 2; }, Verdict::Drop, nullptr},
        {"24-bit 90001", [](FrameBuffer& f) { put24(f, 24, 90001); }, Verdict::Drop, nullptr},
        {"attenuation 9001", [](FrameBuffer& f) { put16(f, 22, 9001); }, Verdict::Drop, nullptr},
        {"L90 top bit", [](FrameBuffer& f) { put16(f, 66, 0x8001); }, Verdict::Drop, nullptr},
        {"LE3 zeroes only levels", [](FrameBuffer& f) { put24(f, 33, 12); }, Verdict::Store,
         [](const SessionRecord& r) {
             // LE3 12 zeroes only the levels; pass counts (300) and the maximum-fast passes (12)
             // keep their values.
             EXPECT_EQ(r.SLeq, 0); EXPECT_EQ(r.SL1, 0); EXPECT_EQ(r.SMaxFast, 0);
             EXPECT_EQ(r.LPasadasLocal, 300); EXPECT_EQ(r.LPasMaxFast, 12); EXPECT_EQ(r.LE3, 12);
         }},
        {"Leq 550 and 1250", [](FrameBuffer& f) { put16(f, 36, 550); put16(f, 38, 1250); }, Verdict::Store,
         [](const SessionRecord& r) { EXPECT_EQ(r.SLeq, 59); EXPECT_EQ(r.SMaxLeq1min, 121); }},
        {"night hour 25 kept as received", [](FrameBuffer& f) { f[16] = 25; f[17] = 70; }, Verdict::Store,
         [](const SessionRecord& r) { EXPECT_EQ(r.THoraInicioNoche, "25:70"); }},
    };
    // No time zone is set here; no session case depends on local-time gaps.
    for (const Case& c : cases) {
        FrameBuffer f = goldenSession();
        c.change(f);
        const auto d = decodeSession(f, kFrom, 1);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        if (c.check && d.verdict == Verdict::Store)
            c.check(d.record);
    }
}

TEST(RecordFrames, TotalsDatesAndRequests)
{
    // Four 32-bit big-endian fields from byte 4: 0x0000012C is 300, 0x80000000 is INT32_MIN,
    // 0x7FFFFFFF is INT32_MAX, and the zero bytes 16 to 19 give 0.
    FrameBuffer t = frameOf(22, {{6, 0x01}, {7, 0x2C}, {8, 0x80}, {12, 0x7F}, {13, 0xFF}, {14, 0xFF}, {15, 0xFF}});
    const auto totals = decodeTotals(t);
    ASSERT_TRUE(totals);
    EXPECT_EQ(*totals, (Totals{300, INT32_MIN, INT32_MAX, 0}));
    // One byte short of 22, the totals are rejected altogether.
    t.setLength(21);
    EXPECT_FALSE(decodeTotals(t));

    // Day entries are five-byte moments in 50-byte lists. Bytes 4 to 53 stay zero, and no erased
    // day is expected from them.
    FrameBuffer d = frameOf(156);
    for (int k = 54; k < 104; ++k)
        d[k] = uint8_t(1 + k % 12); // list 2 looks valid and is ignored
    putMoment(d, 104, 15, 3, 124, 10, 5);
    // Each row is invalid in one way: 31 February, month 13, day 0, hour 24, minute 60, month 25.
    // All six are expected to be left out, leaving only the entry at 104.
    const int bad[][5] = {{31, 2, 124, 1, 1}, {1, 13, 124, 1, 1}, {0, 1, 124, 1, 1},
                          {1, 1, 124, 24, 0}, {1, 1, 124, 1, 60}, {12, 25, 105, 1, 1}};
    for (int i = 0; i < 6; ++i)
        putMoment(d, 109 + 5 * i, bad[i][0], bad[i][1], bad[i][2], bad[i][3], bad[i][4]);
    const auto days = decodeDates(d);
    ASSERT_TRUE(days);
    EXPECT_TRUE(days->borrados.isEmpty());
    ASSERT_EQ(days->reprogramados.size(), 1);
    EXPECT_EQ(days->reprogramados[0], (DayEntry{QDate(2024, 3, 15), "10:05"}));
    // A frame of 100 bytes is rejected whole, not decoded in part.
    d.setLength(100);
    EXPECT_FALSE(decodeDates(d));

    // The start's 42 seconds are dropped on the wire: 10:00:42 goes out as 0a 00.
    const RangoFechas r = RangoFechas::fromMoments(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 42), Qt::UTC),
                                                   QDateTime(QDate(2024, 5, 14), QTime(10, 30), Qt::UTC));
    // Length 0x10 (16 bytes), command 05, the two moments as day, month, year, hour, minute, then
    // 03 and one last byte.
    EXPECT_EQ(requestFrame(0x05, r).toHex(' '), "02 00 10 05 0f 03 7c 0a 00 0e 05 7c 0a 1e 03 0d");
    // Only the command differs, and so does the last byte: 0d for 05, 0e for 06.
    EXPECT_EQ(requestFrame(0x06, r).right(2).toHex(' '), "03 0e");
    // Requests without a range are six bytes: header, command, 03 and a last byte.
    EXPECT_EQ(requestFrame(0x02).toHex(' '), "02 00 06 02 03 05");
    EXPECT_EQ(requestFrame(0x03).toHex(' '), "02 00 06 03 03 04");

    // Two-digit years on the wire and back.
    const struct { int year; int wire; } years[] = {{2049, 149}, {2000, 100}, {1999, 99}, {1950, 50}};
    // The year byte is the year minus 1900 for both centuries shown: 2049 goes as 149, 1950 as 50.
    // from() reads the same moment back.
    for (auto y : years) {
        const QDateTime m(QDate(y.year, 12, 31), QTime(23, 59), Qt::UTC);
        const RangoFechas w = RangoFechas::fromMoments(m, m);
        EXPECT_EQ(uint8_t(w.descarga()[2]), y.wire) << y.year;
        EXPECT_EQ(w.from(), m) << y.year;
    }
}

// What the store writes reads back as the record's values, column by column: numbers, texts (one
// beyond ASCII too) and a text with no value (NULL).
TEST(RecordFrames, RecordsAreStoredAsTheirValues)
{
    // A fresh database per test, so the SELECT * below sees only the rows stored here.
    TempDatabase db;
    IntervalRecord interval = decodeInterval(goldenInterval(), kFrom, 123456).record;
    // Text beyond ASCII must come back unchanged.
    interval.TTipoActuacionLocal = QStringLiteral("Leq1s \u00f1\u20ac");
    // A null QString must be written as SQL NULL rather than as an empty text.
    interval.THoraMaxLeq1min = QString();
    SessionRecord session = decodeSession(goldenSession(), kFrom, 123456).record;
    session.THoraInicioNoche = QStringLiteral("d\u00eda");
    {
        RecordStore store;
        DbError error;
        ASSERT_TRUE(store.storeInterval(interval, &error)) << error.text.toStdString();
        ASSERT_TRUE(store.storeSession(session, &error)) << error.text.toStdString();
        ASSERT_TRUE(store.commit(&error)) << error.text.toStdString();
    }
    const std::pair<QString, QVariantList> rows[] = {{"Intervalos", interval.values()}, {"Sesiones", session.values()}};
    for (const auto& [table, values] : rows) {
        const QStringList cols = schemaColumns(table);
        QSqlQuery q(mainDb());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(table)) && q.next());
        for (int i = 0; i < cols.size(); ++i) {
            const QVariant got = q.value(cols[i]);
            // Only a null QString is expected to read back as NULL; every other value, zeros
            // included, must be non-null.
            const bool none = values[i].typeId() == QMetaType::QString && values[i].toString().isNull();
            EXPECT_EQ(got.isNull(), none) << cols[i].toStdString();
            EXPECT_EQ(got.toString(), values[i].toString()) << cols[i].toStdString();
        }
    }
}

// A value the connection refuses to take (here a text beyond its length limit) fails the store
// with SQLite's message: it is not stored as nothing in its place.
TEST(RecordFrames, AValueThatCannotBeBoundFailsTheStore)
{
    TempDatabase db;
    IntervalRecord interval = decodeInterval(goldenInterval(), kFrom, 123456).record;
    RecordStore store;
    DbError error;
    // The first store prepares the statement, so the lowered limit below affects binding a value,
    // not preparing.
    ASSERT_TRUE(store.storeInterval(interval, &error)) << error.text.toStdString(); // prepares the statement
    sqlite3* handle = sqliteHandle(mainDb());
    ASSERT_TRUE(handle);
    // sqlite3_limit returns the previous limit, kept for restoring it. A 1000-byte limit still
    // fits a whole row, but a 1001-character text does not.
    const int limit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1000); // a whole row still fits
    // The second row differs from the first in its start date as well as in the oversized text.
    interval.DFechaInicio = interval.DFechaInicio.addDays(1);
    interval.TTipoActuacionLocal = QString(1001, QLatin1Char('x'));
    EXPECT_FALSE(store.storeInterval(interval, &error));
    // The error carries SQLite's text for SQLITE_TOOBIG rather than a generic message.
    EXPECT_TRUE(error.text.contains(QLatin1String(sqlite3_errstr(SQLITE_TOOBIG)))) << error.text.toStdString();
    // The original limit is restored before committing and counting.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, limit);
    store.commit();
    QSqlQuery q(mainDb());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM Intervalos")) && q.next());
    // Only the first row is in the table: the refused row was not written with a NULL or an empty
    // value.
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// The record's date and time texts are printf's zero-padded numbers, whatever the bytes held.
TEST(RecordFrames, DateAndTimeTextsArePrintfs)
{
    // Includes negatives and values above 99: -5 is expected as "-5" and 100 as "100", just as
    // %02d prints them.
    for (int a : {-123, -5, 0, 7, 9, 10, 59, 99, 100, 255}) {
        for (int b : {-1, 0, 5, 31, 255}) {
            EXPECT_EQ(twoDigitsTime(a, b), QString::asprintf("%02d:%02d", a, b)) << a << " " << b;
        }
    }
    // The stored dates are QDate's ISO text, null where it has none.
    for (const QDate d : {QDate(2024, 2, 29), QDate(1905, 12, 1), QDate(987, 1, 10), QDate(12345, 6, 7), QDate(-44, 3, 15),
                          QDate()}) {
        // Covers years of fewer and more than four digits, a negative year and a null date, all
        // printed with %04d.
        EXPECT_EQ(recordDateText(d), QString::asprintf("%02d/%02d/%04d", d.day(), d.month(), d.year())) << d.year();
        IntervalRecord r;
        r.DFechaInicio = d;
        // Index 1 of values() is DFechaInicio, just after the serial.
        const QVariant stored = r.values()[1];
        EXPECT_EQ(stored.toString(), d.toString(Qt::ISODate)) << d.year();
        // A null date must give a null text, which the store writes as NULL.
        EXPECT_EQ(stored.toString().isNull(), d.toString(Qt::ISODate).isNull()) << d.year();
    }
}

} // namespace
} // namespace nbx::test
