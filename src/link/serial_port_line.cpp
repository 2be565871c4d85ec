/*
 * Runs the keypad's line over a QSerialPort with blocking calls. open() resolves the name to a
 * device path, applies the fixed line settings and has DTR and RTS judged before it reports
 * success. read(), write() and bytesWaiting() then treat a wait that times out as normal, clearing
 * the port's error, while any other error goes through noteFailure(), which sets m_failed and
 * stops further transfers.
 */
#include "link/serial_port_line.h"

#include "link/device_path.h"
#include "link/line_timing.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace ktxqz {

SerialPortLine::SerialPortLine(const QString& portName) : m_portName(portName) {}

SerialPortLine::~SerialPortLine()
{
    close();
}

bool SerialPortLine::open()
{
    // Returns before m_failed is reset, so a line that failed under a transfer recovers only
    // through close() followed by open().
    if (m_port.isOpen())
        return true;
    m_failed = false;
    m_errorString.clear();
    m_openError = QSerialPort::NoError;
    if (m_portName.isEmpty()) {
        m_errorString = QStringLiteral("no serial port");
        m_openError = QSerialPort::DeviceNotFoundError;
        return false;
    }
    const DevicePath device = devicePathToOpen(m_portName);
    if (device.status != DevicePath::Status::Usable) {
        m_errorString = device.status == DevicePath::Status::NotThere
                            ? QStringLiteral("No such file or directory")
                            : QStringLiteral("the device's path is not UTF-8");
        m_openError = device.status == DevicePath::Status::NotThere
                          ? QSerialPort::DeviceNotFoundError
                          : QSerialPort::UnsupportedOperationError;
        return false;
    }
    // Set while the port is closed, these values are stored and take effect in m_port.open().
    m_port.setPortName(device.path);
    m_port.setBaudRate(kBaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // Text and code are copied before clearError(), which resets the port's error to NoError.
        m_errorString = m_port.errorString();
        m_openError = m_port.error();
        m_port.clearError();
        return false;
    }
    // DTR and RTS stay off; control_lines.h has the rule for a line that cannot switch them.
    ControlLinesOutcome outcome;
    // Records the error of the first call that fails; once switchedOff is false, a later failure
    // leaves it alone. Clearing after each call also keeps an old error out of the read-back check
    // below.
    const auto note = [this, &outcome](bool ok) {
        if (!ok && outcome.switchedOff) {
            outcome.switchedOff = false;
            outcome.error = m_port.error();
        }
        m_port.clearError();
    };
    note(m_port.setDataTerminalReady(false));
    note(m_port.setRequestToSend(false));
    if (!outcome.switchedOff) {
        const QSerialPort::PinoutSignals lines = m_port.pinoutSignals();
        outcome.readBack = m_port.error() == QSerialPort::NoError;
        outcome.dtrOn = lines.testFlag(QSerialPort::DataTerminalReadySignal);
        outcome.rtsOn = lines.testFlag(QSerialPort::RequestToSendSignal);
        m_port.clearError();
    }
    m_controlLines = judgeControlLines(outcome);
    if (!controlLinesAllowOpen(m_controlLines)) {
        m_errorString = QStringLiteral("cannot switch off DTR and RTS");
        m_port.close();
        return false;
    }
    return true;
}

void SerialPortLine::close()
{
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool SerialPortLine::connected() const
{
    return m_port.isOpen();
}

void SerialPortLine::noteFailure()
{
    m_failed = true;
    m_errorString = m_port.errorString();
}

// True means only that the line still works, not that bytes came: a timeout returns true as well.
// Callers must look at the port for data.
bool SerialPortLine::waitForInput(qint64 milliseconds)
{
    if (m_port.waitForReadyRead(waitArgument(milliseconds)))
        return true;
    if (m_port.error() == QSerialPort::TimeoutError || m_port.error() == QSerialPort::NoError) {
        m_port.clearError();
        return true;
    }
    noteFailure();
    return false;
}

int SerialPortLine::read(char* buffer, int count)
{
    if (!m_port.isOpen() || count <= 0)
        return 0;
    // For 3 bytes with the default constant this is 50 * 3 + 500 = 650 ms. Widening to qint64
    // first keeps a large count from overflowing int.
    const QDeadlineTimer total(qint64(kReadTotalMultiplier) * count + m_readTotalConstant,
                               Qt::PreciseTimer);
    return readWithKeypadTiming(
        buffer, count, total,
        [this](char* into, int most) {
            // A negative result sets m_failed, which the last callback reports to the timing loop.
            const qint64 n = m_port.read(into, most);
            if (n < 0)
                noteFailure();
            return n;
        },
        [this](qint64 milliseconds) { return waitForInput(milliseconds); },
        [this] { return m_failed; });
}

int SerialPortLine::write(const char* buffer, int count)
{
    if (!m_port.isOpen() || count <= 0 || m_failed)
        return 0;
    const QDeadlineTimer deadline(qint64(kWriteTotalMultiplier) * count + kWriteTotalConstant,
                                  Qt::PreciseTimer);
    // Bytes an earlier write left unsent when its deadline ran out are still in the port's buffer.
    const qint64 before = m_port.bytesToWrite();
    // This only queues the bytes; with no event loop running, they go out during
    // waitForBytesWritten() below.
    const qint64 queued = m_port.write(buffer, count);
    if (queued < 0) {
        noteFailure();
        return 0;
    }
    while (m_port.bytesToWrite() > 0) {
        const qint64 left = remainingMilliseconds(deadline);
        if (left == 0)
            break;
        if (!m_port.waitForBytesWritten(waitArgument(left))) {
            // After a timeout the loop tries again until the deadline; any other error ends it at
            // once, and what had gone out by then is still counted.
            if (m_port.error() != QSerialPort::TimeoutError &&
                m_port.error() != QSerialPort::NoError) {
                noteFailure();
                break;
            }
            m_port.clearError();
        }
    }
    // With nothing left over, 16 bytes queued and 5 still buffered give 11. Leftover bytes count
    // too as they drain: 4 old and 16 new, all sent, make 20, which the clamp brings back to 16.
    const qint64 written = before + queued - m_port.bytesToWrite();
    return static_cast<int>(std::clamp<qint64>(written, 0, count));
}

int SerialPortLine::bytesWaiting()
{
    if (!m_port.isOpen() || m_failed)
        return 0;
    // Bytes that reached the system but not yet the port object count as waiting too.
    if (m_port.bytesAvailable() == 0)
        waitForInput(0);
    // The cap of 2^30 keeps the conversion to int in range.
    return static_cast<int>(std::min<qint64>(m_port.bytesAvailable(), 1 << 30));
}

} // namespace ktxqz
