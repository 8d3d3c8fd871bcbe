#include "link/SerialLine.h"

#include "common/QuitSignals.h"
#include "localisation/Strings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nbx {

namespace {
// One byte on the line: start bit, 8 data bits and stop bit at 19200 baud.
constexpr qint64 kByteNs = 10 * 1000000000LL / 19200;
// The rest of a frame is given the missing bytes' time and this much more: the far end may send
// its last byte a little later than this thread woke for its first, and one step should bring it.
constexpr qint64 kLateNs = 1000000;
// While the rest of a frame is on its way the line is looked at no less often, for a hang-up.
constexpr qint64 kLookEveryNs = 50 * 1000000LL;
// The most read from the descriptor at once (more than a frame).
constexpr int kReadBytes = 1024;
// How long a write waits for room in the driver's buffer.
constexpr int kWriteWaitMs = 2000;
// A poll's events that tell a hang-up: the far end of a pseudo-terminal closed, an adapter removed.
constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;
} // namespace

QString serialPortName(int portNumber, const QString& device)
{
    const QString d = device.trimmed();
    if (!d.isEmpty())
        return d;
    return QStringLiteral("ttyS%1").arg(portNumber - 1);
}

SerialLine::SerialLine()
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
}

SerialLine::~SerialLine() { close(); }

QString SerialLine::openErrorText(const QString& portName, int error, const QString& reason)
{
    QString text = GetS(QStringLiteral("No se puede abrir el puerto %s: %s"), {portName, reason});
    if (error == EACCES)
        text += QLatin1Char('\r') +
                GetS(QStringLiteral("Añada su usuario al grupo \"dialout\" (sudo usermod -aG dialout "
                                    "$USER) y vuelva a iniciar la sesión."));
    return text;
}

bool SerialLine::open(QString* error)
{
    if (fd_ >= 0)
        return true;
    const QString path = name_.startsWith(QLatin1Char('/')) ? name_ : QStringLiteral("/dev/") + name_;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    bool ok = fd >= 0 && ::tcgetattr(fd, &found_) == 0;
    if (ok) {
        // Raw bytes at 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control, the
        // modem lines ignored. A read with nothing there fails with EAGAIN (VMIN 1), so a read of
        // 0 bytes is the end of the line.
        t = found_;
        cfmakeraw(&t);
        t.c_cflag &= ~(CSTOPB | CRTSCTS);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ok = ::cfsetispeed(&t, B19200) == 0 && ::cfsetospeed(&t, B19200) == 0 && ::tcsetattr(fd, TCSANOW, &t) == 0;
    }
    if (!ok) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = openErrorText(name_, e, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    ::ioctl(fd, TIOCEXCL); // no other program opens the line while it is ours
    const int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr); // refused by a pseudo-terminal; harmless there
    fd_ = fd;
    lost_ = false;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        ++wakes_;
        notifier_->setEnabled(false); // the byte stays readable until it is read
    });
    return true;
}

