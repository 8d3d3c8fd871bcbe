// The programming exchange controller through the serial line on a pseudo-terminal against the
// device simulator, with a window double, scripted prompts and scripted passwords.
#include "programming/Exchange.h"

#include "link/Link.h"
#include "link/Passwords.h"
#include "link/SerialLine.h"
#include "localisation/Strings.h"
#include "nbx70-sim/Simulator.h"
#include "programming/ProgrammingBlock.h"
#include "programming/SheetRepository.h"
#include "support/LinkTestSupport.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace nbx::test {
namespace {

using sim::Fault;
using Answer = Prompter::Answer;
using Icon = Prompter::Icon;

// Every clock passed to the exchange and to the sheet functions returns this moment, so the
// sheet's date "31/12/26" and the clock bytes sent to the device are fixed.
const QDateTime kNow(QDate(2026, 12, 31), QTime(23, 59, 58));
// The message of a wrong password for erasing and for changing the password; a send shows
// GetS(119) instead.
const QString kWrongPassword = QStringLiteral("Contraseña incorrecta");

// The system clock, with a hook run at each blocking pause (the identification's one second).
class HookedClock : public SystemLinkClock {
public:
    // The hook runs before the real pause; SendWireSequenceAndRoundTrip uses it to shorten the
    // pacing from the first blocking pause on.
    void sleepMs(qint64 ms) override
    {
        if (onSleep)
            onSleep();
        SystemLinkClock::sleepMs(ms);
    }
    std::function<void()> onSleep;
};

// The port, noting on the program's own clock when each write left it.
class TimedPort : public SerialLine {
public:
    bool write(const QByteArray& bytes) override
    {
        // The time is taken after the write returns and is noted even when the write fails.
        const bool ok = SerialLine::write(bytes);
        writes.append({clock.nsecsElapsed() / 1000, bytes});
        return ok;
    }
    struct Write {
        qint64 usecs;
        QByteArray bytes;
    };
    // Must be started before the writes it times, as SendWireSequenceAndRoundTrip does; times are
    // in microseconds.
    QElapsedTimer clock;
    QList<Write> writes;
};

// The sheet window without widgets: values, flag, storage, and the busy calls counted.
class FakeWindow : public ExchangeWindow {
public:
    // The repository is held by reference and must outlive the window; the fixture declares repo
    // before window for that.
    explicit FakeWindow(SheetRepository& repo) : repo_(repo) {}
    // sheet stands for the values on screen: the exchange reads and replaces it whole.
    SheetValues sheetValues() const override { return sheet; }
    void showSheetValues(const SheetValues& v) override { sheet = v; }
    bool isModified() const override { return state.fichaModificada; }
    void setModified(bool m) override { state.fichaModificada = m; }
    // Disabled buttons count as busy, so every disable must be matched by an enable for idle() to
    // hold.
    void setSheetButtonsEnabled(bool enabled) override { count(buttonsOff, !enabled); }
    void setBusyDisplay(bool on) override { count(busy, on); }
    void setWaitCursor(bool on) override { count(cursor, on); }
    bool hasStoredSheet(qint32 serial, DbError* error) override { return repo_.exists(serial, error); }
    bool loadStoredSheet(qint32 serial) override
    {
        return CarregaProgramacio(serial, sheet, state, repo_, [] { return kNow; });
    }
    // With failSave the save shows "disk full" and returns false without touching the repository;
    // saves counts every attempt.
    bool saveSheet() override
    {
        ++saves;
        if (failSave) {
            prompter().message(QStringLiteral("disk full"), Icon::Critical);
            return false;
        }
        return GrabaProgramacio(sheet, state, repo_, [] { return kNow; });
    }
    // True only when every busy, cursor and button call was undone.
    bool idle() const { return buttonsOff == 0 && busy == 0 && cursor == 0; }

