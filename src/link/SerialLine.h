// ISerialPort on a descriptor of our own: the line opened and set here, one input buffer, and one
// notifier that is on only while a wait watches for the next byte.
#pragma once

#include "link/SerialPort.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <sys/types.h>
#include <termios.h>

namespace nbx {

class SerialLine : public ISerialPort {
public:
    SerialLine();
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    void setPortName(const QString& name) override { name_ = name; }
    QString portName() const override { return name_; }
    // Opens /dev/<name> (or the path given), raw at 19200 baud 8N1 with no flow control and DTR
    // up; close() puts back the settings the line had.
    bool open(QString* error) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    qint64 bytesAvailable() override;
    int readByte() override;
    QByteArray read(qint64 maxBytes) override;
    bool write(const QByteArray& bytes) override;
    void clearInput() override;
    void clearOutput() override;
    bool setDtr(bool on) override;
    void waitForBytes(int maxMs, int count, const bool* stop) override;
    bool lineLost() override;

    // The message of a failed open (`error` is its errno); permission denied adds the dialout hint.
    static QString openErrorText(const QString& portName, int error, const QString& reason);

protected:
    // read(2) on the descriptor (errno set on -1). A test stands in for the system here.
    virtual ssize_t readFd(int fd, char* into, size_t max);

private:
    qint64 buffered() const { return in_.size() - inPos_; }
    qint64 fill();
    bool runEvents(qint64 ns, const bool* stop, bool watch);
    static bool ended(const bool* stop);

    QString name_;
    int fd_ = -1;
    termios found_{};                           // the line's settings before the open
    bool lost_ = false;
    QByteArray in_;                             // read from the descriptor; taken from inPos_
    qsizetype inPos_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_; // the descriptor readable (or hung up)
    quint64 wakes_ = 0;                         // times the notifier fired
    QTimer timer_;                              // ends a wait's turn of the events
};

} // namespace nbx
