// Feeds arbitrary bytes from the line to the frame receiver and the identification parser.
#include "link/LinkClock.h"
#include "link/FrameReceiver.h"
#include "link/Identification.h"
#include "link/SerialPort.h"

#include <cstddef>
#include <cstdint>

namespace {

// Time moves only when the receiver waits, so a starved receiver times out at once.
class StepClock : public nbx::LinkClock {
public:
    // Time stands still unless the receiver sleeps or waits, so a run depends only on the input
    // bytes.
    qint64 nowMs() const override { return now_; }
    double secondsOfDay() const override { return 0; }
    void sleepMs(qint64 ms) override { now_ += ms; }
    // Advances at least 1 ms even for a zero or negative wait, so a receiver that polls with no
    // delay still reaches its timeout.
    void yieldMs(qint64 ms) override { now_ += ms > 0 ? ms : 1; }
    qint64 now_ = 0;
};

// Serves the fuzz input as the line's incoming bytes; writes and control calls succeed and do
// nothing, except setDtr, which reports failure.
class BufferPort : public nbx::ISerialPort {
public:
    BufferPort(StepClock& clock, const uint8_t* data, size_t size)
        : clock_(clock), data_(data), size_(size)
    {
    }
    void setPortName(const QString&) override {}
    QString portName() const override { return {}; }
    bool open(QString*) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    qint64 bytesAvailable() override { return qint64(size_ - pos_); }
    int readByte() override { return pos_ < size_ ? data_[pos_++] : -1; }
    QByteArray read(qint64 max) override
    {
        QByteArray out;
        while (out.size() < max && pos_ < size_)
            out.append(char(data_[pos_++]));
        return out;
    }
    bool write(const QByteArray&) override { return true; }
    // Drops the unread input by moving to the end, which also ends the target's loop.
    void clearInput() override { pos_ = size_; }
    void clearOutput() override {}
    bool setDtr(bool) override { return false; }
    // No bytes ever arrive while waiting; only the clock moves by maxMs, so waiting on a short
    // input expires the inactivity timer.
    void waitForBytes(int maxMs, int, const bool*) override { clock_.yieldMs(maxMs); }
    bool exhausted() const { return pos_ >= size_; }

private:
    StepClock& clock_;
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StepClock clock;
    BufferPort port(clock, data, size);
    nbx::LinkTiming timing;
    nbx::Waiter waiter(port, clock);
    nbx::InactivityTimer timer(clock, timing.frameTimeoutMs);
    nbx::FrameBuffer buffer;
    bool stop = false;
    // Calls the receiver until every input byte has been read or cleared.
    while (!port.exhausted()) {
        const nbx::ReceiveResult r =
            nbx::receiveFrame(port, waiter, timer, buffer, &stop, timing.stxHuntLimit);
        if (r == nbx::ReceiveResult::Ok) {
            // A frame reported as received must lie between kMinFrame and kMaxFrame bytes, or the
            // run counts as a crash.
            if (buffer.length() < nbx::kMinFrame || buffer.length() > nbx::kMaxFrame)
                __builtin_trap();
            if (auto id = nbx::parseIdentification(buffer))
                (void)id->VersionEqp.size();
            (void)buffer.readI32BE(buffer.length() - 4);
        } else if (buffer.length() != 0) {
            // After any result other than Ok, the buffer must have been left empty.
            __builtin_trap();
        }
    }
    return 0;
}