    SheetValues sheet;
    ProgrammingState state;
    // buttonsOff, busy and cursor are depths that stay 0 or 1; busyShown counts how many times the
    // busy display was turned on.
    int buttonsOff = 0, busy = 0, cursor = 0, saves = 0, busyShown = 0;
    bool failSave = false;

private:
    void count(int& depth, bool on)
    {
        // A second on before its off, or an off without an on, takes the depth out of 0..1 and
        // fails the test.
        depth += on ? 1 : -1;
        EXPECT_TRUE(depth == 0 || depth == 1) << "unbalanced busy calls";
        if (on && &depth == &busy)
            ++busyShown;
    }
    SheetRepository& repo_;
};

// The members below are built in the order they are declared, so db, repo, port, clock and pstate
// exist before window, link and x take references to them.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start(&error)) << error.toStdString();
        // The serial line is pointed at the simulator's pseudo-terminal.
        link.state.SerialDevice = sim.portPath();
        blankSheet();
    }
    void TearDown() override
    {
        // The port is closed before the simulator stops.
        link.cerrarPuerto();
        sim.stop();
    }
    void blankSheet()
    {
        // The state filled by CreaProgramacio is thrown away; only the blank values reach the
        // window, and the modified flag is cleared.
        ProgrammingState st;
        window.sheet = SheetValues();
        CreaProgramacio(window.sheet, st, [] { return kNow; }, QLocale::c());
        window.state.fichaModificada = false;
    }
    // Receives the device's programming into a blank sheet and saves it.
    void receiveAndSave()
    {
        blankSheet();
        ASSERT_EQ(x.Recibir(), SessionOutcome::Done) << messages().join(QLatin1String(" | ")).toStdString();
        ASSERT_TRUE(window.saveSheet());
        // Messages of the set-up receive are dropped, so the test's checks see only its own.
        prompts.shown.clear();
    }
    // Messages other than the connection prompt.
    QStringList messages() const
    {
        // Leaving out GetS(15) lets tests compare messages the same way whether the connection
        // prompt was shown or not.
        QStringList t;
        for (const auto& s : prompts.shown)
            if (s.text != GetS(15))
                t << s.text;
        return t;
    }
    void expectClosed(const char* what)
    {
        EXPECT_TRUE(window.idle()) << what;
        EXPECT_FALSE(link.port.isOpen()) << what;
    }

    TempDatabase db;
    SheetRepository repo;
    FakeWindow window{repo};
    sim::Simulator sim;
    TimedPort port;
    HookedClock clock;
    Link link{port, clock, shortLinkTiming()};
    ScriptedPrompter prompts;
    ScriptedPasswords asker;
    ProgrammingState pstate;
    ProgrammingExchange x{window, link, pstate, [] { return kNow; }, QLocale::c()};
};

TEST_F(Exchange, ReceiveWithoutStoredSheetGivesANewUnsavedSheet)
{
    // A value the device does not send: the received sheet replaces the one on screen whole, so
    // contacto comes back empty.
    window.sheet.contacto = QStringLiteral("someone else");
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done);
    EXPECT_EQ(messages(), QStringList{GetS(61)});
    const SheetValues& s = window.sheet;
    EXPECT_EQ(s.numeroSerie, "123456");
    EXPECT_EQ(s.version, "2.0");
    EXPECT_EQ(s.fecha, "31/12/26");
    EXPECT_TRUE(s.contacto.isEmpty());
    EXPECT_TRUE(s.cmiVisible);
    // Saturday start and end read as one text, 10:00 then 02:00.
    EXPECT_EQ(s.horarioIni[Sabado] + s.horarioFi[Sabado], "10:0002:00");
    EXPECT_EQ(s.empiezaDia, "08:00");
    EXPECT_EQ(s.octavas[8], "-30");
    EXPECT_FALSE(compareWithDevice(s, pstate.deviceCopy, QLocale::c()).differs());
    EXPECT_TRUE(window.state.fichaModificada);
    // The new sheet is marked modified but nothing is stored for the serial number.
    EXPECT_FALSE(repo.exists(123456));
    EXPECT_FALSE(x.lastComparison().differs());
    expectClosed("receive");
}

