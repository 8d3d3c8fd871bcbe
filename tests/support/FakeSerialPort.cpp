/*
 * Simulates a serial line on the virtual clock. Each incoming byte is queued with the time it
 * arrives, and reads only see bytes whose time has come. Each written byte is logged and cut into
 * units (frames, lines, a lone CAN or '+') that go to the device callback, which answers by
 * queueing bytes through reply(). waitForBytes moves the clock to the next arrival, the next clock
 * action or the end of the wait, whichever comes first. FakeNbx70 installs such a callback: an
 * optional modem dialogue first, then answers chosen by the command byte of each frame.
 */
#include "FakeSerialPort.h"

#include "link/Frame.h"

#include <algorithm>

namespace nbx::test {

void FakeSerialPort::reply(const QByteArray& bytes, qint64 delayMs, qint64 gapMs)
{
    // Bytes are stamped one gap apart: at now 100, delay 5, gap 2, three bytes arrive at 105, 107
    // and 109.
    qint64 t = clock_.nowMs() + delayMs;
    for (char c : bytes) {
        incoming_.emplace_back(t, static_cast<uint8_t>(c));
        t += gapMs;
    }
    // The sort is stable, so bytes due at the same time keep the order they were queued in, and
    // this reply merges with replies still pending.
    std::stable_sort(incoming_.begin(), incoming_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool FakeSerialPort::open(QString* error)
{
    if (open_)
        return true;
    if (!openError_.isEmpty()) {
        if (error)
            *error = openError_;
        return false;
    }
    open_ = true;
    lost_ = false;
    openedName = name_;
    events.append("open " + name_);
    return true;
}

void FakeSerialPort::close()
{
    if (!open_)
        return;
    open_ = false;
    events.append("close");
}

qint64 FakeSerialPort::bytesAvailable()
{
    if (!open_)
        return 0;
    const qint64 now = clock_.nowMs();
    // The queue is sorted, so every due byte sits at the front, where readByte() takes it.
    return std::count_if(incoming_.begin(), incoming_.end(),
                         [now](const auto& e) { return e.first <= now; });
}

int FakeSerialPort::readByte()
{
    // The front byte is the earliest, so a nonzero count means it is due.
    if (bytesAvailable() == 0)
        return -1;
    const uint8_t b = incoming_.front().second;
    incoming_.pop_front();
    return b;
}

QByteArray FakeSerialPort::read(qint64 maxBytes)
{
    QByteArray out;
    while (out.size() < maxBytes && bytesAvailable() > 0)
        out.append(char(readByte()));
    return out;
}

bool FakeSerialPort::write(const QByteArray& bytes)
{
    if (!open_)
        return false;
    for (char c : bytes) {
        written.append(c);
        writeTimes.append(clock_.nowMs());
        // The device sees each byte as it is written, so its answer is already queued when write()
        // returns.
        feedDevice(static_cast<uint8_t>(c));
    }
    return true;
}

void FakeSerialPort::clearInput()
{
    events.append("clearInput");
    const qint64 now = clock_.nowMs();
    // Only bytes already due are dropped; a reply still due later survives the clear.
    while (!incoming_.empty() && incoming_.front().first <= now)
        incoming_.pop_front();
}

bool FakeSerialPort::setDtr(bool on)
{
    events.append(on ? "dtr 1" : "dtr 0");
    // The event is logged and the flag returned whether or not the port is open.
    return dtrSupported;
}

void FakeSerialPort::waitForBytes(int maxMs, int, const bool*)
{
    if (bytesAvailable() > 0)
        return;
    // The wait is at least 1 ms. Example: at now 100 with maxMs 50, an action at 300 and a byte
    // due at 120, the clock moves to 120.
    qint64 target = std::min(clock_.nowMs() + std::max(maxMs, 1), clock_.nextActionAt());
    if (open_ && !incoming_.empty())
        target = std::min(target, incoming_.front().first);
    clock_.yields++;
    // Time always moves at least 1 ms, so a caller polling in a loop makes progress.
    clock_.advanceTo(std::max(target, clock_.nowMs() + 1));
}

void FakeSerialPort::feedDevice(uint8_t b)
{
    // A CAN at the start of a unit is a unit by itself; inside a frame it is an ordinary byte.
    if (unit_.isEmpty() && b == ctl::CAN) {
        units.append(QByteArray(1, char(b)));
        if (device_)
            device_(*this, units.last());
        return;
    }
    unit_.append(char(b));
    bool done = false;
    if (static_cast<uint8_t>(unit_.at(0)) == ctl::STX) {
        if (unit_.size() == 3)
            frameLen_ = (static_cast<uint8_t>(unit_.at(1)) << 8) | static_cast<uint8_t>(unit_.at(2));
        // The clamp ends a frame with LEN 0 after its header and cuts off a huge LEN at 600 bytes.
        done = unit_.size() >= 3 && unit_.size() >= std::clamp(frameLen_, 3, 600);
    } else {
        // Lines end at CR; a '+' that begins a unit is a unit by itself, so each '+' of an escape
        // is seen alone.
        done = b == '\r' || (unit_.size() == 1 && b == '+');
    }
    if (done) {
        units.append(unit_);
        unit_.clear();
        if (device_)
            device_(*this, units.last());
    }
}

QByteArray FakeNbx70::identificationFrame() const
{
    QByteArray data;
    data.append(char(model)).append(char(major)).append(char(minor)).append(serial);
    data.append(char(mode));
    return buildFrame(0x01, data);
}

void FakeNbx70::install(FakeSerialPort& port)
{
    // connected is a mutable copy held in the callback, so the modem state persists between units;
    // without a modem it starts true.
    port.setDevice([this, connected = !modem](FakeSerialPort& p, const QByteArray& u) mutable {
        if (silent)
            return;
        if (!connected) {
            // Only a dial line is answered: it is echoed at once and the answer follows 2000 ms
            // later; other lines get nothing.
            if (u.startsWith("ATE0V0X0")) {
                p.reply(u, 0); // echo
                p.reply(modemAnswer, 2000);
                connected = modemAnswer.startsWith('1');
            }
            return;
        }
        // The command byte sits at index 3, after STX and the two LEN bytes; shorter or non-STX
        // units are ignored.
        if (u.size() < 6 || static_cast<uint8_t>(u.at(0)) != ctl::STX)
            return;
        const QByteArray ack(1, char(ctl::ACK)), nak(1, char(ctl::NAK));
        switch (static_cast<uint8_t>(u.at(3))) {
        case 0x01: p.reply(identificationFrame(), answerDelayMs, byteGapMs); break;
        case 0x0A: p.reply(u.mid(4, 4) == password ? ack : nak, answerDelayMs); break;
        case 0x0B:
            // The new password replaces the old one, so a later 0x0A is checked against it.
            password = u.mid(4, 4);
            p.reply(ack, answerDelayMs);
            break;
        case 0x0C: p.reply(ack, answerDelayMs); break;
        case 0x0D: {
            QByteArray digits;
            for (char c : testSerial)
                digits.append(char(c - '0'));
            p.reply(u.mid(4, 6) == digits ? ack : nak, answerDelayMs);
            break;
        }
        default: break;
        }
    });
}

} // namespace nbx::test
