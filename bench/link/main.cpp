// Frame reception throughput: frames from the simulator over a pseudo-terminal, received as fast
// as it sends them, and the receiver's processor time per byte next to the line's budget.
#include "../BenchSupport.h"
#include "link/LinkClock.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "link/Link.h"
#include "link/SerialLine.h"
#include "nbx70-sim/SimRecords.h"
#include "nbx70-sim/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

using bench::threadCpuUs;

// Serves bytes from memory, so that only the receiver's own work is measured.
class MemoryPort : public nbx::ISerialPort {
public:
    explicit MemoryPort(QByteArray data) : data_(std::move(data)) {}
    void setPortName(const QString&) override {}
    QString portName() const override { return {}; }
    bool open(QString*) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    qint64 bytesAvailable() override { return data_.size() - pos_; }
    int readByte() override { return pos_ < data_.size() ? uint8_t(data_[pos_++]) : -1; }
    QByteArray read(qint64) override { return {}; }
    bool write(const QByteArray&) override { return true; }
    void clearInput() override {}
    void clearOutput() override {}
    bool setDtr(bool) override { return false; }
    void waitForBytes(int, int, const bool*) override {}

private:
    QByteArray data_;
    qsizetype pos_ = 0;
};

constexpr double kBudgetUsPerByte = 520.0; // 10 bits per byte at 19200 baud

void report(const char* what, qint64 bytes, double wallUs, double cpuUs)
{
    const double perByte = cpuUs / double(bytes);
    std::printf("%-28s %9lld bytes  %12.0f bytes/s  %8.3f us CPU/byte  (%.4f%% of %.0f us)\n",
                what, static_cast<long long>(bytes), bytes / (wallUs / 1e6), perByte,
                100.0 * perByte / kBudgetUsPerByte, kBudgetUsPerByte);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;

    // In memory: the receiver alone.
    {
        const QByteArray frame = nbx::buildFrame(0x04, QByteArray(365, '\x5A'));
        QByteArray all;
        for (int i = 0; i < 2000; ++i)
            all += frame;
        MemoryPort port(all);
        nbx::SystemLinkClock clock;
        nbx::LinkTiming timing;
        nbx::Waiter waiter(port, clock);
        nbx::InactivityTimer timer(clock, timing.frameTimeoutMs);
        nbx::FrameBuffer buffer;
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadCpuUs();
        for (int i = 0; i < 2000; ++i)
            if (nbx::receiveFrame(port, waiter, timer, buffer, nullptr, 4096) !=
                nbx::ReceiveResult::Ok)
                return 1;
        report("receiver, bytes in memory", all.size(), wall.nsecsElapsed() / 1e3,
               threadCpuUs() - cpu0);
    }

    // Over the pseudo-terminal: programming requests answered by the simulator.
    nbx::sim::Simulator sim;
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    nbx::SerialLine port;
    nbx::SystemLinkClock clock;
    nbx::Link link(port, clock);
    link.state.SerialDevice = sim.portPath();
    if (!link.AbrirPuerto(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QByteArray request = nbx::buildFrame(nbx::cmd::ComandoPedirProgramacion);
    qint64 bytes = 0;
    double receiveCpu = 0;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < frames; ++i) {
        port.write(request);
        nbx::InactivityTimer timer = link.frameTimer();
        const double cpu0 = threadCpuUs();
        const bool ok = nbx::RecibirTrama(link, timer);
        receiveCpu += threadCpuUs() - cpu0;
        if (!ok) {
            std::fprintf(stderr, "frame %d not received\n", i);
            return 1;
        }
        bytes += link.BufferTrama.length();
    }
    report("receiver, frames over pty", bytes, wall.nsecsElapsed() / 1e3, receiveCpu);
    std::printf("(the line itself carries %.0f bytes/s at 19200 baud)\n", 1e6 / kBudgetUsPerByte);

    // At the line's pace: how often the receiving thread wakes for one 371-byte frame (193 ms),
    // counted as its voluntary context switches; a thread woken once a byte would show 371.
    sim.setLinePace(19200);
    QList<long> wakes;
    for (int i = 0; i < 7; ++i) {
        port.write(request);
        nbx::InactivityTimer timer = link.frameTimer();
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        const bool ok = nbx::RecibirTrama(link, timer);
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        if (!ok) {
            std::fprintf(stderr, "paced frame %d not received\n", i);
            return 1;
        }
        wakes << after.ru_nvcsw - before.ru_nvcsw;
    }
    std::sort(wakes.begin(), wakes.end());
    std::printf("%-28s %9ld wakes a frame (median of %lld, %ld to %ld)\n", "receiver, frames at 19200",
                wakes[wakes.size() / 2], static_cast<long long>(wakes.size()), wakes.first(), wakes.last());

    // A fast source after a slow one: records at the line's pace, then records at once; the time a
    // record takes once they come at once, next to its 31 ms on the line.
    constexpr int kPaced = 12, kFast = 300;
    sim.withRecords([](nbx::sim::RecordDevice& r) {
        r.config.intervalCount = kPaced + kFast;
        r.config.tMinutes = 2;
    });
    port.write(nbx::buildFrame(nbx::cmd::ComandoIntervalos, QByteArray("\x01\x01\x7c\x00\x00\x1f\x0c\x7c\x17\x3b", 10)));
    QElapsedTimer fast;
    for (int k = 0; k < kPaced + kFast; ++k) {
        if (k == kPaced) {
            sim.setLinePace(0);
            fast.start();
        }
        nbx::InactivityTimer timer = link.frameTimer();
        if (!nbx::RecibirTrama(link, timer)) {
            std::fprintf(stderr, "record %d not received\n", k);
            return 1;
        }
        port.writeByte(nbx::ctl::ACK);
    }
    std::printf("%-28s %9.3f ms a record once they come at once (%d records after %d at 19200; 31.25 ms on the line)\n",
                "records, fast after slow", fast.nsecsElapsed() / 1e6 / kFast, kFast, kPaced);
    link.cerrarPuerto();
    sim.stop();
    return 0;
}