TEST_F(Exchange, ReceiveIntoStoredSheetListsExactlyTheDifferingFields)
{
    receiveAndSave();
    // Four stored fields changed: three listed as rows, and interval index 1 listed separately
    // below.
    window.sheet.horarioIni[Lunes] = QStringLiteral("09:00");
    window.sheet.diaLocal = QStringLiteral("91");
    window.sheet.octavas[2] = QStringLiteral("6");
    window.sheet.intervals.horaFi[1] = QStringLiteral("07:00");
    ASSERT_TRUE(window.saveSheet());
    const SheetValues stored = window.sheet;
    // With another sheet on screen, the receive loads the stored sheet for the device's serial
    // before comparing.
    blankSheet(); // another sheet on screen: the stored one is loaded

    prompts.answer(Answer::Ok);     // connect
    prompts.answer(Answer::Ok);     // GetS(61)
    prompts.answer(Answer::Cancel); // keep the stored values
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done);
    const Comparison& c = x.lastComparison();
    EXPECT_EQ(c.rows, QStringList({GetS(83), GetS(102), GetS(163)}));
    // Interval index 1 is reported as number 2.
    EXPECT_EQ(c.intervals, QList<int>{2});
    // The stored value is on the left of "<->", the device's on the right.
    EXPECT_TRUE(c.informe.contains(GetS(83) + " \t09:00-23:30 <-> 08:00-23:30\r"));
    EXPECT_TRUE(c.informe.contains(GetS(81) + "\t  2\r"));
    EXPECT_EQ(prompts.shown.last().text, c.informe);
    EXPECT_EQ(window.sheet.horarioIni[Lunes], stored.horarioIni[Lunes]);
    // Cancel keeps the stored values and leaves the sheet unmodified.
    EXPECT_FALSE(window.state.fichaModificada);

    // No answer is scripted here, so OK takes the device's values into the sheet now on screen;
    // contacto, which the device does not send, stays as stored.
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done); // now the same sheet; OK takes the device's values
    EXPECT_EQ(x.lastComparison().rows.size(), 3);
    EXPECT_FALSE(compareWithDevice(window.sheet, pstate.deviceCopy, QLocale::c()).differs());
    EXPECT_EQ(window.sheet.contacto, stored.contacto);
    EXPECT_TRUE(window.state.fichaModificada);
    expectClosed("receive");
}

TEST_F(Exchange, ReceiveTakesTheDeviceFirmwareIntoAStoredSheet)
{
    receiveAndSave();
    window.sheet.version = QStringLiteral("1.9");
    ASSERT_TRUE(window.saveSheet());
    blankSheet();
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done);
    EXPECT_EQ(window.sheet.version, "2.0");
    EXPECT_TRUE(window.state.fichaModificada);
    // A 1.9 sheet never stored the global correction: with the device's 2.0 it is compared.
    EXPECT_EQ(x.lastComparison().rows, QStringList{QStringLiteral("ENOS")});
    EXPECT_EQ(window.sheet.cmi, 1);
    EXPECT_TRUE(window.sheet.cmiVisible) << "the CMI box shows at once";

    // Back across 2.0: a 1.9 device hides the box.
    ASSERT_TRUE(window.saveSheet());
    sim::DeviceConfig cfg = sim.config();
    cfg.firmware = QStringLiteral("1.9");
    // The device is made a 1.9 unit; its programming block is cleared as well.
    cfg.programmingBlock.clear();
    sim.setConfig(cfg);
    blankSheet();
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done);
    EXPECT_EQ(window.sheet.version, "1.9");
    EXPECT_FALSE(window.sheet.cmiVisible);
}

