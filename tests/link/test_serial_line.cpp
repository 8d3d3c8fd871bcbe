// The serial line on a pseudo-terminal made here, without the simulator.
#include "link/SerialLine.h"
#include "localisation/LangDesk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace nbx::test {
namespace {

// The line with its descriptor's next read scripted when set (its result and errno); otherwise the
// system answers.
class ScriptedPort : public SerialLine {
public:
    struct Read {
        ssize_t n;
        int error;
    };
    std::optional<Read> nextRead;

protected:
    ssize_t readFd(int fd, char* into, size_t max) override
    {
        if (!nextRead)
            return SerialLine::readFd(fd, into, max);
        const Read r = *nextRead;
        nextRead.reset();
        if (r.n > 0)
            std::memset(into, 'x', r.n);
        errno = r.error;
        return r.n;
    }
};

class Pty : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = QString::fromLocal8Bit(name);
        for (int fd : {master, slave}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        port.setPortName(path);
    }
    void TearDown() override
    {
        port.close();
        ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    QByteArray readMaster(int want)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < want && t.elapsed() < 10000) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
            else
                usleep(1000);
        }
        return out;
    }
    // Waits until `want` bytes written to the master can be read from the slave, without reading
    // them: the terminal layer passes them on in its own time, later on a loaded machine.
    bool waitInDriver(int want)
    {
        QElapsedTimer t;
        t.start();
        int n = 0;
        while ((::ioctl(slave, FIONREAD, &n) != 0 || n < want) && t.elapsed() < 10000)
            usleep(1000);
        return n >= want;
    }
    // Waits (yielding) until the line holds `want` bytes.
    bool waitFor(qint64 want)
    {
        QElapsedTimer t;
        t.start();
        while (port.bytesAvailable() < want && t.elapsed() < 10000)
            port.waitForBytes(20, int(want - port.bytesAvailable()), nullptr);
        return port.bytesAvailable() >= want;
    }

    int master = -1, slave = -1;
    QString path;
    ScriptedPort port;
};

TEST_F(Pty, EveryByteValuePassesBothWays)
{
    QString error;
    ASSERT_TRUE(port.open(&error)) << error.toStdString();
    port.setDtr(false); // refused by a pseudo-terminal; must not break the port
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    ASSERT_TRUE(port.write(all));
    EXPECT_EQ(readMaster(256), all);

    ASSERT_EQ(::write(master, all.constData(), all.size()), 256);
    ASSERT_TRUE(waitFor(256));
    EXPECT_EQ(port.readByte(), 0);
    EXPECT_EQ(port.read(1000), all.mid(1));
    EXPECT_EQ(port.readByte(), -1);
}

TEST_F(Pty, ClearInputDiscardsQueuedBytes)
{
    ASSERT_TRUE(port.open(nullptr));
    ASSERT_EQ(::write(master, "abc", 3), 3);
    ASSERT_TRUE(waitFor(3));
    ASSERT_EQ(::write(master, "def", 3), 3);
    ASSERT_TRUE(waitInDriver(3));
    port.clearInput();
    EXPECT_EQ(port.bytesAvailable(), 0);
    ASSERT_EQ(::write(master, "g", 1), 1);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(port.read(10), "g");
}

