/*
 * Supplies the system clock of the link and the waits built on it. Times come from one monotonic
 * timer shared by every clock, and each SystemLinkClock counts from its own creation. Espera
 * sleeps without running events until a whole-second boundary. waitForData loops until bytes
 * arrive, a stop is set, the line is lost or the timer runs out. pause runs events. All three end
 * early when the program is quitting.
 */
#include "link/LinkClock.h"

#include "common/QuitSignals.h"
#include "link/SerialPort.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace nbx {

namespace {
qint64 monotonicMs()
{
    // Started once, on the first call, for the whole program.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

SystemLinkClock::SystemLinkClock() : origin_(monotonicMs()) {}

qint64 SystemLinkClock::nowMs() const { return monotonicMs() - origin_; }

double SystemLinkClock::secondsOfDay() const
{
    // Wall-clock time of day, unlike nowMs; Espera aligns to it.
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void SystemLinkClock::sleepMs(qint64 ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void SystemLinkClock::yieldMs(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    // Events are handled until the timer quits the loop.
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 esperaDurationMs(double secondsOfDay, int seconds)
{
    // Rounds to a whole second, then adds the seconds. At 10.3 with 2 the end is 12, a 1700 ms
    // wait; at 10.7 it is 13, 2300 ms; at 10.5 a tie goes to 10, 1500 ms. A negative result gives
    // 0.
    const double start = std::nearbyint(secondsOfDay); // default rounding mode: ties to even
    const double end = start + seconds;
    return std::max<qint64>(0, std::llround((end - secondsOfDay) * 1000.0));
}

void Espera(LinkClock& clock, const LinkTiming& timing, int seconds)
{
    // No events run, but the program's end is looked for between short sleeps: it ends the pause.
    constexpr qint64 kTurnMs = 50;
    // Scaled by timing.secondMs per 1000: 1700 ms with secondMs 100 gives 170.
    const qint64 ms = esperaDurationMs(clock.secondsOfDay(), seconds) * timing.secondMs / 1000;
    const qint64 end = clock.nowMs() + ms;
    // What is left is recomputed from the fixed end, so oversleeping a turn does not add up.
    for (qint64 left = ms; left > 0 && !quitPending(); left = end - clock.nowMs())
        clock.sleepMs(std::min(left, kTurnMs));
}

Waiter::Result Waiter::waitForData(const InactivityTimer& timer, const bool* stop, int coming)
{
    for (;;) {
        // A stop is seen before any data, even when bytes are waiting.
        if ((stop && *stop) || quitPending())
            return Result::Stopped;
        // Bytes already read are taken before the line is looked at.
        if (port_.bytesAvailable() > 0)
            return Result::Data;
        if (!port_.isOpen() || port_.lineLost())
            return Result::LineLost;
        if (timer.expired())
            return Result::Timeout;
        // Blocks for at most the timer's remaining time, asking for at least one byte, then the
        // loop checks everything again.
        port_.waitForBytes(static_cast<int>(timer.remainingMs()), std::max(coming, 1), stop);
    }
}

Waiter::Result Waiter::waitForData(qint64 ms, const bool* stop)
{
    InactivityTimer t(clock_, static_cast<int>(ms));
    // The timer counts only from this restart.
    t.restart();
    return waitForData(t, stop);
}

void Waiter::pause(qint64 ms)
{
    const qint64 end = clock_.nowMs() + ms;
    // Each turn yields for all that is left; an early return from the loop is followed by another
    // turn.
    for (qint64 left = ms; left > 0 && !quitPending(); left = end - clock_.nowMs())
        clock_.yieldMs(left);
}

} // namespace nbx
