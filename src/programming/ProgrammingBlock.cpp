/*
 * Turns the device's programming block to and from the sheet's texts. A reply frame is read byte
 * by byte into a working copy, which is assigned to the device copy only when the frame is long
 * enough. A sheet is written through BlockWriter, which appends every field in block order even
 * after a conversion fails, so later offsets stay fixed, and keeps only the first failure. The
 * block's layout is: seven days of four time bytes, the day and night levels and times, the
 * time-change flag, attenuation, tLeq, mFast, a reserved byte, language, rings, ten-byte interval
 * slots from offset 44, two action bytes at 344 and 345, nine 16-bit octave tenths and, for CMI
 * firmware, one byte at 364. The send frame wraps the block with the PC clock and an XOR check.
 */
#include "programming/ProgrammingBlock.h"

#include "common/Prompter.h"
#include "localisation/Strings.h"
#include "programming/SheetText.h"

#include <cmath>

namespace nbx {

namespace {

constexpr quint8 kStx = 0x02;
constexpr quint8 kEtx = 0x03;
constexpr quint8 kClosed = 0x2D; // '-' in every byte of a closed day

// String ids of the labels used to name a field that cannot be converted.
constexpr long kLabelSessionByDay[7] = {89, 83, 84, 85, 86, 87, 88}; // Sunday first
constexpr long kLabelOctave1 = 161;

// Maps the device's language code to the name the copy stores; an unknown code gives an empty
// text, and the caller then leaves the copy's language as it was.
QString deviceLanguage(quint8 code)
{
    switch (code) {
    case 0: return QStringLiteral("Español");
    case 1: return QStringLiteral("Català");
    case 2: return QStringLiteral("English");
    case 3: return QStringLiteral("Deutsch");
    case 4: return QStringLiteral("Français");
    case 5: return QStringLiteral("Italiano");
    default: return QString();
    }
}

// Seconds action name from its byte: 3 gives "Leq3s", with no zero padding.
QString actionText(quint8 n) { return QStringLiteral("Leq%1s").arg(n); }

// Collects the block; the first conversion failure is kept and ends the build.
class BlockWriter {
public:
    // Holds a reference to the locale, so the writer must not outlive the QLocale it was given.
    explicit BlockWriter(const QLocale& locale) : locale_(locale) {}

    void put(quint8 b) { bytes_.append(char(b)); }
    // Big-endian two's complement: 300 gives 01 2C and -1 gives FF FF. Only the low 16 bits
    // survive, so callers check the range first.
    void put16(int v)
    {
        const quint16 u = quint16(qint16(v));
        put(quint8(u >> 8));
        put(quint8(u & 0xFF));
    }
    bool failed() const { return !error_.isEmpty(); }
    // Only the first reason is kept, so the message names the earliest bad field in block order.
    void fail(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
    }
    // A failed conversion still appends a 0, so every later field lands at its offset.
    void putByte(const QString& text, long labelId, const QString& detail = QString())
    {
        const std::optional<quint8> b = byteValue(text, locale_);
        if (!b)
            fail(invalidFieldMessage(labelId, detail));
        put(b.value_or(0));
    }
    // Hour from the first two characters, minute from the last two.
    void putTime(const QString& text, long labelId, const QString& detail = QString())
    {
        putByte(text.left(2), labelId, detail);
        putByte(text.right(2), labelId, detail);
    }
    // Day, month and a year byte taken from the last two characters as years since 1900: "07"
    // gives 107 and "98" gives 98. A text that is not a sheet date, or whose last two characters
    // are not a byte, writes three zeros and fails.
    void putDate(const QString& text, long labelId, const QString& detail)
    {
        const std::optional<QDate> d = parseSheetDate(text);
        const std::optional<quint8> yy = byteValue(text.right(2), locale_);
        if (!d || !yy) {
            fail(invalidFieldMessage(labelId, detail));
            put(0);
            put(0);
            put(0);
            return;
        }
        put(quint8(d->day()));
        put(quint8(d->month()));
        put(quint8(*yy < 50 ? *yy + 100 : *yy));
    }

