// The serial line over a real port (QSerialPort): a COM port, a USB adapter, or a
// pseudo-terminal such as the keypad simulator's. Blocking, on the calling thread, with no
// event loop needed.
#pragma once

#include "link/control_lines.h"
#include "link/serial_line.h"

#include <QSerialPort>

namespace ktxqz {

class SerialPortLine final : public SerialLine {
public:
    explicit SerialPortLine(const QString& portName = QString());
    ~SerialPortLine() override;
    SerialPortLine(const SerialPortLine&) = delete;
    SerialPortLine& operator=(const SerialPortLine&) = delete;

    bool open() override;
    void close() override;
    bool connected() const override;

    int read(char* buffer, int count) override;
    int write(const char* buffer, int count) override;
    int bytesWaiting() override;

    QString portName() const override { return m_portName; }
    void setPortName(const QString& name) override { m_portName = name; }
    int readTotalConstant() const override { return m_readTotalConstant; }
    void setReadTotalConstant(int milliseconds) override { m_readTotalConstant = milliseconds; }
    QString errorString() const override { return m_errorString; }
    // The serial port's error code of the last open that failed; NoError after one that
    // succeeded or that failed on DTR and RTS.
    QSerialPort::SerialPortError openError() const { return m_openError; }
    LineOpenError openFailure() const override
    {
        LineOpenError failure;
        failure.serialError = m_openError;
        return failure;
    }
    // How the last open found DTR and RTS (control_lines.h).
    ControlLinesVerdict controlLines() const { return m_controlLines; }

private:
    // Waits up to `milliseconds` for more input; false when the line has failed.
    bool waitForInput(qint64 milliseconds);
    void noteFailure();

    QSerialPort m_port;
    QString m_portName;
    QString m_errorString;
    QSerialPort::SerialPortError m_openError = QSerialPort::NoError;
    int m_readTotalConstant = kReadTotalConstant;
    ControlLinesVerdict m_controlLines = ControlLinesVerdict::Off;
    bool m_failed = false; // the line failed under a transfer; nothing more moves until close
};

} // namespace ktxqz