// A read that fails for good (or finds the end of the line) loses it; one that finds nothing or is
// interrupted does not. So does a hang-up, found before any read.
TEST_F(Pty, LineIsLostOnlyWhenThePortIsGone)
{
    const struct {
        const char* what;
        ScriptedPort::Read read;
        bool lost;
    } cases[] = {
        {"no byte there (EAGAIN)", {-1, EAGAIN}, false},
        {"interrupted (EINTR)", {-1, EINTR}, false},
        {"bytes", {2, 0}, false},
        {"far end closed (EIO)", {-1, EIO}, true},
        {"adapter removed (ENODEV)", {-1, ENODEV}, true},
        {"no such device (ENXIO)", {-1, ENXIO}, true},
        {"end of the line", {0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(port.open(nullptr));
        port.nextRead = c.read;
        EXPECT_EQ(port.bytesAvailable(), c.lost ? 0 : std::max<qint64>(c.read.n, 0));
        EXPECT_EQ(port.lineLost(), c.lost);
        port.close();
        EXPECT_FALSE(port.lineLost());
    }
    ASSERT_TRUE(port.open(nullptr));
    ::close(master);
    master = -1;
    EXPECT_TRUE(port.lineLost());
    EXPECT_FALSE(port.write("x"));
}

TEST_F(Pty, ALastByteWrittenBeforeCloseReachesTheWire)
{
    ASSERT_TRUE(port.open(nullptr));
    port.writeByte(0x18);
    port.close();
    EXPECT_EQ(readMaster(1), QByteArray(1, char(0x18)));
}

// Whatever the line was set to before, the port opens at 19200 baud, 8 data bits, no parity,
// 1 stop bit, without hardware or software flow control, ignoring the modem lines; the close puts
// back the settings found.
TEST_F(Pty, OpensAt19200With8N1AndNoFlowControl)
{
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag = ((t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS) & ~CLOCAL;
    t.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(slave, &found), 0);

    ASSERT_TRUE(port.open(nullptr));
    ASSERT_EQ(tcgetattr(slave, &t), 0); // the settings belong to the line, seen from any descriptor
    const struct {
        const char* what;
        bool ok;
    } checks[] = {
        {"input speed 19200", cfgetispeed(&t) == B19200},
        {"output speed 19200", cfgetospeed(&t) == B19200},
        {"8 data bits", (t.c_cflag & CSIZE) == CS8},
        {"no parity", (t.c_cflag & PARENB) == 0},
        {"1 stop bit", (t.c_cflag & CSTOPB) == 0},
        {"no hardware flow control", (t.c_cflag & CRTSCTS) == 0},
        {"no software flow control", (t.c_iflag & (IXON | IXOFF)) == 0},
        {"modem lines ignored, receiver on", (t.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD)},
    };
    for (const auto& c : checks)
        EXPECT_TRUE(c.ok) << c.what;

    port.close();
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag, found.c_cflag);
    EXPECT_EQ(t.c_iflag, found.c_iflag);
}

TEST(SerialPortNames, NumberOrDevice)
{
    EXPECT_EQ(serialPortName(1, ""), "ttyS0");
    EXPECT_EQ(serialPortName(16, " "), "ttyS15");
    EXPECT_EQ(serialPortName(3, "ttyUSB0"), "ttyUSB0");
}

TEST(SerialPortNames, OpenErrorsNameThePortAndHint)
{
    SerialLine port;
    port.setPortName("/dev/nbx70-no-such-port");
    QString error;
    EXPECT_FALSE(port.open(&error));
    EXPECT_TRUE(error.contains("/dev/nbx70-no-such-port"));
    const QString denied = SerialLine::openErrorText("ttyS0", EACCES, "Permission denied");
    EXPECT_TRUE(denied.contains("dialout"));
    EXPECT_TRUE(denied.contains("ttyS0"));

    // In the language chosen, as the program's other messages.
    QString language = QStringLiteral("Language.db");
    ASSERT_TRUE(SetupLanguage(language, QStringLiteral("English"), langDesk(),
                              {QStringLiteral(NBX70_SOURCE_RESOURCES)}));
    const QString english = SerialLine::openErrorText("ttyS0", EACCES, "Permission denied");
    QString none;
    SetupLanguage(none, QString(), langDesk());
    EXPECT_EQ(english.toStdString(), "Cannot open port ttyS0: Permission denied\rAdd your user to the \"dialout\" "
                       "group (sudo usermod -aG dialout $USER) and log in again.");
}

} // namespace
} // namespace nbx::test