    QByteArray bytes_;
    QString error_;
    const QLocale& locale_;
};

} // namespace

// Check byte of a frame; an empty array gives 0.
quint8 xorOf(const QByteArray& bytes)
{
    quint8 x = 0;
    for (char c : bytes)
        x ^= quint8(c);
    return x;
}

// LEN 6 counts the whole frame, from STX to the check byte; the check is appended after the ETX,
// so it covers the ETX too.
QByteArray demanaProgramacioFrame()
{
    QByteArray f;
    f.append(char(kStx)).append(char(0x00)).append(char(0x06)).append(char(kCommandProgramRequest)).append(char(kEtx));
    f.append(char(xorOf(f)));
    return f;
}

// Block byte k is read at frame offset k + 4; LEN is big-endian at frame offsets 1 and 2.
ReplyOutcome parseProgrammingReply(const QByteArray& frame, const QString& versionEqp, DeviceCopy& copy)
{
    ReplyOutcome out;
    // Too short even to hold LEN: the outcome stays TooShort and `copy` is untouched.
    if (frame.size() < kReplyBlockOffset)
        return out;
    const int len = (quint8(frame[1]) << 8) | quint8(frame[2]);
    if (len < kReplyLength || frame.size() < kReplyLength)
        return out;
    auto b = [&](int k) { return quint8(frame[k + kReplyBlockOffset]); };
    auto s16 = [&](int k) { return int(qint16(quint16((b(k) << 8) | b(k + 1)))); };

    // Fields the reply does not carry keep what `copy` held; `copy` changes only once the whole
    // reply has been read.
    DeviceCopy c = copy;
    for (int d = 0; d < 7; ++d) {
        for (int half = 0; half < 2; ++half) {
            // Day d starts at byte 4d with start hour, start minute, end hour and end minute: d =
            // 2 reads bytes 8 to 11.
            const int k = 4 * d + 2 * half;
            c.horario[d][half] = (b(k) == kClosed && b(k + 1) == kClosed) ? QStringLiteral("--:--")
                                                                           : fmtTime(b(k), b(k + 1));
        }
    }
    c.nivelDiaLocal = b(28);
    c.nivelDiaVecino = b(29);
    c.horaEmpiezaNoche = fmtTime(b(30), b(31));
    c.horaTerminaNoche = fmtTime(b(32), b(33));
    c.nivelNocheLocal = b(34);
    c.nivelNocheVecino = b(35);
    c.cambioHora = b(36);
    c.tiempoAtenuacion = qint16(s16(37));
    c.tLeq = b(39);
    c.mFast = b(40);
    if (const QString lang = deviceLanguage(b(42)); !lang.isEmpty())
        c.idioma = lang;
    c.rings = b(43);

    // An all-zero date is an unused slot, the same zeros buildProgrammingBlock writes for one.
    auto date = [&](int j) {
        if (b(j) == 0 && b(j + 1) == 0 && b(j + 2) == 0)
            return kEmptyIntervalDate;
        return fmtDate(b(j), b(j + 1), b(j + 2));
    };
    for (int i = 0; i < kIntervalCount; ++i) {
        // Slot i starts at 44 + 10i: start date (3 bytes), start time (2), end date (3), end time
        // (2). Slot 29 therefore ends at byte 343, just before the action bytes.
        const int j = 44 + 10 * i;
        c.intervals.fechaIni[i] = date(j);
        c.intervals.horaIni[i] = fmtTime(b(j + 3), b(j + 4));
        c.intervals.fechaFi[i] = date(j + 5);
        c.intervals.horaFi[i] = fmtTime(b(j + 8), b(j + 9));
    }

    const quint8 local = b(344);
    // 1 to 10 gives the seconds name; 0 and anything above 10, including the 125 written for
    // Leq125, read as Leq125ms.
    c.tipoActuacionLocal = (local >= 1 && local <= 10) ? actionText(local) : QStringLiteral("Leq125ms");
    const quint8 vecino = b(345);
    // Only the neighbour action keeps 0, shown as "0" for no action.
    c.tipoActuacionVecino = vecino == 0 ? QStringLiteral("0")
                            : vecino <= 10 ? actionText(vecino)
                                           : QStringLiteral("Leq125ms");
    // The copy holds the octaves at indices 1 to 9, read from bytes 346 to 363 as signed tenths:
    // FF F6 gives -1.0.
    c.octavas[0] = 0.0f;
    for (int m = 1; m <= 9; ++m)
        c.octavas[m] = float(s16(344 + 2 * m)) / 10.0f;

    if (hasCmi(versionEqp)) {
        // A 2.0 device that sent no CMI byte: position 364 is the ETX, so the flag reads as off.
        const bool present = len >= kReplyLengthCmi && frame.size() >= kReplyLengthCmi;
        c.apliCorrecioGlobal = present ? b(364) : 0;
        out.cmiPresent = true;
    }
    copy = c;
    out.status = ReplyStatus::Ok;
    return out;
}

// `cmiPresent` is written even when the reply is rejected.
bool RecibirProgramacion(const QByteArray& frame, const QString& versionEqp, DeviceCopy& copy, bool* cmiPresent)
{
    const ReplyOutcome r = parseProgrammingReply(frame, versionEqp, copy);
    if (cmiPresent)
        *cmiPresent = r.cmiPresent;
    if (r.status != ReplyStatus::Ok) {
        prompter().message(GetS(62), Prompter::Icon::Critical);
        return false;
    }
    return true;
}

// Nothing is written to `block` on failure, and `error` is filled only when it is given.
bool buildProgrammingBlock(const SheetValues& s, QByteArray* block, DbError* error, const QLocale& locale)
{
    BlockWriter w(locale);
    for (int d = 0; d < 7; ++d) {
        // A day counts as closed when its start text begins with "--": it gets four '-' bytes,
        // whatever its end text holds.
        if (s.horarioIni[d].left(2) == QLatin1String("--")) {
            for (int n = 0; n < 4; ++n)
                w.put(kClosed);
        } else {
            w.putTime(s.horarioIni[d], kLabelSessionByDay[d]);
            w.putTime(s.horarioFi[d], kLabelSessionByDay[d]);
        }
    }
    w.putByte(s.diaLocal, 102);
    w.putByte(s.diaVei, 103);
    w.putTime(s.empiezaNoche, 78);
    w.putTime(s.terminaNoche, 79);
    w.putByte(s.nitLocal, 104);
    w.putByte(s.nitVei, 105);
    // Any value other than 1 is sent as 0.
    w.put(s.cambioHora == 1 ? 1 : 0);
    {
        const std::optional<double> v = boxNumber(s.tiempoAtenuacion, locale);
        // Rounded to a whole number before the range check, so 2.4 becomes 2; a value outside the
        // signed 16-bit range fails and writes 0.
        const double r = v ? std::nearbyint(*v) : 0.0;
        if (!v || r < -32768 || r > 32767)
            w.fail(invalidFieldMessage(80));
        w.put16(v ? int(r) : 0);
    }
    w.putByte(s.tLeq, 10);
    w.putByte(s.mFast, 77);
    w.put(0); // reserved
    w.put(0); // device display language: always sent as 0
    w.putByte(s.rings, 170);

    for (int i = 0; i < kIntervalCount; ++i) {
        const QString n = QString::number(i + 1);
        // A start date that is not a sheet date marks the slot unused: ten zero bytes, whatever
        // its other fields hold.
        if (!parseSheetDate(s.intervals.fechaIni[i])) {
            for (int k = 0; k < 10; ++k)
                w.put(0);
            continue;
        }
        // A used interval goes out whole or not at all: stored or imported data may hold a time
        // such as "25:00" that the grid would never take.
        if (!parseSheetTime(s.intervals.horaIni[i]) || !parseSheetTime(s.intervals.horaFi[i]))
            w.fail(invalidFieldMessage(143, n));
        w.putDate(s.intervals.fechaIni[i], 143, n);
        w.putTime(s.intervals.horaIni[i], 143, n);
        w.putDate(s.intervals.fechaFi[i], 143, n);
        w.putTime(s.intervals.horaFi[i], 143, n);
    }

    // The leading number is rounded; a result outside 0 to 255 fails and writes 0, which keeps the
    // byte count.
    auto action = [&](const QString& text, long labelId) {
        const double r = std::nearbyint(leadingNumber(text));
        if (r < 0 || r > 255)
            w.fail(invalidFieldMessage(labelId));
        w.put(r >= 0 && r <= 255 ? quint8(r) : 0);
    };
    if (s.optionLocal == LocalAction::Leq125)
        w.put(125);
    else
        action(s.tempsActLoc, 65);
    if (s.optionVei == VecinoAction::No)
        w.put(0);
    else if (s.optionVei == VecinoAction::Leq125)
        w.put(125);
    else
        action(s.tempsActVei, 66);

    for (int m = 0; m < 9; ++m) {
        const QString& t = s.octavas[m];
        const std::optional<double> v = boxNumber(t, locale); // an empty box is refused like a level
        // Octaves go as signed tenths: 12.34 becomes 123 and -1.5 becomes -15.
        const double tenths = v ? std::nearbyint(*v * 10.0) : 0.0;
        if (!v || tenths < -32768 || tenths > 32767)
            w.fail(invalidFieldMessage(kLabelOctave1 + m));
        w.put16(v ? int(tenths) : 0);
    }
    // The CMI byte is appended only for firmware with CMI, which makes the block 365 bytes.
    if (hasCmi(s.version))
        w.put(s.cmi == 1 ? 1 : 0);

    if (w.failed()) {
        if (error)
            *error = DbError::sentence(w.error_);
        return false;
    }
    *block = w.bytes_;
    return true;
}

bool buildTramaProgramacion(const SheetValues& sheet, const QDateTime& now, QByteArray* frame, DbError* error,
                            const QLocale& locale)
{
    QByteArray block;
    if (!buildProgrammingBlock(sheet, &block, error, locale))
        return false;
    // LEN counts the whole frame: STX, two LEN bytes and the command (4), the clock (6), the
    // block, then ETX and the check (2). A 364-byte block gives 376.
    const int len = 4 + 6 + int(block.size()) + 2;
    QByteArray f;
    f.append(char(kStx)).append(char(len >> 8)).append(char(len & 0xFF)).append(char(kCommandProgramSend));
    const QDate d = now.date();
    const QTime t = now.time();
    // The year is sent as years since 1900, like the interval dates in the block.
    f.append(char(d.day())).append(char(d.month())).append(char(d.year() - 1900));
    f.append(char(t.hour())).append(char(t.minute())).append(char(t.second()));
    f.append(block);
    f.append(char(kEtx));
    f.append(char(xorOf(f)));
    *frame = f;
    return true;
}

} // namespace nbx