// The send's wire sequence byte for byte: CAN, the password frame at the real pacing, the
// identification request, then the programming frame (shortened pacing from the identification's
// pause on, so the 377-byte frame does not take 19 s).
TEST_F(Exchange, SendWireSequenceAndRoundTrip)
{
    receiveAndSave();
    window.sheet.diaLocal = QStringLiteral("77");
    window.sheet.octavas[1] = QStringLiteral("-5.5");
    window.sheet.intervals.fechaIni[5] = QStringLiteral("01/02/27");
    window.sheet.intervals.horaIni[5] = QStringLiteral("10:00");
    window.sheet.intervals.fechaFi[5] = QStringLiteral("02/02/27");
    window.sheet.intervals.horaFi[5] = QStringLiteral("11:30");
    // Each weekday its own hours, so that days in the wrong order cannot pass.
    for (int d = Domingo; d <= Sabado; ++d) {
        // For example d = 3 gives the hours "13:15" to "05:33".
        window.sheet.horarioIni[d] = QStringLiteral("%1:%2").arg(10 + d).arg(d * 5, 2, 10, QLatin1Char('0'));
        window.sheet.horarioFi[d] = QStringLiteral("%1:3%2").arg(2 + d, 2, 10, QLatin1Char('0')).arg(d);
    }
    // A modified sheet is saved before it is sent, so the flag is clear afterwards.
    window.state.fichaModificada = true;
    const SheetValues sent = window.sheet;
    sim.clearLog();
    port.writes.clear();
    port.clock.start();
    // The password frame goes out at 50 ms a byte; the hook drops the pacing to 1 ms at the first
    // blocking pause, the identification's second.
    link.timing.paceMs = 50;
    clock.onSleep = [this] { link.timing.paceMs = 1; };

    EXPECT_EQ(x.Transmitir(), SessionOutcome::Done);
    // Later pauses must not change the timing again.
    clock.onSleep = nullptr;
    EXPECT_EQ(messages(), QStringList{GetS(61)});
    // The busy display is turned on exactly once for the whole send.
    EXPECT_EQ(window.busyShown, 1);
    expectClosed("send");
    EXPECT_FALSE(window.state.fichaModificada); // saved first

    QByteArray frame;
    // The programming frame is rebuilt from the sent values at kNow to give the expected bytes.
    ASSERT_TRUE(buildTramaProgramacion(sent, kNow, &frame, nullptr, QLocale::c()));
    ASSERT_EQ(frame.size(), 377);
    // The password frame built from the password "1234" held by the scripted asker.
    const QByteArray password = buildFrame(0x0A, "1234");
    // All the PC sent, in order: CAN, the password frame, the 6-byte identification request, the
    // programming frame.
    const QByteArray expected = QByteArray(1, char(0x18)) + password + QByteArray::fromHex("020006010306") + frame;
    EXPECT_EQ(sim.bytesReceived().toHex(' '), expected.toHex(' '));
    EXPECT_EQ(sim.storedClockBytes(), QByteArray::fromHex("1F0C7E173B3A"));
    // The device keeps the week Sunday first, four bytes a day: start hour, minute, end hour, minute.
    const QByteArray block = sim.storedBlock();
    for (int d = Domingo; d <= Sabado; ++d) {
        const QByteArray day = block.mid(4 * d, 4);
        // Day d holds the bytes 10+d, d*5, 2+d and 30+d, the hours and minutes written into the
        // sheet above.
        const char want[4] = {char(10 + d), char(d * 5), char(2 + d), char(30 + d)};
        EXPECT_EQ(day.toHex(' '), QByteArray(want, 4).toHex(' ')) << d;
    }

    // The password frame left one byte at a time, with a pause of 50 ms after each byte up to ETX.
    // The pauses are measured where they are made: the simulator's receive times carry its
    // thread's scheduling delays, which a loaded machine stretches without bound.
    const QList<TimedPort::Write> w = port.writes;
    // w[0] is the CAN and w[1] to w[10] are the ten bytes of the password frame.
    ASSERT_GE(w.size(), 11);
    QByteArray paced;
    for (int i = 1; i <= 10; ++i)
        paced += w[i].bytes;
    EXPECT_EQ(w[0].bytes.toHex(' '), "18");
    EXPECT_EQ(paced.toHex(' '), password.toHex(' '));
    // The gaps are taken from the second paced byte on, each between two single-byte writes.
    for (int i = 2; i <= 10; ++i) {
        EXPECT_EQ(w[i].bytes.size(), 1) << i;
        EXPECT_GE(w[i].usecs - w[i - 1].usecs, 49000) << i; // the clock counts whole milliseconds
    }

    // Receiving again finds what was sent.
    prompts.shown.clear();
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done);
    EXPECT_EQ(messages(), QStringList{GetS(61)});
    EXPECT_FALSE(x.lastComparison().differs()) << x.lastComparison().informe.toStdString();
    // The device copy now holds the values sent, read back from the device.
    EXPECT_EQ(pstate.deviceCopy.nivelDiaLocal, 77);
    EXPECT_EQ(pstate.deviceCopy.intervals.horaFi[5], "11:30");
}

TEST_F(Exchange, OperationsSucceedWithTheRightPassword)
{
    // The device's own serial number, so the erase is not refused as another unit's.
    window.sheet.numeroSerie = QStringLiteral("123456");
    EXPECT_EQ(x.Borrat(), SessionOutcome::Done);
    EXPECT_EQ(sim.recordsCleared(), 1);
    EXPECT_EQ(x.CanviClau(), SessionOutcome::Done);
    // The device now holds the new password, trailing spaces included.
    EXPECT_EQ(sim.config().password, "ab  ");
    EXPECT_EQ(messages(), QStringList({GetS(61), GetS(61)}));
    expectClosed("erase, password");

    prompts.shown.clear();
    // The serial number typed at the test's prompt; "123456" is the simulator's.
    prompts.input(QStringLiteral("123456"));
    EXPECT_EQ(x.Test(), SessionOutcome::Done);
    EXPECT_EQ(prompts.prompts, QStringList{QStringLiteral("Entrar el numero de serie:")});
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Test de inicio fábrica pasado"));
    EXPECT_EQ(prompts.shown[0].icon, Icon::Information);
    expectClosed("test");

    prompts.cancelInput(); // nothing after CAN, no message
    sim.clearLog();
    EXPECT_EQ(x.Test(), SessionOutcome::Cancelled);
    // Up to 10 s are allowed for the CAN to reach the simulator.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !sim.bytesReceived().isEmpty(); }, 10000));
    EXPECT_EQ(sim.bytesReceived(), QByteArray(1, char(0x18)));
    // The cancelled test adds no message to the one of the passed test.
    EXPECT_EQ(prompts.shown.size(), 1);
    expectClosed("test cancelled");
}