void SerialLine::close()
{
    if (fd_ >= 0) {
        notifier_.reset();
        ::tcsetattr(fd_, TCSADRAIN, &found_); // after the bytes written have gone
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    lost_ = false;
    in_.clear();
    inPos_ = 0;
}

bool SerialLine::lineLost()
{
    if (fd_ >= 0 && !lost_ && buffered() == 0) {
        pollfd p{fd_, POLLIN, 0};
        lost_ = ::poll(&p, 1, 0) > 0 && (p.revents & kHungUp);
    }
    return lost_;
}

ssize_t SerialLine::readFd(int fd, char* into, size_t max) { return ::read(fd, into, max); }

// One read of what the driver holds, after the bytes not yet taken. A read that fails for good, or
// finds the end of the line, loses it; one that finds nothing (EAGAIN) or is interrupted does not.
qint64 SerialLine::fill()
{
    if (fd_ < 0 || lost_)
        return buffered();
    if (inPos_ == in_.size()) {
        in_.resize(0); // keeps its room
        inPos_ = 0;
    }
    const qsizetype had = in_.size();
    in_.resize(had + kReadBytes);
    const ssize_t n = readFd(fd_, in_.data() + had, kReadBytes);
    const int error = errno;
    in_.resize(had + std::max<ssize_t>(n, 0));
    if (n == 0 || (n < 0 && (error == EIO || error == ENXIO || error == ENODEV || error == EBADF)))
        lost_ = true;
    return buffered();
}

// The bytes held are taken before the driver is read again.
qint64 SerialLine::bytesAvailable()
{
    return fd_ < 0 || lost_ ? 0 : buffered() > 0 ? buffered() : fill();
}

int SerialLine::readByte()
{
    if (bytesAvailable() == 0)
        return -1;
    return static_cast<uint8_t>(in_[inPos_++]);
}

QByteArray SerialLine::read(qint64 maxBytes)
{
    if (maxBytes <= 0 || bytesAvailable() == 0)
        return {};
    const QByteArray out = in_.mid(inPos_, maxBytes);
    inPos_ += out.size();
    return out;
}

bool SerialLine::write(const QByteArray& bytes)
{
    if (fd_ < 0)
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd p{fd_, POLLOUT, 0};
        if (n == 0 || errno != EAGAIN || ::poll(&p, 1, kWriteWaitMs) <= 0 || (p.revents & kHungUp))
            return false;
    }
    return true;
}

void SerialLine::clearInput()
{
    in_.clear();
    inPos_ = 0;
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
}

void SerialLine::clearOutput()
{
    if (fd_ >= 0)
        ::tcflush(fd_, TCOFLUSH);
}

bool SerialLine::setDtr(bool on)
{
    const int dtr = TIOCM_DTR;
    return fd_ >= 0 && ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &dtr) == 0;
}

// Runs the events as they come until ns pass, the wait is ended or, when `watch`, the descriptor
// is readable (or hung up). True when it was. A wait started by an event run here leaves the
// notifier as it found it.
bool SerialLine::runEvents(qint64 ns, const bool* stop, bool watch)
{
    const quint64 seen = wakes_;
    const bool watching = notifier_->isEnabled();
    notifier_->setEnabled(watch);
    QElapsedTimer t;
    t.start();
    timer_.stop();
    for (qint64 left = ns; left > 0 && wakes_ == seen && !ended(stop) && fd_ >= 0; left = ns - t.nsecsElapsed()) {
        if (!timer_.isActive()) // also after a wait run by an event here took the timer
            timer_.start(static_cast<int>((left + 999999) / 1000000));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    timer_.stop();
    if (notifier_)
        notifier_->setEnabled(watching);
    return wakes_ != seen;
}

// The events run here turn a signal into the request: its pipe need not be read.
bool SerialLine::ended(const bool* stop) { return (stop && *stop) || quitRequest().requested(); }

// Watches for the next byte. Once bytes flow, the rest of the frame is given its time on the line
// (in steps that look at the line for a hang-up), then read: the thread is woken about twice a
// frame however slowly its bytes come, and the events are answered at once meanwhile. A step that
// brings nothing ends the wait: the frame was shorter than expected or the line paused.
void SerialLine::waitForBytes(int maxMs, int count, const bool* stop)
{
    if (maxMs <= 0 || fd_ < 0 || lost_ || buffered() > 0)
        return;
    QElapsedTimer t;
    t.start();
    const qint64 endNs = maxMs * 1000000LL;
    if (!runEvents(endNs, stop, true))
        return;
    qint64 have = fill();
    while (have > 0 && have < count && fd_ >= 0 && !lost_ && !ended(stop)) {
        const qint64 restNs = (count - have) * kByteNs + kLateNs;
        const qint64 stepNs = std::min({restNs, kLookEveryNs, endNs - t.nsecsElapsed()});
        if (stepNs <= 0)
            break;
        runEvents(stepNs, stop, false);
        const qint64 before = have;
        if ((have = fill()) == before)
            break;
    }
}

} // namespace nbx