// Every failure: exactly one message, buttons back, busy display off, port closed.
TEST_F(Exchange, EachFailureShowsOneMessageAndCloses)
{
    using P = ProgrammingExchange;
    using O = SessionOutcome;
    struct Case {
        const char* name;
        std::function<void()> setup;
        SessionOutcome (P::*op)();
        O outcome;
        // An empty message means the port's open error, checked only for the device path it names.
        QString message; // empty: the port's open error
        Icon icon;
    };
    // GetS(106), ": " and GetS(65) without its last character.
    const QString invalidAction = GetS(106) + ": " + GetS(65).chopped(1);
    // Faults are tied to a command code: 0x04 in the receive cases, 0x01 for model, mode and
    // serial, 0x0C in the erase ones, 0x08 and 0x0D in send and test.
    const Case cases[] = {
        {"receive timeout", [&] { sim.injectFault(Fault::Silence, 0x04); }, &P::Recibir, O::Failed, GetS(31),
         Icon::Critical},
        {"receive bad xor", [&] { sim.injectFault(Fault::BadCheckByte, 0x04); }, &P::Recibir, O::Failed,
         GetS(62), Icon::Critical},
        {"receive model", [&] { sim.injectFault(Fault::WrongModel, 0x01); }, &P::Recibir, O::Failed, GetS(30),
         Icon::Critical},
        {"send wrong password", [&] { asker.current = "9999"; }, &P::Transmitir, O::Failed, GetS(119),
         Icon::Critical},
        {"erase wrong password", [&] { asker.current = "9999"; }, &P::Borrat, O::Failed, kWrongPassword,
         Icon::Critical},
        {"change wrong password", [&] { asker.current = "9999"; }, &P::CanviClau, O::Failed, kWrongPassword,
         Icon::Critical},
        {"send mode off", [&] { sim.injectFault(Fault::ProgrammingModeOff, 0x01); }, &P::Transmitir, O::Failed,
         GetS(64), Icon::Critical},
        {"erase other serial", [&] { sim.injectFault(Fault::WrongSerial, 0x01); }, &P::Borrat, O::Failed,
         GetS(63), Icon::Information},
        {"erase refused", [&] { sim.injectFault(Fault::Nak, 0x0C); }, &P::Borrat, O::Failed, GetS(62),
         Icon::Critical},
        {"erase unanswered", [&] { sim.injectFault(Fault::Silence, 0x0C); }, &P::Borrat, O::Failed, GetS(31),
         Icon::Critical},
        {"send refused", [&] { sim.injectFault(Fault::Nak, 0x08); }, &P::Transmitir, O::Failed, GetS(62),
         Icon::Critical},
        {"send save fails", [&] { window.failSave = true; }, &P::Transmitir, O::Cancelled, "disk full",
         Icon::Critical},
        {"send Leq1s time 0", [&] { window.sheet.tempsActLoc = "00"; }, &P::Transmitir, O::Cancelled,
         invalidAction, Icon::Critical},
        {"test anti-test", [&] { prompts.input("654321"); }, &P::Test, O::Failed,
         QStringLiteral("Desactivar protección anti-test"), Icon::Critical},
        {"test unanswered",
         [&] {
             // The test needs both: a serial number that passes, then no answer.
             prompts.input("123456");
             sim.injectFault(Fault::Silence, 0x0D);
         },
         &P::Test, O::Failed, GetS(31), Icon::Critical},
        {"port fails", [&] { link.state.SerialDevice = "/nonexistent/tty"; }, &P::Borrat, O::Failed, QString(),
         Icon::Critical},
    };
    // One receive first, so every case starts from a stored sheet equal to the device's values.
    receiveAndSave();
    const SheetValues base = window.sheet;
    for (const Case& c : cases) {
        // All the cases share the fixture, so every piece of state a setup can change is reset
        // before the next.
        window.sheet = base;
        window.failSave = false;
        window.state.fichaModificada = false;
        asker.current = "1234";
        link.state.SerialDevice = sim.portPath();
        sim.clearFaults();
        sim.clearLog();
        prompts.shown.clear();
        c.setup();
        // Taken after the setup, so a setup's own edit is the baseline: a failed or cancelled
        // operation must leave the sheet as it found it.
        const SheetValues before = window.sheet;
        const int erased = sim.recordsCleared();

        // The operation is called through the member pointer of the case.
        EXPECT_EQ((x.*c.op)(), c.outcome) << c.name;
        const QStringList m = messages();
        ASSERT_EQ(m.size(), 1) << c.name << ": " << m.join(" | ").toStdString();
        if (c.message.isEmpty())
            EXPECT_TRUE(m[0].contains("/nonexistent/tty")) << c.name << ": " << m[0].toStdString();
        else
            EXPECT_EQ(m[0], c.message) << c.name;
        EXPECT_EQ(prompts.shown.last().icon, c.icon) << c.name;
        EXPECT_EQ(window.sheet, before) << c.name;
        // No failure erases records on the device.
        EXPECT_EQ(sim.recordsCleared(), erased) << c.name;
        expectClosed(c.name);
        if (c.outcome == O::Cancelled) {
            // A cancelled send stops before anything is written to the port.
            EXPECT_TRUE(sim.bytesReceived().isEmpty()) << c.name; // nothing left the PC
        }
        // For the wrong-model receive, no frame from the PC may carry the command 0x04.
        for (const sim::FrameEntry& f : sim.frames()) // a wrong model is not asked for its programming
            EXPECT_FALSE(c.op == &P::Recibir && c.message == GetS(30) && !f.fromDevice && f.command == 0x04);
    }
}

TEST_F(Exchange, ModemCallKeptUpThenHungUp)
{
    receiveAndSave();
    link.state.ConexionModem = 1;
    link.state.PrefijoMarcado = QStringLiteral("0");
    window.sheet.telefono = QStringLiteral("5551234");
    // The simulator answers the dial as a modem that connects, with 400 as its setting.
    sim.setModemMode(true, sim::ModemAnswer::Connect, 400);
    link.timing.secondMs = 100; // the modem's echo is read away a "second" after the dial

    prompts.answer(Answer::Ok); // GetS(33)
    prompts.answer(Answer::Ok); // GetS(61)
    prompts.answer(Answer::No); // keep the line
    EXPECT_EQ(x.Borrat(), SessionOutcome::Done);
    // The dial command holds the prefix "0", a comma, then the sheet's phone number.
    EXPECT_EQ(sim.lastDialCommand(), "ATE0V0X0DT0,5551234");
    EXPECT_EQ(prompts.shown.first().text, GetS(33));
    EXPECT_EQ(prompts.shown.last().text, GetS(124));
    // The call stays up and the port open, yet every busy call on the window was undone.
    EXPECT_TRUE(link.state.ModemConectado);
    EXPECT_TRUE(link.port.isOpen());
    EXPECT_TRUE(window.idle());

    // The factory test over the call leaves the line up.
    prompts.input(QStringLiteral("123456"));
    // The factory test over the same call also leaves the line up.
    EXPECT_EQ(x.Test(), SessionOutcome::Done);
    EXPECT_TRUE(link.state.ModemConectado);
    EXPECT_TRUE(link.port.isOpen());

    // The next operation goes straight to CAN: no prompt, no dial.
    prompts.shown.clear();
    sim.clearLog();
    // OK to GetS(61), then Yes to GetS(124) hangs up.
    prompts.answer(Answer::Ok);  // GetS(61)
    prompts.answer(Answer::Yes); // hang up
    EXPECT_EQ(x.Recibir(), SessionOutcome::Done);
    EXPECT_EQ(sim.bytesReceived().left(1), QByteArray(1, char(0x18)));
    // With the call still up, the receive starts with CAN and sends no AT command.
    EXPECT_FALSE(sim.bytesReceived().contains("AT"));
    EXPECT_EQ(messages(), QStringList({GetS(61), GetS(124)}));
    EXPECT_FALSE(link.state.ModemConectado);
    // After hanging up, the call is marked down and the port is closed.
    expectClosed("hang up");
}

} // namespace
} // namespace nbx::test
